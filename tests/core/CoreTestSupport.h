// Core test support: a private temporary folder per test, byte-exact file helpers, readable QStrings.
#pragma once

#include "support/Files.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Lets failing expectations print Qt strings as text.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    *os << '"' << QString::fromLatin1(bytes.toPercentEncoding(" =[];.,-_")).toStdString() << '"';
}

namespace varnis::test
{

class TempFolderTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

    static void writeBytes(const QString &file, const QByteArray &bytes)
    {
        varnis::test::writeFileBytes(file, bytes);
    }

    static QByteArray readBytes(const QString &file) { return varnis::test::readFileBytes(file); }

    QTemporaryDir m_dir;
};

} // namespace varnis::test
