// A private root for a program under test: prog/ holds the program's path and an install.log naming data/
// as its data folder; the serial devices and the FTDI lookup are pointed at dev/ and sys/ below the root.
#pragma once

#include "support/Files.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace varnis::test
{

class ProgramFolderTest : public ::testing::Test
{
protected:
    explicit ProgramFolderTest(QString programName) : m_programName(std::move(programName)) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        QDir(m_root.path()).mkpath(QStringLiteral("prog"));
        QDir(m_root.path()).mkpath(QStringLiteral("data"));
        qputenv("VARNIS_DEV_DIR", (m_root.path() + QStringLiteral("/dev")).toLocal8Bit());
        qputenv("VARNIS_SYS_DIR", (m_root.path() + QStringLiteral("/sys")).toLocal8Bit());
        writeFileBytes(programFolder() + QStringLiteral("/install.log"),
                       "[install]\r\nAppDataPath=" + dataFolder().toLocal8Bit() + "\r\n");
    }

    QString programFolder() const { return m_root.path() + QStringLiteral("/prog"); }
    QString programPath() const { return programFolder() + QLatin1Char('/') + m_programName; }
    QString dataFolder() const { return m_root.path() + QStringLiteral("/data"); }
    QString iniPath() const
    {
        return dataFolder() + QLatin1Char('/') + m_programName + QStringLiteral(".INI");
    }

    QTemporaryDir m_root;

private:
    QString m_programName;
};

} // namespace varnis::test
