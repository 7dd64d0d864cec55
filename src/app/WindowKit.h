// Small helpers the program's windows share while they open: their push
// buttons grow to 30 pixels (the design height is too small for the
// desktop's button style) and the program icon for their icon canvases.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace WindowKit {

// Sets every push button inside window to height h, its top edge unchanged.
void SetPushButtonHeights(QWidget* window, int h = 30);

// A transparent, focus-less picture box at the given place showing the
// masked 48-pixel program icon.
QLabel* MakeIconCanvas(QWidget* parent, const QString& name, int left, int top, int width,
                       int height);

} // namespace WindowKit
