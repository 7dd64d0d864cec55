// A small spinning busy indicator (the toolkit has none of its own), shown
// while a window loads something.
#pragma once

#include <QWidget>

class QTimer;

class ProgressWheel : public QWidget {
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QTimer* m_timer = nullptr;
    int m_step = 0;
};
