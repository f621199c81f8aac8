// What the window tests share: the two windows as the program creates them, known boards, real mouse drags and the victory box.
#include "harness.h"

#include "nativebox.h"

#include "Unit1.h"
#include "Unit2.h"
#include "board.h"
#include "drag.h"
#include "droppanel.h"
#include "tilebutton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <functional>
#include <utility>

namespace harness {

namespace {

QStringList g_bindingWarnings;
QtMessageHandler g_previousHandler = nullptr;

void recordBindingWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("No such slot")) || message.contains(QLatin1String("No such signal")))
        g_bindingWarnings.append(message);
    // What the offscreen platform cannot do (raise, grab the mouse system-wide) is no fault of ours;
    // Qt still routes every event to the grabbing widget.
    if (message.startsWith(QLatin1String("This plugin does not support ")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

QPoint cellOfIndex(int index)
{
    return {index % 4 + 1, index / 4 + 1};
}

int indexOfCell(QPoint cell)
{
    return (cell.y() - 1) * 4 + (cell.x() - 1);
}

} // namespace

void watchBindingWarnings()
{
    // The previous handler is Qt Test's own, so ignoreMessage() and the log keep working.
    g_previousHandler = qInstallMessageHandler(recordBindingWarnings);
}

QStringList takeBindingWarnings()
{
    return std::exchange(g_bindingWarnings, {});
}

bool openWindows()
{
    // As the program does: the main window first (it deals), then the About window, hidden.
    Form1 = new TForm1;
    Form2 = new TForm2;
    Form1->show();
    if (QTest::qWaitForWindowActive(Form1))
        return true;
    // Windows lets a program take the foreground only while it holds it: after a test that left no
    // window of ours, the system may not hand it back by itself. Ask once more, as a click would.
    bringToFront(Form1);
    return QTest::qWaitForWindowActive(Form1);
}

QStringList closeWindows()
{
    // A test that failed half-way through a drag must not hand the held button to the next one.
    Drag::cancel();
    QTestPrivate::qtestMouseButtons = Qt::NoButton;

    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QStringList left;
    QList<QPointer<QWidget>> leaked;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        left.append(QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
            widget->windowTitle()));
        leaked.append(widget);
    }
    for (const QPointer<QWidget> &widget : leaked)
        delete widget.data(); // one may own another: each is freed at most once
    return left;
}

QString endTest()
{
    QStringList problems = takeBindingWarnings();
    const QStringList leaked = closeWindows();
    if (!leaked.isEmpty())
        problems.append(QStringLiteral("windows left open: ") + leaked.join(u", "));
    return problems.join(u'\n');
}

Layout solvedLayout()
{
    Layout layout;
    for (int i = 0; i < 16; ++i)
        layout[i] = i + 1;
    return layout;
}

Layout reversedLayout(QPoint gap)
{
    Layout layout;
    int number = 15;
    for (int i = 0; i < 16; ++i)
        layout[i] = i == indexOfCell(gap) ? 16 : number--;
    return layout;
}

Layout swapped(Layout layout, QPoint a, QPoint b)
{
    std::swap(layout[indexOfCell(a)], layout[indexOfCell(b)]);
    return layout;
}

void arrange(const Layout &layout)
{
    for (int i = 0; i < 16; ++i) {
        const QPoint cell = cellOfIndex(i);
        TileButton *placed = tile(layout[i]);
        if (!placed)
            qFatal("tile %d is not on the board to be arranged", layout[i]);
        placed->setLeft(board::cellLeft(cell.x()));
        placed->setTop(board::cellTop(cell.y()));
        if (layout[i] == 16) {
            board::GapCol = static_cast<std::uint8_t>(cell.x());
            board::GapRow = static_cast<std::uint8_t>(cell.y());
        }
    }
}

