// The words of a PDF's pages with their boxes (pdftotext -bbox), in millimetres from the page's top-left.
#pragma once

#include "ReportFixture.h"

#include <QTextDocument>

namespace varnis::test
{

struct PdfWord {
    QString text;
    double left;
    double right;
    double top;
    double bottom;
    int page; // from 1
};

// The words of pages `first` to `last` (0: to the end).
inline QList<PdfWord> pdfWords(const QString &pdf, int first = 1, int last = 1)
{
    QStringList args{QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(first)};
    if (last > 0)
        args << QStringLiteral("-l") << QString::number(last);
    const QString html = runTool(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
    static const QRegularExpression item(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    QTextDocument decode;
    int page = first - 1;
    for (const QRegularExpressionMatch &m : item.globalMatch(html)) {
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        decode.setHtml(m.captured(5));
        constexpr double MmPerPoint = 25.4 / 72;
        words << PdfWord{decode.toPlainText(),
                         m.captured(1).toDouble() * MmPerPoint,
                         m.captured(3).toDouble() * MmPerPoint,
                         m.captured(2).toDouble() * MmPerPoint,
                         m.captured(4).toDouble() * MmPerPoint,
                         page};
    }
    return words;
}

} // namespace varnis::test
