// Small helpers the program's windows share while they open: their push
// buttons grow to 30 pixels (the design height is too small for the
// desktop's button style) and the program icon for their icon canvases.
#pragma once

#include <Qt>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>

class QEvent;
class QLabel;
class QPixmap;
class QWidget;

namespace WindowKit {

// Names a new control and puts it at its place (left, top, width, height).
template <class T>
T* Place(T* control, const char* name, int left, int top, int width, int height)
{
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// Sets every push button inside window to height h, its top edge unchanged.
void SetPushButtonHeights(QWidget* window, int h = 30);

// A window's status line: a plain-text label at its place that wraps its
// text, at 11 pixels; empty until the window has something to say.
QLabel* MakeStatusLine(QWidget* parent, const char* name, int left, int top, int width,
                       int height);

// Puts text into a one-line status label so that it is shown whole: a
// text wider than the label wraps, and the label grows upwards (its bottom
// and side edges kept) by the lines it needs, over what lies above it; a
// text that fits brings it back to its own height. For a status line with
// nothing but margin above it, whose texts name links and windows.
void SetStatusText(QLabel* line, const QString& text);

// A transparent, focus-less picture box at the given place showing the
// picture as its backdrop (from its top-left corner, never scaled).
QLabel* MakeCanvas(QWidget* parent, const QString& name, const QPixmap& picture, int left, int top,
                   int width, int height);
// The same showing the masked 48-pixel program icon.
QLabel* MakeIconCanvas(QWidget* parent, const QString& name, int left, int top, int width,
                       int height);

// For an event filter on a text field whose own key handler takes the
// Control chords: keeps window and application shortcuts from claiming
// them, and hands every key press to keyDown (the handler's answer says
// whether it consumed the key). True when the event is consumed here.
bool RouteKeysToHandler(QEvent* event,
                        const std::function<bool(int key, Qt::KeyboardModifiers)>& keyDown);

// A window's frame moved as little as needed to lie on the screen's
// available area (its top-left corner first, where it does not fit).
QRect KeepOnScreen(QRect frame, const QRect& available);

// Where a window of frame size `window` goes beside the main window (its
// frame `main`) within the screen's available area: right of it, else left
// of it, else below or above it, at the first place where it is whole on
// the screen. Where none is, it is kept on the screen and off `keepClear`
// (the controls its texts may send the person to) as far as it can be.
QRect PlaceBeside(QSize window, const QRect& main, const QRect& available,
                  const QRect& keepClear);

// Puts a radio window beside the main window (as above), keeping the main
// window's tabs and its Test Communications button clear.
void PlaceBesideMain(QWidget* window, QWidget* main);

// Brings a radio window to the person: listed in the main window's Window
// menu (as long as it is open), shown, no longer minimised, raised and made
// the active window.
void Bring(QWidget* window);

// Shows the one window of its kind: make() builds it when none is open, and
// a window just built is placed beside the main window first.
template <class W, class Make>
W* ShowOne(QPointer<W>& one, QWidget* main, Make make)
{
    if (!one) {
        one = make();
        PlaceBesideMain(one, main);
    }
    Bring(one);
    return one;
}

} // namespace WindowKit
