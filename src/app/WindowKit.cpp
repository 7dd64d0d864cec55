/*
 * Gives windows their shared helpers: building and resizing labels, choosing a window's position,
 * bringing it forward and routing keys. PlaceBesideMain measures the main window in global
 * coordinates and hands plain rectangles to PlaceBeside, which tries its spots in order and uses
 * KeepOnScreen to pull them onto the screen. SetStatusText keeps its state in a property of the
 * label itself, so it needs no table of labels.
 */
#include "app/WindowKit.h"

#include <QKeyEvent>

#include "app/MenuBar1.h"
#include "app/Pictures.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace WindowKit {

void SetPushButtonHeights(QWidget* window, int h)
{
    // The search is recursive, so buttons nested in group boxes change too; position and width
    // stay.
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
    // Only the first call records the height; a later one may find the label already grown and
    // must not take that as its own.
    if (!line->property(kOwnHeight).isValid())
        line->setProperty(kOwnHeight, line->height());
    const int own = line->property(kOwnHeight).toInt();
    line->setWordWrap(true);
    line->setText(text);
    const QRect at = line->geometry();
    const int frame = 2 * (line->margin() + line->frameWidth());
    // Measures the text wrapped to the inner width, in a box of ample height, then adds the frame
    // back.
    const int needed = line->fontMetrics()
                           .boundingRect(QRect(0, 0, at.width() - frame, 10000),
                                         int(Qt::TextWordWrap), text)
                           .height()
                       + frame;
    const int height = qMax(own, needed);
    // Grown, it covers what lies above it with the window's colour.
    line->setAutoFillBackground(height > own);
    // The bottom edge stays put and the label grows upwards. QRect's bottom() is top + height - 1,
    // so top 100 and height 20 give 119, and a new height of 50 moves the top to 70.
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

// QRect's right() is the last column inside, hence the + 1: on a screen from 0 to 999, a frame 300
// wide at 900 moves to 700. One wider than the screen ends at the left edge, because max is
// applied last.
QRect KeepOnScreen(QRect frame, const QRect& available)
{
    // Moved as little as needed to be on the screen (its top-left corner,
    // the title bar it is moved by, first).
    frame.moveLeft(std::max(available.left(),
                            std::min(frame.left(), available.right() + 1 - frame.width())));
    frame.moveTop(std::max(available.top(),
                           std::min(frame.top(), available.bottom() + 1 - frame.height())));
    return frame;
}

QRect PlaceBeside(QSize window, const QRect& main, const QRect& available,
                  const QRect& keepClear)
{
    constexpr int kGap = 8;
    // The order sets the preference: right, left, below, above. The first spot that fits entirely
    // wins.
    const QRect candidates[] = {
        QRect(QPoint(main.right() + 1 + kGap, main.top()), window),
        QRect(QPoint(main.left() - kGap - window.width(), main.top()), window),
        QRect(QPoint(main.left(), main.bottom() + 1 + kGap), window),
        QRect(QPoint(main.left(), main.top() - kGap - window.height()), window),
    };
    for (const QRect& r : candidates)
        if (available.contains(r))
            return r;
    auto onScreen = [&](const QRect& r) { return KeepOnScreen(r, available); };
    // These line up with keepClear instead of the main window's edges, so they may cover part of
    // that window.
    const QRect clearOf[] = {
        QRect(QPoint(keepClear.right() + 1 + kGap, main.top()), window),
        QRect(QPoint(main.left(), keepClear.bottom() + 1 + kGap), window),
        QRect(QPoint(keepClear.left() - kGap - window.width(), main.top()), window),
        QRect(QPoint(main.left(), keepClear.top() - kGap - window.height()), window),
    };
    // A null keepClear intersects nothing, so the first candidate is then returned here.
    for (const QRect& r : candidates)
        if (!onScreen(r).intersects(keepClear))
            return onScreen(r);
    for (const QRect& r : clearOf)
        if (!onScreen(r).intersects(keepClear))
            return onScreen(r);
    // Every spot touches keepClear, so the right-hand one is used, pulled onto the screen.
    return onScreen(candidates[0]);
}

void PlaceBesideMain(QWidget* window, QWidget* main)
{
    if (!window || !main)
        return;
    main = main->window();
    QScreen* screen = main->screen();
    if (!screen)
        return;
    // A window not yet shown has no frame: it is taken to get the main
    // window's.
    const QRect inner = main->geometry();
    const QRect outer = main->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    // Uniting with a null rectangle gives the other one, so either control may be absent.
    QRect keepClear;
    if (auto* tabs = main->findChild<QTabWidget*>(QStringLiteral("TabPanel1"))) {
        const QTabBar* bar = tabs->tabBar();
        keepClear = QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    }
    if (auto* test = main->findChild<QWidget*>(QStringLiteral("TestCommunicationsButton")))
        keepClear |= QRect(test->mapToGlobal(QPoint(0, 0)), test->size());
    const QRect at = PlaceBeside(window->size().grownBy(frame), outer,
                                 screen->availableGeometry(), keepClear);
    // A window's move places its frame.
    window->move(at.topLeft());
}

void Bring(QWidget* window)
{
    if (!window)
        return;
    MenuBar1::instance().listWindow(window);
    MenuBar1::bringForward(window);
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
    // ShortcutOverride comes before a key is matched against shortcuts; accepting it makes Control
    // chords arrive as an ordinary KeyPress for keyDown.
    if (event->type() == QEvent::ShortcutOverride) {
        if (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The result is meant for an event filter: true stops the key there, false lets the widget
        // handle it.
        return keyDown(k->key(), k->modifiers());
    }
    return false;
}
