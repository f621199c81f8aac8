// What a screen reader is told on X11 through our own interfaces is what Qt's own tell, widget by widget.
//
// On X11 the program makes the interfaces of its widgets itself, to tell their places in the screen's
// pixels (x11/accessible.cpp); their rectangles are checked end to end on a scaled X server (the
// server is asked for them). Here, with Qt's own interfaces beside them, everything else must read the
// same for every widget the three windows hold: role, texts, state, actions and their keys, relations,
// children, the image and text interfaces, and (at this scale of 1) the rectangle too.
#include "harness.h"
#include "message.h"
#include "tilebutton.h"
#include "x11/accessible.h"

#include "Unit1.h"
#include "Unit2.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <typeinfo>

using namespace harness;

namespace {

QString describe(const QAccessibleInterface *accessible)
{
    if (!accessible)
        return QStringLiteral("none");
    const QObject *object = accessible->object();
    return QStringLiteral("%1 '%2' (%3)")
        .arg(object ? object->metaObject()->className() : "?", accessible->text(QAccessible::Name))
        .arg(accessible->role());
}

// What a screen reader can read of the interface, line by line.
QStringList reading(QAccessibleInterface *accessible)
{
    QStringList lines;
    lines << QStringLiteral("role %1").arg(accessible->role());
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
             QAccessible::Accelerator})
        lines << QStringLiteral("text %1: %2").arg(kind).arg(accessible->text(kind));
    const QAccessible::State state = accessible->state();
    quint64 bits = 0;
    std::memcpy(&bits, &state, sizeof bits);
    lines << QStringLiteral("state %1").arg(bits, 0, 16);
    lines << QStringLiteral("rect %1,%2 %3x%4").arg(accessible->rect().x()).arg(accessible->rect().y())
                 .arg(accessible->rect().width()).arg(accessible->rect().height());
    lines << QStringLiteral("window %1").arg(quintptr(accessible->window()));
    if (QAccessibleActionInterface *actions = accessible->actionInterface()) {
        for (const QString &action : actions->actionNames())
            lines << QStringLiteral("action %1 keys %2").arg(action, actions->keyBindingsForAction(action).join(u';'));
    } else {
        lines << QStringLiteral("no actions");
    }
    for (const auto &[other, relation] : accessible->relations())
        lines << QStringLiteral("relation %1 to %2").arg(int(relation)).arg(describe(other));
    lines << QStringLiteral("parent %1").arg(describe(accessible->parent()));
    for (int i = 0; i < accessible->childCount(); ++i)
        lines << QStringLiteral("child %1: %2").arg(i).arg(describe(accessible->child(i)));
    if (QAccessibleImageInterface *image = accessible->imageInterface()) {
        lines << QStringLiteral("image '%1' %2x%3 at %4,%5").arg(image->imageDescription())
                     .arg(image->imageSize().width()).arg(image->imageSize().height())
                     .arg(image->imagePosition().x()).arg(image->imagePosition().y());
    }
    // Which further interfaces it offers (text, value, table, ... and those later Qts add), by number.
    QStringList offered;
    for (int type = 0; type < 16; ++type) {
        if (accessible->interface_cast(QAccessible::InterfaceType(type)))
            offered << QString::number(type);
    }
    lines << QStringLiteral("interfaces %1").arg(offered.join(u' '));
    return lines;
}

// Qt keeps the first interface it makes for a widget: these go, and the next ask makes new ones.
void forget(const QList<QWidget *> &widgets)
{
    for (QWidget *widget : widgets)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(widget)));
}

// The window and every widget in it: each gets an interface of ours, as the program's factory comes
// before Qt's, and it reads as Qt's own (the one the offscreen platform keeps). Gives what differs.
QStringList differences(QWidget *window)
{
    QList<QWidget *> widgets{window};
    widgets += window->findChildren<QWidget *>();
    QHash<QWidget *, QStringList> qts;
    QHash<QWidget *, QByteArray> qtsClass;
    forget(widgets);
    for (QWidget *widget : widgets) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        qts[widget] = reading(accessible);
        qtsClass[widget] = typeid(*accessible).name();
    }
    forget(widgets);
    QAccessible::installFactory(screenAccessible);
    QStringList found;
    for (QWidget *widget : widgets) {
        const QString name = QStringLiteral("%1 %2 '%3'").arg(window->objectName(), widget->metaObject()->className(),
                                                             widget->objectName());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        if (typeid(*accessible).name() == qtsClass[widget])
            found << name + QStringLiteral(": Qt's own interface, not ours");
        const QStringList read = reading(accessible);
        for (qsizetype i = 0; i < qMax(qts[widget].size(), read.size()); ++i) {
            if (qts[widget].value(i) != read.value(i))
                found << QStringLiteral("%1: Qt's %2, ours %3").arg(name, qts[widget].value(i), read.value(i));
        }
    }
    QAccessible::removeFactory(screenAccessible);
    return found;
}

} // namespace

class ScreenAccessibleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        watchBindingWarnings();
        QAccessible::setActive(true); // as with a screen reader: Qt keeps the interfaces up to date
    }
    void init() { QVERIFY(openWindows()); }
    void cleanup()
    {
        const QString problems = endTest();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void theMainWindowReadsAsQtsOwn()
    {
        const QStringList found = differences(Form1);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        // A tile being dragged is pressed, focused and down: the states follow the button.
        TileButton *one = tile(1);
        one->setDown(true);
        const QStringList pressed = differences(Form1);
        one->setDown(false);
        QVERIFY2(pressed.isEmpty(), qPrintable(pressed.join(u'\n')));
    }

    void theAboutWindowReadsAsQtsOwn()
    {
        Form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form2));
        const QStringList found = differences(Form2);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void theVictoryBoxReadsAsQtsOwn()
    {
        QWidget *box = nullptr;
        QStringList found;
        QTimer::singleShot(0, this, [&] {
            box = QApplication::activeModalWidget();
            if (!box)
                return;
            found = differences(box);
            // Under a theme whose stock captions carry a mnemonic, as GNOME's "&OK" does.
            QAbstractButton *ok = static_cast<QMessageBox *>(box)->button(QMessageBox::Ok);
            ok->setText(QStringLiteral("&OK"));
            found += differences(box);
            ok->click();
        });
        showMessage(QStringLiteral("Победа"), Form1);
        QVERIFY2(box, "the box came up");
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void onlyWidgetsOfTheseClassesAreOurs()
    {
        // Anything else keeps Qt's own interface; a bare QWidget among them, which a widget under
        // destruction is too.
        QWidget plain;
        QObject notAWidget;
        QVERIFY(!screenAccessible(QStringLiteral("QWidget"), &plain));
        QVERIFY(!screenAccessible(QStringLiteral("QPushButton"), &notAWidget));
        // Kinds of button and label the windows never show: Qt's rules for them are Qt's to keep.
        QPushButton checkable, withMenu;
        checkable.setCheckable(true);
        QMenu menu;
        withMenu.setMenu(&menu);
        QLabel picture, richText(QStringLiteral("<b>Победа</b>")), buddied(QStringLiteral("&Имя"));
        picture.setPixmap(QPixmap(8, 8));
        buddied.setBuddy(&checkable);
        for (QWidget *widget : std::initializer_list<QWidget *>{&checkable, &withMenu, &picture, &richText, &buddied})
            QVERIFY2(!screenAccessible(QString::fromLatin1(widget->metaObject()->className()), widget),
                     widget->metaObject()->className());
    }
};

QTEST_MAIN(ScreenAccessibleTest)
#include "screen_accessible_test.moc"
