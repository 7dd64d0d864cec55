#include "app/WindowKit.h"

#include <QKeyEvent>

#include "app/Pictures.h"

#include <QLabel>
#include <QPushButton>

namespace WindowKit {

void SetPushButtonHeights(QWidget* window, int h)
{
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        const QRect g = b->geometry();
        b->setGeometry(g.left(), g.top(), g.width(), h);
    }
}

QLabel* MakeStatusLine(QWidget* parent, const char* name, int left, int top, int width,
                       int height)
{
    auto* line = Place(new QLabel(parent), name, left, top, width, height);
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont f = line->font();
    f.setPixelSize(11);
    line->setFont(f);
    return line;
}

void SetStatusText(QLabel* line, const QString& text)
{
    // The label's own height, kept from the first text it was given here.
    static const char* const kOwnHeight = "zn7OwnHeight";
    if (!line->property(kOwnHeight).isValid())
        line->setProperty(kOwnHeight, line->height());
    const int own = line->property(kOwnHeight).toInt();
    line->setWordWrap(true);
    line->setText(text);
    const QRect at = line->geometry();
    const int frame = 2 * (line->margin() + line->frameWidth());
    const int needed = line->fontMetrics()
                           .boundingRect(QRect(0, 0, at.width() - frame, 10000),
                                         int(Qt::TextWordWrap), text)
                           .height()
                       + frame;
    const int height = qMax(own, needed);
    // Grown, it covers what lies above it with the window's colour.
    line->setAutoFillBackground(height > own);
    if (height != at.height())
        line->setGeometry(at.left(), at.bottom() + 1 - height, at.width(), height);
}

QLabel* MakeCanvas(QWidget* parent, const QString& name, const QPixmap& picture, int left, int top,
                   int width, int height)
{
    auto* canvas = new QLabel(parent);
    canvas->setObjectName(name);
    canvas->setGeometry(left, top, width, height);
    canvas->setAttribute(Qt::WA_TranslucentBackground);
    canvas->setFocusPolicy(Qt::NoFocus);
    // A backdrop is drawn at the canvas's top left corner, never scaled.
    canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas->setPixmap(picture);
    return canvas;
}

QLabel* MakeIconCanvas(QWidget* parent, const QString& name, int left, int top, int width,
                       int height)
{
    return MakeCanvas(parent, name, Pictures::_x_icon48(), left, top, width, height);
}

} // namespace WindowKit

bool WindowKit::RouteKeysToHandler(
    QEvent* event, const std::function<bool(int key, Qt::KeyboardModifiers)>& keyDown)
{
    if (event->type() == QEvent::ShortcutOverride) {
        if (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        return keyDown(k->key(), k->modifiers());
    }
    return false;
}
