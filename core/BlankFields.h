// The field rule of cooler records: each field is the text up to the next blank, the last one the rest.
#pragma once

#include <QString>
#include <utility>

namespace varnis::detail
{

class BlankFields
{
public:
    explicit BlankFields(QString value) : m_rest(std::move(value)) {}

    // The text before the first blank, removed with that blank; empty when no blank is left.
    QString take()
    {
        const qsizetype blank = m_rest.indexOf(QLatin1Char(' '));
        if (blank < 0)
            return QString();
        const QString field = m_rest.left(blank);
        m_rest.remove(0, blank + 1);
        return field;
    }
    bool restHasBlank() const { return m_rest.contains(QLatin1Char(' ')); }
    const QString &rest() const { return m_rest; }

private:
    QString m_rest;
};

} // namespace varnis::detail
