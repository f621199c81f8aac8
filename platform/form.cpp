// What the program's windows share: the dialog frame, the font, labels sized to their text, and their screen.
#include "form.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// Qt presents a window built on a plain QWidget as a nameless filler; screen readers look for a frame.
QAccessibleInterface *formAccessible(const QString &className, QObject *object)
{
    return isForm(className, object) ? new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window)
                                     : nullptr;
}

// Qt keeps the first interface it makes for an object, and Qt 6.8 (unlike 6.4) already asks for one
// when setupUi sets a form's title, screen reader or not: the factory must be there before any form
// is built, so it comes with the application object. (This file is always linked: every form calls
// setupForm, so the registration is never dropped from the static library.)
void installFormAccessible()
{
    QAccessible::installFactory(formAccessible);
}

// The layouts were made for an 11-pixel "MS Sans Serif". Where it lacks a letter (the Western bitmap
// font has no Cyrillic), its TrueType successor stands in as Windows would have it, then Tahoma; where
// none of them exists, the desktop's own (sans-serif) face. Only the faces the system has are named: for
// each name it lacks, Qt would ask the system for stand-ins, a search that costs the start-up a millisecond.
QStringList formFamilies()
{
    static const QStringList families = [] {
        const QStringList installed = QFontDatabase::families();
        QStringList found;
        for (const QString &family : {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                 QStringLiteral("Tahoma")}) {
            if (installed.contains(family))
                found << family;
        }
        return found;
    }();
    return families;
}

// What a form's text needs is settled between its window's coming onto the screen and its first paint,
// as a bare Qt window first reads the system's fonts there too: the form's font faces (reading which
// faces the system has means reading its whole font list), then the labels' sizes in that font, a
// wrapping label keeping its width and taking the height of its lines, any other taking its text's
// width and height. A form made hidden at start thus costs the start-up nothing of this.
class FirstPicture : public QObject
{
public:
    explicit FirstPicture(QWidget *form)
        : QObject(form)
        , m_form(form)
    {
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QWindow *window = m_form->windowHandle();
        if (watched == m_form && event->type() == QEvent::Show) {
            m_form->removeEventFilter(this);
            window->installEventFilter(this); // made by now
        } else if (watched == window && event->type() == QEvent::Expose && window->isExposed()) {
            settle();
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    void settle()
    {
        if (!formFamilies().isEmpty()) {
            QFont font = m_form->font();
            font.setFamilies(formFamilies());
            m_form->setFont(font);
        }
        for (QLabel *label : m_form->findChildren<QLabel *>()) {
            if (label->wordWrap())
                label->resize(label->width(), label->heightForWidth(label->width()));
            else
                label->resize(label->sizeHint());
        }
    }

    QWidget *m_form;
};

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFormAccessible)

bool isForm(const QString &className, const QObject *object)
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    return widget && widget->isWindow() && className == QLatin1String(object->metaObject()->className())
        && object->metaObject()->superClass() == &QWidget::staticMetaObject;
}

void setupForm(QWidget *window, QPoint designed)
{
    // The fixed-size hint only means something to Windows, which then draws the dialog frame.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    window->setFixedSize(window->size());

    QFont font; // its faces come with the first picture
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    // A raster face has only the sizes it was drawn in, and on a display scaled above 100 % Qt would
    // take the size drawn for 100 % and scale it once more: there the TrueType faces stand in.
    if (qGuiApp->devicePixelRatio() > 1.0)
        font.setStyleStrategy(QFont::ForceOutline);
    window->setFont(font);

    new FirstPicture(window);

    window->move(designed);
    adoptForm(window);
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
