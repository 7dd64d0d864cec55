// The program's pictures, shipped as Qt resources under ":/resources/". Each
// getter loads its file on the earliest call and hands out the same picture
// ever after; the program icon gets its transparency from a grey-scale mask.
// Used by the dialogs (icon), the clock window and the calibration wizard.
#pragma once

#include <QPixmap>
#include <QString>

namespace Pictures {

// The resource path of a picture file ("icon-48.png" -> ":/resources/icon-48.png").
QString resourcePath(const QString& fileName);

// The 48-pixel program icon with "icon-48-mask.png" applied as its alpha:
// white in the mask is transparent, black opaque, greys in between.
const QPixmap& _x_icon48();
const QPixmap& _x_icon48mask();
const QPixmap& _x_Clock48();
const QPixmap& _x_ZN7();
const QPixmap& _x_littleZN7();

// A picture is used by its name; the name stands for its getter.
inline const QPixmap& icon48() { return _x_icon48(); }
inline const QPixmap& icon48mask() { return _x_icon48mask(); }
inline const QPixmap& Clock48() { return _x_Clock48(); }
inline const QPixmap& ZN7() { return _x_ZN7(); }
inline const QPixmap& littleZN7() { return _x_littleZN7(); }

// Gives `mask` to `picture` as its alpha channel (white transparent, black
// opaque); a mask of another size is scaled to the picture's size.
QImage applyMask(const QImage& picture, const QImage& mask);

} // namespace Pictures