QString describe(const Layout &layout)
{
    QStringList cells;
    QPoint gap;
    for (int i = 0; i < 16; ++i) {
        cells.append(layout[i] == 16 ? QStringLiteral(".") : QString::number(layout[i]));
        if (layout[i] == 16)
            gap = cellOfIndex(i);
    }
    return QStringLiteral("%1 gap %2,%3").arg(cells.join(u' ')).arg(gap.x()).arg(gap.y());
}

QString boardNow()
{
    QStringList cells;
    for (int i = 0; i < 16; ++i) {
        QStringList here;
        for (TileButton *t : tiles())
            if (t->isVisible() && board::cellOf(*t) == board::Cell{cellOfIndex(i).x(), cellOfIndex(i).y()})
                here.append(t->text());
        cells.append(here.isEmpty() ? QStringLiteral(".") : here.join(u'+'));
    }
    return QStringLiteral("%1 gap %2,%3").arg(cells.join(u' ')).arg(board::GapCol).arg(board::GapRow);
}

DropPanel *panel()
{
    return Form1->findChild<DropPanel *>(QStringLiteral("Panel1"));
}

QPushButton *button(QWidget *window, const char *name)
{
    return window->findChild<QPushButton *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

TileButton *tile(int number)
{
    const board::Cell home = board::homeCell(number);
    return dynamic_cast<TileButton *>(board::Tiles(home.col, home.row));
}

namespace {

// Where two pictures of the same size differ, or where one differs from a plain colour.
QRect inkBetween(const QImage &image, const std::function<QRgb(int, int)> &background)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background(x, y))
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

} // namespace

QString cutText(QWidget *widget)
{
    auto *button = qobject_cast<QAbstractButton *>(widget);
    auto *label = qobject_cast<QLabel *>(widget);
    Q_ASSERT(button || label);
    const QString text = button ? button->text() : label->text();
    const auto setText = [&](const QString &to) { button ? button->setText(to) : label->setText(to); };
    const QImage with = widget->grab().toImage();
    setText(QString());
    const QImage without = widget->grab().toImage();
    setText(text);
    const QRect ink = inkBetween(with, [&](int x, int y) { return without.pixel(x, y); });

    // The same text drawn alone, unclipped, in the widget's font and pixels (a button's mnemonic marker is
    // drawn as the underline of the letter after it): the ink of the text whole.
    QString shown = text;
    if (button)
        shown.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    const QFontMetrics metrics(widget->font());
    const qreal ratio = with.devicePixelRatio();
    QImage alone(QSize(metrics.horizontalAdvance(shown) + 4 * metrics.height(), 3 * metrics.height()) * ratio,
        QImage::Format_RGB32);
    alone.setDevicePixelRatio(ratio);
    alone.fill(Qt::white);
    QPainter painter(&alone);
    painter.setFont(widget->font());
    painter.setPen(Qt::black);
    painter.drawText(2 * metrics.height(), metrics.height() + metrics.ascent(), shown);
    painter.end();
    const QRect whole = inkBetween(alone, [](int, int) { return QColor(Qt::white).rgb(); });

    // Smoothing may add or take a pixel at the edges; a text cut by its widget loses letters, and on a
    // button it runs into the frame.
    const int edge = qRound(2 * ratio);
    const QRect inside = button ? with.rect().adjusted(edge, edge, -edge, -edge) : with.rect();
    if (ink.width() >= whole.width() - edge && ink.height() >= whole.height() - edge && inside.contains(ink))
        return {};
    return QStringLiteral("%1 \"%2\": ink %3 x %4 at (%5, %6) in %7 x %8, the text alone %9 x %10")
        .arg(widget->objectName(), text).arg(ink.width()).arg(ink.height()).arg(ink.x()).arg(ink.y())
        .arg(with.width()).arg(with.height()).arg(whole.width()).arg(whole.height());
}

TileButton *tileAt(QPoint cell)
{
    for (TileButton *t : tiles())
        if (t->isVisible() && board::cellOf(*t) == board::Cell{cell.x(), cell.y()})
            return t;
    return nullptr;
}

QList<TileButton *> tiles()
{
    return panel()->findChildren<TileButton *>(QString(), Qt::FindDirectChildrenOnly);
}

