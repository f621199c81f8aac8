// Automatic-mode dragging: a press on a source starts the drag, the drop target under the pointer answers.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class DropPanel;
class QWidget;

// Which widget of a window lies under a point, as the window system sees it: another window on
// top there hides it, where the window system tells. The question goes out when the object is made
// and the answer is read by widget(), so that requests made in between travel with it. One source
// file per window system. The widget is always found inside the window itself: a Wayland client does
// not know where its windows stand, so positions of several windows are never compared.
class WidgetAt
{
public:
    WidgetAt(QWidget *window, QPoint globalPosition);
    ~WidgetAt();
    WidgetAt(const WidgetAt &) = delete;
    WidgetAt &operator=(const WidgetAt &) = delete;

    // Learns where the window stands among the window system's windows, for the questions of a drag.
    static void learn(QWidget *window);

    // The window's visible widget at the point (the window itself between its children), or null
    // where the window is not the one on top.
    QWidget *widget();

private:
    QWidget *inWindow() const; // the window's widget at the point, whatever lies over the window

    QPointer<QWidget> m_window;
    QPoint m_position;
    unsigned m_question = 0; // the window system's number for the question in flight, 0 for none
};

class Drag : public QObject
{
    Q_OBJECT

public:
    static void begin(QWidget *source, QPoint globalPosition);
    static void cancel();
    static void forget(QWidget *source); // the source is going away: end its drag first
    static QWidget *source();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static Drag &instance();
    void moveTo(QPoint globalPosition);
    void finish(QPoint globalPosition);
    void end();

    QPointer<QWidget> m_source;
    QPointer<DropPanel> m_target;
    bool m_accepted = false;
};
