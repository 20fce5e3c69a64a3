// The About box TAboutBox with the program's name, file version, build stamp and data folder.
#pragma once

#include <QDateTime>
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace varnis
{

// The build's date and time as "Mmm dd yyyy hh:mm:ss" (a blank in place of a leading zero of the day).
QString BuildStamp();
QString FormatBuildStamp(const QDateTime &when);

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    // fileVersion and comments are the main window's FileVersionText and VersionComments, dataFolder its
    // AppDataPath.
    TAboutBox(QString fileVersion, QString comments, const QString &dataFolder = QString(),
              QWidget *parent = nullptr);

    QFrame *Panel1;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *lbDate;
    QLabel *lblComments;
    QLabel *lbDataFolder; // where the settings, history and cooler bases are kept
    QPushButton *OKButton;

    void FormPaint();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_fileVersion;
    QString m_comments;
};

} // namespace varnis
