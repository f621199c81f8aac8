// The forms on Windows: one application window owns them and carries the program's taskbar entry,
// and each has the dialog frame, with no icon in its title bar and a system menu of Move and Close.
// Each window is made as it is to stay: every call on a window made already costs the start-up.
#include "form.h"

#include "title.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <windows.h>

#include <initializer_list>

namespace {

void removeFromSystemMenu(HWND hwnd, std::initializer_list<UINT> items)
{
    if (HMENU menu = GetSystemMenu(hwnd, FALSE)) {
        for (UINT item : items)
            DeleteMenu(menu, item, MF_BYCOMMAND);
    }
}

// The application window is never drawn (it has no size), but it is visible, unowned and captioned
// with the application's title, so it is the program's one entry on the taskbar and in the task
// switcher. Owned by it, the forms have no entries of their own, stay siblings in front of it, and
// hide and come back with it when it is minimised and restored from the taskbar. Activating it (from
// the taskbar or the task switcher) activates the form that was active last; closing it (the
// taskbar entry's Close) closes the main form, by the same path as the main form's close box.
// It lives while any form does: Windows would destroy owned windows with their owner.
class ApplicationWindow : public QWindow, public QAbstractNativeEventFilter
{
public:
    static ApplicationWindow &instance()
    {
        if (!s_instance)
            s_instance = new ApplicationWindow;
        return *s_instance;
    }

    // A form's native window is made when it is first shown (the About window, made hidden at start,
    // costs the start-up nothing), and made anew after each closing: each gets its owner as it comes.
    void adopt(QWidget *form)
    {
        if (!m_main)
            m_main = form; // the first form made is the main form, and closing it ends the program
        m_designed.insert(form, form->pos());
        ++m_forms;
        // The form's window (not its native window) made now takes its owner, which its native window
        // is then made with.
        form->setAttribute(Qt::WA_NativeWindow);
        own(form);
        QObject::connect(form, &QObject::destroyed, [form] {
            if (!s_instance)
                return;
            s_instance->m_designed.remove(form);
            if (--s_instance->m_forms == 0) {
                delete s_instance;
                s_instance = nullptr;
            }
        });
    }

    void own(QWidget *form)
    {
        QWindow *window = form->windowHandle();
        if (window->transientParent() != this)
            window->setTransientParent(this);
        if (form == m_main && !m_quitOnHide) {
            // Qt counts no window that has an owner towards "the last window closed".
            m_quitOnHide = QObject::connect(window, &QWindow::visibleChanged, [](bool visible) {
                if (!visible)
                    QCoreApplication::quit();
            });
        }
    }

    // A posted message comes here first from the message loop, with no place for a result; taken
    // there, it is never dispatched to the window procedure, which would bring it here again.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override
    {
        const auto *msg = static_cast<const MSG *>(message);
        if (eventType != "windows_generic_MSG")
            return false;
        // Taking away an icon that a window does not have changes nothing, but Wine draws the window's
        // icon for its X server anew on each such message (a millisecond or more), and Qt sends four as
        // it makes a form's window, which has none.
        if (msg->message == WM_SETICON && !msg->lParam && !DefWindowProcW(msg->hwnd, WM_GETICON, msg->wParam, 0)) {
            if (result)
                *result = 0;
            return true;
        }
        if (msg->message == WM_WINDOWPOSCHANGING)
            placeOnFirstShowing(msg->hwnd, *reinterpret_cast<WINDOWPOS *>(msg->lParam));
        if (msg->hwnd != m_hwnd)
            return false;
        switch (msg->message) {
        case WM_SYSCOMMAND:
            if ((msg->wParam & 0xFFF0) != SC_CLOSE)
                return false;
            [[fallthrough]];
        case WM_CLOSE:
            if (m_main)
                m_main->close();
            if (result)
                *result = 0;
            return true;
        case WM_ACTIVATE:
            if (LOWORD(msg->wParam) != WA_INACTIVE && !HIWORD(msg->wParam))
                QMetaObject::invokeMethod(this, [this] { activateForm(); }, Qt::QueuedConnection);
            if (result)
                *result = 0;
            return true;
        default:
            return false;
        }
    }

private:
    ApplicationWindow()
    {
        // A caption, a system menu, minimise and close boxes, no resizing border. Its window class carries
        // the program's icon resource: the taskbar's and the task switcher's picture.
        setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        setTitle(applicationTitle());
        qApp->installNativeEventFilter(this); // before its window is made, which it sees to as well
        create();
        m_hwnd = reinterpret_cast<HWND>(winId());
        // The entry's menu: Restore, Minimise and Close, for a window that is never seen itself.
        removeFromSystemMenu(m_hwnd, {SC_MOVE, SC_SIZE, SC_MAXIMIZE});
        // Shown by Windows alone, not by Qt: to Qt it stays a hidden window that keeps nothing running.
        // Qt makes no window of no size, so it takes its size and place as it is shown.
        SetWindowPos(m_hwnd, nullptr, GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
            SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
            if (window && window->transientParent() == this)
                m_lastActive = window;
        });
    }

