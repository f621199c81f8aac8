// Windows: Qt finds the widget under the pointer, and the drag watches its window's mouse capture,
// which another window can take without Qt hearing of it.
#include "drag.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <windows.h>

namespace {

// Another window taking the capture (a window that captures the mouse for itself, a system dialog
// coming up, the window disabled) ends the drag as a cancel. The drag's own release of the capture
// comes after the drag has ended, and goes unnoticed.
class CaptureWatch : public QAbstractNativeEventFilter
{
public:
    void watch(QWidget *window)
    {
        m_window = window;
        if (!m_installed) {
            qApp->installNativeEventFilter(this);
            m_installed = true;
        }
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const auto *msg = static_cast<const MSG *>(message);
        if (eventType == "windows_generic_MSG" && msg->message == WM_CAPTURECHANGED && Drag::source() && m_window
            && msg->hwnd == reinterpret_cast<HWND>(m_window->winId())
            && reinterpret_cast<HWND>(msg->lParam) != msg->hwnd)
            Drag::cancel();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_installed = false;
};

CaptureWatch captureWatch;

} // namespace

WidgetAt::WidgetAt(QWidget *window, QPoint globalPosition)
    : m_window(window)
    , m_position(globalPosition)
{
}

WidgetAt::~WidgetAt() = default;

void WidgetAt::learn(QWidget *window)
{
    captureWatch.watch(window);
}

// Windows tells which of its windows lies at a point (Qt asks it), and that must be ours.
QWidget *WidgetAt::widget()
{
    const QWidget *top = QApplication::topLevelAt(m_position);
    return top && top == m_window ? inWindow() : nullptr;
}
