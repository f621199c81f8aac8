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

namespace {

// Qt presents a window built on a plain QWidget as a nameless filler; screen readers look for a frame.
QAccessibleInterface *formAccessible(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    const bool form = widget && widget->isWindow() && className == QLatin1String(object->metaObject()->className())
        && object->metaObject()->superClass() == &QWidget::staticMetaObject;
    return form ? new QAccessibleWidget(widget, QAccessible::Window) : nullptr;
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

// Labels size themselves to their text in the form's font: a wrapping one keeps its width and takes
// the height of its lines, any other takes its text's width and height. Measuring text loads the font,
// so it waits until the form is about to be shown for the first time: a form made hidden at start
// costs the start-up nothing.
class LabelSizer : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish)
            return false;
        for (QLabel *label : watched->findChildren<QLabel *>()) {
            if (label->wordWrap())
                label->resize(label->width(), label->heightForWidth(label->width()));
            else
                label->resize(label->sizeHint());
        }
        watched->removeEventFilter(this);
        deleteLater();
        return false;
    }
};

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFormAccessible)

void setupForm(QWidget *window, QPoint designed)
{
    // The fixed-size hint only means something to Windows, which then draws the dialog frame.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    window->setFixedSize(window->size());

    QFont font;
    if (!formFamilies().isEmpty())
        font.setFamilies(formFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    // A raster face has only the sizes it was drawn in, and on a display scaled above 100 % Qt would
    // take the size drawn for 100 % and scale it once more: there the TrueType faces stand in.
    if (qGuiApp->devicePixelRatio() > 1.0)
        font.setStyleStrategy(QFont::ForceOutline);
    window->setFont(font);

    window->installEventFilter(new LabelSizer(window));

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
