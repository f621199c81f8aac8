// What the program's windows share: the dialog frame, the font, staying off the taskbar, and their screen.
#include "form.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QFont>
#include <QScreen>
#include <QWidget>

#ifdef KVADRELKA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstring>
#include <cstdlib>
#include <memory>
#endif

namespace {

// Qt presents a window built on a plain QWidget as a nameless filler; screen readers look for a frame.
QAccessibleInterface *formAccessible(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    const bool form = widget && widget->isWindow() && className == QLatin1String(object->metaObject()->className())
        && object->metaObject()->superClass() == &QWidget::staticMetaObject;
    return form ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
}

} // namespace

void setupForm(QWidget *window)
{
    QAccessible::installFactory(formAccessible);

    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
#ifdef Q_OS_WIN
    flags |= Qt::MSWindowsFixedSizeDialogHint;
#endif
    window->setWindowFlags(flags);
    window->setFixedSize(window->size());

    // The layouts were made for an 11-pixel "MS Sans Serif"; where it is missing the
    // system's sans-serif stands in.
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    window->setFont(font);
}

QScreen *screenOf(const QWidget *window)
{
    QScreen *under = QGuiApplication::screenAt(window->frameGeometry().center());
    return under ? under : window->screen();
}

void followActiveWindow(QWidget *window)
{
    const QWidget *active = QApplication::activeWindow();
    if (!active || active == window)
        return;
    const QScreen *from = screenOf(window);
    const QScreen *to = screenOf(active);
    if (from && to && from != to)
        window->move(window->pos() - from->geometry().topLeft() + to->geometry().topLeft());
}

void setSkipTaskbar(QWidget *window)
{
#ifdef KVADRELKA_HAVE_XCB
    // The offscreen platform answers as X11 too, but with no connection.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto atom = [connection](const char *name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, strlen(name), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_NONE);
    };
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
    const auto id = static_cast<xcb_window_t>(window->winId());

    // Qt keeps the states it finds on an unmapped window, so adding ours before it maps is enough.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    if (reply) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i)
            if (atoms[i] == skipTaskbar)
                return;
    }
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}