    ~ApplicationWindow() override
    {
        qApp->removeNativeEventFilter(this);
    }

    // A form opens where it was designed in the screen's own pixels, as Windows places windows. Qt
    // would scale the place with the window on a display scaled above 100 %, and it reckons the frame
    // from its own idea of the frame's size. Unless the form was moved before its first showing (to
    // the active window's screen), the showing itself puts the frame there.
    void placeOnFirstShowing(HWND hwnd, WINDOWPOS &position)
    {
        if (!(position.flags & SWP_SHOWWINDOW))
            return;
        const auto designed = m_designed.find(QWidget::find(reinterpret_cast<WId>(hwnd)));
        if (designed == m_designed.end())
            return;
        if (designed.key()->pos() == *designed) {
            position.x = designed->x();
            position.y = designed->y();
            position.flags &= ~SWP_NOMOVE;
        }
        m_designed.erase(designed);
    }

    void activateForm()
    {
        QWindow *form = m_lastActive && m_lastActive->isVisible() ? m_lastActive.data()
            : m_main ? m_main->windowHandle() : nullptr;
        if (form)
            form->requestActivate();
    }

    static inline ApplicationWindow *s_instance = nullptr;
    HWND m_hwnd = nullptr;
    QPointer<QWidget> m_main;
    QMetaObject::Connection m_quitOnHide;
    QPointer<QWindow> m_lastActive;
    QHash<const QWidget *, QPoint> m_designed; // the forms not yet shown, and where they were designed
    int m_forms = 0;
};

// Every native window a form is given (it is made as the form is first shown, and made anew after each
// closing) gets its system menu of Move and Close as it is shown, before it is on the screen; one made
// anew is given its owner too, should it have lost it.
class SystemMenuKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *form = static_cast<QWidget *>(watched);
        const WId id = form->internalWinId();
        if (event->type() == QEvent::Show && id && id != m_kept) {
            ApplicationWindow::instance().own(form);
            // A window that cannot be resized, minimised or maximised keeps Move and Close.
            removeFromSystemMenu(reinterpret_cast<HWND>(id), {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE});
            m_kept = id;
        }
        return false;
    }

private:
    WId m_kept = 0; // the native window whose menu is trimmed
};

} // namespace

void adoptForm(QWidget *window)
{
    // Qt makes a dialog without the system-menu hint with the dialog frame (the close box brings the
    // system menu) and with a window class that has no icon, which the frame would show.
    window->setWindowFlags(Qt::Dialog | (window->windowFlags() & ~(Qt::WindowType_Mask | Qt::WindowSystemMenuHint)));
    ApplicationWindow::instance().adopt(window);
    window->installEventFilter(new SystemMenuKeeper(window));
}

void setApplicationIcon(const char *const *)
{
    // The program's icon resource stands for it: Qt's window class for the application window takes it
    // up (IDI_ICON1 is the name it looks for). The forms show none, and Qt would give every window the
    // application's icon of its own.
}

void setSkipTaskbar(QWidget *)
{
}
