// Fonts of the windows, sized in pixels as the layout gives them.
#pragma once

#include <QFont>
#include <QString>

namespace varnis
{

// An empty family is the default sans, which stands in for MS Sans Serif.
inline QFont pixelFont(const QString &family, int px, bool bold = false)
{
    QFont f;
    if (!family.isEmpty())
        f.setFamily(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

} // namespace varnis
