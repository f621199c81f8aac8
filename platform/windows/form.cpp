// The forms on Windows: one application window owns them and carries the program's taskbar entry,
// and each has the dialog frame, with no icon in its title bar and a system menu of Move and Close.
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
        setTitle(applicationTitle());
        create();
        setIcon(QGuiApplication::windowIcon()); // the taskbar's and the task switcher's picture
        m_hwnd = reinterpret_cast<HWND>(winId());
        // Shown by Windows alone, not by Qt: to Qt it stays a hidden window that keeps nothing running.
        SetWindowLongPtrW(m_hwnd, GWL_STYLE, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS);
        SetWindowPos(m_hwnd, nullptr, GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
            SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        // The entry's menu: Restore, Minimise and Close, for a window that is never seen itself.
        removeFromSystemMenu(m_hwnd, {SC_MOVE, SC_SIZE, SC_MAXIMIZE});
        ShowWindow(m_hwnd, SW_SHOWNOACTIVATE);
        qApp->installNativeEventFilter(this);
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

// The dialog frame shows no icon, as long as the window is given none: neither its own nor its
// class's (Qt's class, which the application window shares too, but that one has an icon of its own).
void giveDialogFrame(HWND hwnd)
{
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_DLGMODALFRAME);
    SendMessageW(hwnd, WM_SETICON, ICON_SMALL, 0);
    SendMessageW(hwnd, WM_SETICON, ICON_BIG, 0);
    SetClassLongPtrW(hwnd, GCLP_HICON, 0);
    SetClassLongPtrW(hwnd, GCLP_HICONSM, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    // A window that cannot be resized, minimised or maximised keeps Move and Close.
    removeFromSystemMenu(hwnd, {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE});
}

// A form's native window is made as it is first shown, and closing the form destroys it, so that the
// next showing makes a new one (the About window is closed and shown again and again). Each new one
// gets its owner and the dialog frame as it is shown, once Qt has made it whole (icon included) but
// before it is on the screen.
class DialogFrameKeeper : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *form = static_cast<QWidget *>(watched);
        const WId id = form->internalWinId();
        if (event->type() == QEvent::Show && id && id != m_framed) {
            ApplicationWindow::instance().own(form);
            giveDialogFrame(reinterpret_cast<HWND>(id));
            m_framed = id;
        }
        return false;
    }

private:
    WId m_framed = 0; // the native window that has the frame
};

} // namespace

void adoptForm(QWidget *window)
{
    ApplicationWindow::instance().adopt(window);
    window->installEventFilter(new DialogFrameKeeper(window));
}

void setSkipTaskbar(QWidget *)
{
}
