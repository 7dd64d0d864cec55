#include "app/Pictures.h"

#include <QImage>

// Resources compiled into a static library need an explicit reference, or
// the linker drops them; the macro must stand outside any namespace.
static void initPictureResources() { Q_INIT_RESOURCE(Pictures); }

namespace Pictures {
namespace {

// A getter's cache stays empty while its file cannot be read, so the next
// call tries again.
const QPixmap& cached(QPixmap& cache, const char* fileName)
{
    if (cache.isNull()) {
        initPictureResources();
        cache.load(resourcePath(QString::fromLatin1(fileName)));
    }
    return cache;
}

} // namespace

QString resourcePath(const QString& fileName)
{
    return QStringLiteral(":/resources/") + fileName;
}

QImage applyMask(const QImage& picture, const QImage& mask)
{
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    if (mask.isNull())
        return out;
    QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    if (grey.size() != out.size())
        grey = grey.scaled(out.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < out.height(); ++y) {
        auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* m = grey.constScanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            // The mask's darkness is its opacity; a picture with an alpha of
            // its own keeps it where the mask is opaque.
            const int alpha = qAlpha(px[x]) * (255 - m[x]) / 255;
            px[x] = qRgba(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), alpha);
        }
    }
    return out;
}

const QPixmap& _x_icon48()
{
    static QPixmap cache;
    if (cache.isNull()) {
        initPictureResources();
        QImage picture(resourcePath(QStringLiteral("icon-48.png")));
        if (!picture.isNull())
            cache = QPixmap::fromImage(applyMask(picture, _x_icon48mask().toImage()));
    }
    return cache;
}

const QPixmap& _x_icon48mask()
{
    static QPixmap cache;
    return cached(cache, "icon-48-mask.png");
}

const QPixmap& _x_Clock48()
{
    static QPixmap cache;
    return cached(cache, "clock-48.png");
}

const QPixmap& _x_ZN7()
{
    static QPixmap cache;
    return cached(cache, "ZN7.png");
}

const QPixmap& _x_littleZN7()
{
    static QPixmap cache;
    return cached(cache, "littleZN7.png");
}

} // namespace Pictures
