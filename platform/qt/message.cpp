// The modal message box: the text, no icon, one OK, the application's title as caption.
#include "message.h"

#include "form.h"
#include "presses.h"
#include "showanew.h"
#include "title.h"

#include <QGuiApplication>
#include <QEventLoop>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

namespace {

// The box belongs to the window it is shown for (its parent), so window managers and compositors keep
// it with that window, but it centres its whole frame, title bar included, on that window's screen.
// Until the window manager has framed the box, the window's frame stands in for the box's own (the
// same window manager draws both alike, so the box opens in its place); when the box is first exposed,
// if the window manager has stated its frame by then and it differs, the box is centred again by it.
//
// A press on a window that the box blocks may bring that window in front of the box (and give it the
// focus): the box then comes back, shown anew, in front, with the focus, never hidden behind a window
// that refuses every click. The press shows as the press itself where the window system reports it
// (X11), else as the focus going to the pressed window. That counts once the box has had the focus since
// it was last shown (its own hiding may move the focus to the main window), or once it shows again
// without having had it: Mutter takes the focus from a window dragged by its title bar, refuses it to a
// window shown meanwhile, and gives it back to the dragged window when the drag ends. KWin, natively on
// Wayland, keeps the focus on a window dragged by its title bar and may refuse it to the box shown during
// the drag: while the focus stays on another of the program's windows, the box asks for it again now and
// then, for a few seconds (no window comes and goes for that).
class Box : public QMessageBox
{
public:
    Box(const QString &text, QWidget *window)
        : QMessageBox(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok, window)
        , m_window(window)
    {
        setWindowModality(Qt::ApplicationModal);
        button(QMessageBox::Ok)->setIcon(QIcon()); // a plain "OK", whatever icons the style gives dialog buttons
        m_askAgain.setInterval(400);
        connect(&m_askAgain, &QTimer::timeout, this, &Box::askForFocus);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Box::focusMoved);
        onBlockedPress(this, [this](std::uint32_t time) { comeBack(time); });
    }

    // Some platforms put a window back where its first showing found it (Qt 6.8's offscreen one):
    // once shown, the box is put where it was centred, which changes nothing where it already is.
    void setVisible(bool visible) override
    {
        const bool first = visible && !m_centred.isValid();
        QMessageBox::setVisible(visible);
        if (first && m_centred.isValid() && geometry() != m_centred)
            setGeometry(m_centred);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event); // fixes the size, then puts the box where Qt guesses
        if (event->spontaneous() || m_centred.isValid())
            return;
        QMargins frame = statedFrame(this);
        if (frame.isNull() && m_window)
            frame = statedFrame(m_window);
        centre(frame);
        if (QWindow *handle = windowHandle())
            handle->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
            windowHandle()->removeEventFilter(this);
            const QMargins frame = statedFrame(this);
            if (!frame.isNull() && frame != m_frame)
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

    void comeBack(std::uint32_t pressTime = 0)
    {
        m_hadFocus = false;
        showAnew(this, pressTime);
        raise();
        activateWindow();
        m_asked = 0;
        m_askAgain.start();
    }

    void focusMoved(QWindow *focus)
    {
        const QWindow *own = windowHandle();
        if (focus && focus == own) {
            m_hadFocus = true;
            m_askAgain.stop();
        } else if (focus && isVisible() && (m_hadFocus || (own && own->isExposed()))) {
            comeBack();
        }
    }

    void askForFocus()
    {
        const QWindow *focus = QGuiApplication::focusWindow();
        if (!isVisible() || !focus || focus == windowHandle() || ++m_asked > 12) {
            m_askAgain.stop();
            return;
        }
        raise();
        activateWindow();
    }

    QWidget *m_window;
    QMargins m_frame;
    QRect m_centred; // where the first showing put it
    bool m_hadFocus = false; // since it was last shown
    QTimer m_askAgain;
    int m_asked = 0; // times asked since it came back
};

} // namespace

void showMessage(const QString &text, QWidget *window)
{
    Box box(text, window);
    // The box's own loop rather than exec(), which would end with the box's hiding.
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec(QEventLoop::DialogExec);
}
