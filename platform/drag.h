// Automatic-mode dragging: a press on a source starts the drag, the drop target under the pointer answers.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class DropPanel;
class QWidget;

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
