// The widgets as a screen reader sees them on X11: Qt's roles, names, states and actions, in the screen's pixels.
#include "x11/accessible.h"

#include "form.h"
#include "x11/connection.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QWindow>

namespace {

// The window's top-left corner on the screen as the X server has it. Qt's own corner is the server's
// divided by the scale and rounded (at 150 % a window at 313 pixels stands at 209 to Qt, which is 314
// again), so the server is asked; a screen reader asks seldom enough for the round trip.
bool serverCorner(const QWidget *window, QPoint *corner)
{
    xcb_connection_t *c = x11::connection();
    const QWindow *handle = window->windowHandle();
    if (!c || !handle || !handle->handle())
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const x11::Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(handle->winId()), root, 0, 0), nullptr));
    if (!reply)
        return false;
    *corner = QPoint(reply->dst_x, reply->dst_y);
    return true;
}

// Where the widget shows, in the screen's pixels: its window's corner on the server, then its place in
// the window and its size, both in Qt's pixels times the window's scale. At 100 % the two are one.
QRect screenRect(const QWidget *widget, const QRect &logical)
{
    const QWidget *window = widget->window();
    const QWindow *handle = window->windowHandle();
    const qreal scale = handle ? handle->devicePixelRatio() : 1.0;
    QPoint corner;
    if (scale == 1.0 || !serverCorner(window, &corner))
        return logical;
    const QPoint inWindow = logical.topLeft() - window->mapToGlobal(QPoint(0, 0));
    return QRect(corner + (QPointF(inWindow) * scale).toPoint(), (QSizeF(logical.size()) * scale).toSize());
}

// Qt's QAccessibleWidget with its rectangle in the screen's pixels. Qt finds the child at a point by
// the children's rectangles, so a point in the screen's pixels finds the child that shows there.
class ScreenWidget : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    QRect rect() const override
    {
        const QRect logical = QAccessibleWidget::rect();
        return logical.isNull() ? logical : screenRect(widget(), logical);
    }
};

// Where the '&' before a text's mnemonic letter stands ("&&" is a plain '&'), or -1: Qt's rule, which
// its accessibility keeps to itself.
qsizetype mnemonicIndex(const QString &text)
{
    for (qsizetype i = text.indexOf(u'&'); i != -1 && i + 1 < text.size(); i = text.indexOf(u'&', i + 2)) {
        if (text.at(i + 1) != u'&')
            return i;
    }
    return -1;
}

QString withoutMnemonic(QString text)
{
    if (const qsizetype i = mnemonicIndex(text); i != -1)
        text.remove(i, 1);
    return text.replace(QLatin1String("&&"), QLatin1String("&"));
}

QString mnemonicKey(const QString &text)
{
    const qsizetype i = mnemonicIndex(text);
    return i == -1 ? QString() : QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + text.at(i + 1);
}

// Qt's rules for a plain push button (no check, no menu), which Qt keeps in a class it does not export.
class ScreenButton : public ScreenWidget
{
public:
    explicit ScreenButton(QWidget *widget)
        : ScreenWidget(widget, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = ScreenWidget::state();
        state.pressed = state.pressed || button()->isDown();
        state.defaultButton = state.defaultButton || button()->isDefault();
        return state;
    }

    // A theme's stock captions may carry a mnemonic (GNOME's "&OK").
    QString text(QAccessible::Text kind) const override
    {
        QString text;
        if (kind == QAccessible::Accelerator) {
            text = button()->isDefault() ? QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText)
                                         : mnemonicKey(button()->text());
        } else if (kind == QAccessible::Name) {
            text = widget()->accessibleName();
            if (text.isEmpty())
                text = withoutMnemonic(button()->text());
        }
        return text.isEmpty() ? ScreenWidget::text(kind) : text;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << pressAction();
        return names << ScreenWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (!widget()->isEnabled())
            return;
        if (action == pressAction())
            button()->animateClick();
        else
            ScreenWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        return action == pressAction() ? QStringList{button()->shortcut().toString()} : QStringList();
    }

private:
    QPushButton *button() const { return static_cast<QPushButton *>(widget()); }
};

// Qt's rules for a label of plain text (no picture, no buddy): static text, read-only, its text as the
// name, and the image interface every label offers, empty.
class ScreenLabel : public ScreenWidget, public QAccessibleImageInterface
{
public:
    explicit ScreenLabel(QWidget *widget)
        : ScreenWidget(widget, QAccessible::StaticText)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = ScreenWidget::state();
        state.readOnly = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        QString text;
        if (kind == QAccessible::Name) {
            text = widget()->accessibleName();
            if (text.isEmpty())
                text = label()->text();
        }
        return text.isEmpty() ? ScreenWidget::text(kind) : text;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface *>(this);
        return ScreenWidget::interface_cast(type);
    }

    QString imageDescription() const override { return widget()->toolTip(); }
    QSize imageSize() const override { return label()->pixmap().size(); }
    QPoint imagePosition() const override { return QPoint(); }

private:
    QLabel *label() const { return static_cast<QLabel *>(widget()); }
};

// Qt's message-box rules: an alert, named by its title, else by its text.
class ScreenMessageBox : public ScreenWidget
{
public:
    explicit ScreenMessageBox(QWidget *widget)
        : ScreenWidget(widget, QAccessible::AlertMessage)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const auto *box = static_cast<const QMessageBox *>(widget());
        switch (kind) {
        case QAccessible::Name: {
            const QString title = ScreenWidget::text(kind);
            return title.isEmpty() ? box->text() : title;
        }
        case QAccessible::Description:
            return widget()->accessibleDescription();
        case QAccessible::Value:
            return box->text();
        case QAccessible::Help:
            return box->informativeText();
        default:
            return QString();
        }
    }
};

// Qt's own factory for its widgets comes with the application object, after the start-up functions have
// run, and the factory installed last is asked first. Ours goes in when the first widget is made, after
// Qt's, and before that widget or any other can be asked for its interface.
class InstallOnFirstWidget : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *) override
    {
        if (watched->isWidgetType()) {
            QAccessible::installFactory(screenAccessible);
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void installScreenAccessible()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCoreApplication::instance()->installEventFilter(new InstallOnFirstWidget(QCoreApplication::instance()));
}

QAccessibleInterface *screenAccessible(const QString &className, QObject *object)
{
    // Ours for the kinds of widget the windows show, as Qt would make them; Qt's own for anything else.
    // No plain QWidget: a widget being destroyed is one by then, and Qt's factory, which knows that state,
    // answers for those.
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (isForm(className, object))
        return new ScreenWidget(widget, QAccessible::Window);
    if (className == QLatin1String("QPushButton")) {
        const auto *button = static_cast<QPushButton *>(widget);
        return button->isCheckable() || button->menu() ? nullptr : new ScreenButton(widget);
    }
    if (className == QLatin1String("QLabel")) {
        const auto *label = static_cast<QLabel *>(widget);
        const bool plainText = label->textFormat() == Qt::PlainText
            || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
        const bool shown = label->pixmap().isNull() && label->picture().isNull() && !label->movie();
        return plainText && shown && !label->buddy() ? new ScreenLabel(widget) : nullptr;
    }
    if (className == QLatin1String("QMessageBox"))
        return new ScreenMessageBox(widget);
    if (className == QLatin1String("QDialogButtonBox"))
        return new ScreenWidget(widget, QAccessible::Grouping);
    if (className == QLatin1String("QFrame"))
        return new ScreenWidget(widget, QAccessible::Border);
    return nullptr;
}