QWindow *mainWindow()
{
    return Form1->windowHandle();
}

QPoint cellCentre(QPoint cell)
{
    return panel()->mapTo(Form1, QPoint(board::cellLeft(cell.x()), board::cellTop(cell.y())) + QPoint(25, 25));
}

QPoint centreOf(QWidget *widget)
{
    return widget->mapTo(widget->window(), widget->rect().center());
}

int runLoop(const std::function<void()> &act)
{
    QObject sentinel;
    QMetaObject::invokeMethod(&sentinel, [&] {
        act();
        // Qt asks to quit by a posted event, which need not come before a call queued now.
        QCoreApplication::processEvents();
        // Freed with the sentinel, this call never outlives runLoop to stop a later loop.
        QMetaObject::invokeMethod(&sentinel, [] { QCoreApplication::exit(2); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
    return QApplication::exec();
}

void drag(QPoint from, QPoint to)
{
    QTest::mousePress(mainWindow(), Qt::LeftButton, {}, from);
    QTest::mouseMove(mainWindow(), to);
    QTest::mouseRelease(mainWindow(), Qt::LeftButton, {}, to);
}

TilePresses::TilePresses()
{
    for (TileButton *t : tiles()) {
        m_spies.push_back(std::make_unique<QSignalSpy>(t, &QAbstractButton::pressed));
        m_spies.push_back(std::make_unique<QSignalSpy>(t, &QAbstractButton::clicked));
    }
}

int TilePresses::count() const
{
    int n = 0;
    for (const auto &spy : m_spies)
        n += spy->count();
    return n;
}

DropSpy::DropSpy()
{
    connect(panel(), &DropPanel::dragDrop, this, [this] {
        ++m_drops;
        m_dragStillOn = m_dragStillOn || Drag::source() || QWidget::mouseGrabber() || QGuiApplication::overrideCursor();
    });
}

BoxWatcher::BoxWatcher()
{
    // The box runs its own loop inside the drop, so it is found from a timer, not after the call.
    connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::poll);
    m_timer.start(5);
}

void BoxWatcher::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        NativeBox native;
        if (answerNativeBox(native)) {
            Seen seen;
            seen.title = native.title;
            seen.text = native.text;
            seen.icon = native.icon ? QMessageBox::Information : QMessageBox::NoIcon;
            seen.iconPixmapEmpty = !native.icon;
            seen.buttons = native.buttons;
            seen.standardButtons = native.okOnly ? QMessageBox::Ok : QMessageBox::NoButton;
            seen.dragStillOn = QWidget::mouseGrabber() || QGuiApplication::overrideCursor();
            seen.frame = native.frame;
            seen.othersEnabled = native.othersEnabled;
            m_seen.append(seen);
        }
        return;
    }
    Seen seen;
    seen.title = modal->windowTitle();
    seen.frame = modal->frameGeometry();
    seen.dragStillOn = QWidget::mouseGrabber() || QGuiApplication::overrideCursor();
    auto *box = qobject_cast<QMessageBox *>(modal);
    if (box) {
        seen.text = box->text();
        seen.icon = box->icon();
        seen.iconPixmapEmpty = box->iconPixmap().isNull();
        seen.standardButtons = box->standardButtons();
        for (QAbstractButton *b : box->buttons()) {
            seen.buttons.append(b->text());
            seen.buttonIconsEmpty = seen.buttonIconsEmpty && b->icon().isNull();
            seen.cut << cutText(b);
        }
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
            seen.cut << cutText(label);
        else
            seen.cut << QStringLiteral("no text label");
        seen.cut.removeAll(QString());
    }
    m_seen.append(seen);
    if (QAbstractButton *ok = box ? box->button(QMessageBox::Ok) : nullptr)
        ok->click();
    else if (auto *dialog = qobject_cast<QDialog *>(modal))
        dialog->done(0);
    else
        modal->close();
}

} // namespace harness
