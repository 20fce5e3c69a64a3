// For the screenshot tools: waits for the message boxes a program opens and saves a picture of its window
// with a box over it, placed as on the screen, then closes the box as the operator's OK does.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace varnis::test
{

class MessageBoxPicture : public QObject
{
public:
    // `skip`: boxes to close before the one to picture.
    MessageBoxPicture(QWidget &window, QString file, int skip)
        : m_window(window), m_file(std::move(file)), m_skip(skip)
    {
        m_look.setInterval(100);
        connect(&m_look, &QTimer::timeout, this, [this] { look(); });
        m_look.start();
    }

    bool saved() const { return m_saved; }

private:
    void look()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || m_waiting)
            return;
        if (m_skip > 0) {
            --m_skip;
            box->accept();
            return;
        }
        // Once the box and the window behind it have painted.
        m_waiting = true;
        QTimer::singleShot(400, this, [this, box] {
            const QRect area =
                m_window.frameGeometry().united(box->frameGeometry()).adjusted(-12, -12, 12, 12);
            QPixmap picture(area.size());
            picture.fill(Qt::white);
            QPainter painter(&picture);
            painter.drawPixmap(m_window.geometry().topLeft() - area.topLeft(), m_window.grab());
            painter.drawPixmap(box->geometry().topLeft() - area.topLeft(), box->grab());
            painter.end();
            m_saved = picture.save(m_file);
            if (!m_saved)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(m_file));
            m_look.stop();
            box->accept();
        });
    }

    QWidget &m_window;
    QString m_file;
    int m_skip;
    bool m_waiting = false;
    bool m_saved = false;
    QTimer m_look;
};

} // namespace varnis::test
