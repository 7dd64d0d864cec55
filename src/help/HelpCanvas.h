// A canvas of the help window that the window draws itself: its paint,
// press and hover handlers are the window's. A press acts when the mouse
// button goes down; the canvas takes no focus.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class HelpCanvas : public QWidget {
    Q_OBJECT
public:
    HelpCanvas(QWidget* parent, const QString& name, const QString& tooltip);

    std::function<void(QPainter&)> onPaint;
    std::function<void()> onMouseDown;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

    // A one-pixel frame drawn over what the canvas shows until the next
    // repaint from scratch (the hover frame of the toolbar buttons).
    void drawFrame(const QColor& colour);
    // Repaints from scratch at once, without a frame.
    void repaintNow();
    std::optional<QColor> frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    std::optional<QColor> m_frame;
};
