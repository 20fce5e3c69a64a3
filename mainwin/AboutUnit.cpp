// The About box: fixed design, texts set on every paint from the main window's version strings.
#include "mainwin/AboutUnit.h"
#include "ui/Fonts.h"

#include "BuildStamp.h"

#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace varnis
{

QString FormatBuildStamp(const QDateTime &when)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.date();
    const QTime t = when.time();
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(months[d.month() - 1]))
        .arg(d.day(), 2, 10, QLatin1Char(' '))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(t.toString(QStringLiteral("HH:mm:ss")));
}

// Parses the build stamp as "yyyy-MM-dd HH:mm:ss"; a stamp in any other form gives an invalid
// date-time, and then an empty string, so the date label shows nothing rather than a wrong date.
QString BuildStamp()
{
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(version::BuildStamp),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return when.isValid() ? FormatBuildStamp(when) : QString();
}

namespace
{

// Creates a label as a child of `parent`, so Qt deletes it with the parent, and places its
// top-left corner at (left, top); its size comes later from adjustSize or a fixed width.
QLabel *makeLabel(QWidget *parent, const char *name, int left, int top, const QFont &font)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    l->move(left, top);
    return l;
}

// The path in lines no wider than `width`, broken after a "/" where it can be and anywhere in a name too
// long for a line.
QString wrapPath(const QString &path, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString line;
    QString piece;
    // Puts a part on the current line whole if it fits; otherwise it first starts a new line, so a
    // part never splits across lines when it fits on one of its own.
    const auto place = [&](const QString &part) {
        if (!line.isEmpty() && metrics.horizontalAdvance(line + part) > width) {
            lines.append(line);
            line.clear();
        }
        // A part wider than the line even when alone is broken between characters; the first
        // character on a line is always taken, so a single over-wide character still advances and
        // no empty line is produced.
        for (const QChar c : part) {
            if (!line.isEmpty() && metrics.horizontalAdvance(line + c) > width) {
                lines.append(line);
                line.clear();
            }
            line += c;
        }
    };
    // Each piece ends with its "/" and is placed as one part, so breaks fall after the separator;
    // the text after the last "/" is placed at the end.
    for (const QChar c : path) {
        piece += c;
        if (c == QLatin1Char('/')) {
            place(piece);
            piece.clear();
        }
    }
    place(piece);
    // An empty path leaves no lines and returns an empty string.
    if (!line.isEmpty())
        lines.append(line);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TAboutBox::TAboutBox(QString fileVersion, QString comments, const QString &dataFolder, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_fileVersion(std::move(fileVersion)),
      m_comments(std::move(comments))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    // With the fixed-size hint, the fixed size keeps the dialog from being resized at all.
    setFixedSize(253, 213);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 233, 161);
    // A lowered outer and a raised inner bevel, one pixel each.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);

    ProductName =
        makeLabel(Panel1, "ProductName", 27, 8, pixelFont(QStringLiteral("Times New Roman"), 28, true));
    ProductName->setText(QStringLiteral("Varnis II"));
    Version = makeLabel(Panel1, "Version", 27, 46, pixelFont(QString(), 19));
    lbDate = makeLabel(Panel1, "lbDate", 27, 76, pixelFont(QString(), 16));
    lblComments = makeLabel(Panel1, "lblComments", 27, 102, pixelFont(QString(), 13));
    lblComments->setVisible(false);
    // Below the build stamp, where the hidden comments leave the panel empty.
    lbDataFolder = makeLabel(Panel1, "lbDataFolder", 10, 102, pixelFont(QString(), 13));
    lbDataFolder->setFixedWidth(213);
    lbDataFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbDataFolder->setToolTip(QDir::toNativeSeparators(dataFolder));
    lbDataFolder->setText(QStringLiteral("Data folder:\n") + wrapPath(QDir::toNativeSeparators(dataFolder),
                                                                      QFontMetrics(lbDataFolder->font()),
                                                                      213));
    // Fills the panel from the label's top at 102 down to the panel's height of 161, less 2
    // pixels: 57, so a wrapped path stays inside the frame.
    lbDataFolder->setFixedHeight(161 - 102 - 2);
    lbDataFolder->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(87, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Also sizes the labels with adjustSize before the dialog is centered and shown.
    FormPaint(); // the texts are there before the first paint too
    // Centres on the primary screen's available area; with no screen, the window system's default
    // position stands.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Each label is set and resized only when its text differs, so the call on every paint changes
// nothing once the texts are in place; the hidden comments label is kept current too.
void TAboutBox::FormPaint()
{
    const QString v = QStringLiteral("Version : ") + m_fileVersion;
    if (Version->text() != v) {
        Version->setText(v);
        Version->adjustSize();
    }
    const QString stamp = BuildStamp();
    if (lbDate->text() != stamp) {
        lbDate->setText(stamp);
        lbDate->adjustSize();
    }
    if (lblComments->text() != m_comments) {
        lblComments->setText(m_comments);
        lblComments->adjustSize();
    }
}

void TAboutBox::paintEvent(QPaintEvent *event)
{
    FormPaint();
    QDialog::paintEvent(event);
}

} // namespace varnis
