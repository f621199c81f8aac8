// The modal message box: the text, no icon, one OK, the application's title as caption.
#include "message.h"

#include "form.h"
#include "title.h"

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

// Qt centres a box without a parent by a guessed frame and never looks again. This one centres its
// whole frame, title bar included, on the screen of the window it is shown for. Until the window
// manager has framed the box, that window's frame stands in for the box's own (the same window
// manager draws both alike, so the box opens in its place); when the box is first exposed its own
// frame is known, and if it differs the box is centred again by it.
class CentredBox : public QMessageBox
{
public:
    CentredBox(const QString &text, QWidget *window)
        : QMessageBox(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok)
        , m_window(window)
    {
        if (m_window)
            setScreen(screenOf(m_window));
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
        setGeometry(QRect(corner + QPoint(frame.left(), frame.top()), size()));
    }

    QWidget *m_window;
    QMargins m_frame;
};

} // namespace

void showMessage(const QString &text, QWidget *window)
{
    CentredBox box(text, window);
    box.setWindowModality(Qt::ApplicationModal);
    box.button(QMessageBox::Ok)->setIcon(QIcon()); // a plain "OK", whatever icons the style gives dialog buttons
    box.exec();
}
