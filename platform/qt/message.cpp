// The modal message box: the text, no icon, one OK, the application's title as caption.
#include "message.h"

#include "form.h"
#include "title.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

namespace {

QMargins frameMargins(const QWidget *window)
{
    const QWindow *handle = window ? window->windowHandle() : nullptr;
    return handle ? handle->frameMargins() : QMargins();
}

// The box belongs to the window it is shown for (its parent), so window managers and compositors keep
// it with that window, but it centres its whole frame, title bar included, on that window's screen.
// Until the window manager has framed the box, the window's frame stands in for the box's own (the
// same window manager draws both alike, so the box opens in its place); when the box is first exposed
// its own frame is known, and if it differs the box is centred again by it.
class CentredBox : public QMessageBox
{
public:
    CentredBox(const QString &text, QWidget *window)
        : QMessageBox(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, window)
        , m_window(window)
    {
    }

    // Some platforms put a window back where its first showing found it (Qt 6.8's offscreen one):
    // once shown, the box is put where it was centred, which changes nothing where it already is.
    void setVisible(bool visible) override
    {
        QMessageBox::setVisible(visible);
        if (visible && m_centred.isValid() && geometry() != m_centred)
            setGeometry(m_centred);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event); // fixes the size, then puts the box where Qt guesses
        if (event->spontaneous())
            return;
        QMargins frame = frameMargins(this);
        if (frame.isNull())
            frame = frameMargins(m_window);
        centre(frame);
        if (QWindow *handle = windowHandle())
            handle->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
            windowHandle()->removeEventFilter(this);
            const QMargins frame = frameMargins(this);
            if (frame != m_frame)
                centre(frame);
        }
        return QMessageBox::eventFilter(watched, event);
    }

private:
    void centre(const QMargins &frame)
    {
        m_frame = frame;
        const QRect area = (m_window ? screenOf(m_window) : screen())->availableGeometry();
        const QSize outer = size().grownBy(frame);
        const QPoint corner(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
        // The client's own position: it stays where it is put, whatever frame comes round it.
        m_centred = QRect(corner + QPoint(frame.left(), frame.top()), size());
        setGeometry(m_centred);
    }

    QWidget *m_window;
    QMargins m_frame;
    QRect m_centred;
};

} // namespace

void showMessage(const QString &text, QWidget *window)
{
    CentredBox box(text, window);
    box.setWindowModality(Qt::ApplicationModal);
    box.button(QMessageBox::Ok)->setIcon(QIcon()); // a plain "OK", whatever icons the style gives dialog buttons

    // A press on a window that the box blocks may bring that window to the front and give it the
    // focus (the box itself takes no part): the box comes back in front of it, with the focus, so
    // that it is never hidden behind a window that refuses every click.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &box, [&box](QWindow *focus) {
        if (focus && focus != box.windowHandle() && box.isVisible()) {
            box.raise();
            box.activateWindow();
        }
    });
    box.exec();
}
