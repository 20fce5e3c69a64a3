// What every fuzz target shares: a check that aborts with its reason, and the input split into fields.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace varnis::fuzz
{

// A broken property is a crash for libFuzzer: the input is saved as an artifact.
// Control characters of the detail are shown as \xNN, so that a NUL does not cut it short.
[[noreturn]] inline void fail(const char *what, const QString &detail)
{
    QString shown;
    for (QChar c : detail) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    std::fprintf(stderr, "Broken: %s\n  %s\n", what, qUtf8Printable(shown));
    std::abort();
}

#define VARNIS_FUZZ_CHECK(condition, detail)                                                                 \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::varnis::fuzz::fail(#condition, (detail));                                                      \
    } while (false)

inline QByteArray inputBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input cut at its first `count - 1` NUL bytes; missing fields are empty. Seeds stay readable texts.
inline QList<QByteArray> nulFields(const QByteArray &input, int count)
{
    QList<QByteArray> fields;
    qsizetype pos = 0;
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype nul = input.indexOf('\0', pos);
        if (nul < 0) {
            fields.append(input.mid(pos));
            pos = input.size();
            continue;
        }
        fields.append(input.mid(pos, nul - pos));
        pos = nul + 1;
    }
    fields.append(input.mid(pos));
    return fields;
}

} // namespace varnis::fuzz
