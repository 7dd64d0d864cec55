// Draws the program's own pictures with QPainter and writes them as PNG files
// into the folder given on the command line (the repository's resources/).
// The icon is drawn opaque on white; its transparency comes from the separate
// grey-scale mask (black = opaque, white = transparent), as the program
// combines them at run time.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>

namespace {

// The radio seen from the front: a rounded body, a display, a big tuning knob
// and a whip antenna, inside a 48 x 48 square.
QPainterPath radioOutline()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(3, 17, 42, 27), 5, 5);
    QPainterPath antenna;
    antenna.addRect(QRectF(36, 3, 3, 15));
    QPainterPath tip;
    tip.addEllipse(QRectF(34.5, 1, 6, 6));
    return body.united(antenna).united(tip);
}

QImage drawIcon()
{
    QImage img(48, 48, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    const QPainterPath outline = radioOutline();
    QLinearGradient bodyFill(0, 17, 0, 44);
    bodyFill.setColorAt(0, QColor(92, 98, 110));
    bodyFill.setColorAt(1, QColor(38, 42, 50));
    p.setPen(QPen(QColor(20, 22, 26), 1.2));
    p.setBrush(bodyFill);
    p.drawPath(outline);

    // Display window with a green read-out.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 60, 40));
    p.drawRoundedRect(QRectF(7, 21, 20, 9), 1.5, 1.5);
    p.setBrush(QColor(120, 235, 140));
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(9 + i * 4.4, 23.5, 3, 4));

    // Tuning knob with its finger dimple.
    QRadialGradient knob(QPointF(36, 32), 7, QPointF(34, 30));
    knob.setColorAt(0, QColor(230, 232, 236));
    knob.setColorAt(1, QColor(120, 124, 132));
    p.setBrush(knob);
    p.setPen(QPen(QColor(30, 30, 34), 0.8));
    p.drawEllipse(QPointF(36, 32), 6.5, 6.5);
    p.setBrush(QColor(60, 62, 70));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(38.5, 29.5), 1.3, 1.3);

    // Row of push buttons under the display.
    p.setBrush(QColor(210, 120, 40));
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(7 + i * 7, 34, 5, 5), 1, 1);
    return img;
}

QImage drawIconMask()
{
    QImage img(48, 48, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::black);
    p.drawPath(radioOutline());
    p.end();
    return img.convertToFormat(QImage::Format_Grayscale8);
}

QImage drawClock()
{
    QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(24, 24);
    QRadialGradient face(c, 22, QPointF(18, 16));
    face.setColorAt(0, Qt::white);
    face.setColorAt(1, QColor(214, 222, 232));
    p.setPen(QPen(QColor(40, 70, 120), 3));
    p.setBrush(face);
    p.drawEllipse(c, 21, 21);

    p.setPen(QPen(QColor(50, 50, 60), 1.4, Qt::SolidLine, Qt::RoundCap));
    for (int h = 0; h < 12; ++h) {
        const qreal a = qDegreesToRadians(h * 30.0);
        const qreal r0 = h % 3 == 0 ? 14.5 : 16.5;
        p.drawLine(c + QPointF(r0 * qSin(a), -r0 * qCos(a)),
                   c + QPointF(18 * qSin(a), -18 * qCos(a)));
    }
    auto hand = [&](qreal degrees, qreal length, qreal width, QColor colour) {
        const qreal a = qDegreesToRadians(degrees);
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, c + QPointF(length * qSin(a), -length * qCos(a)));
    };
    hand(305, 10, 3, QColor(30, 30, 36));   // hour
    hand(60, 15, 2, QColor(30, 30, 36));    // minute
    hand(180, 16, 1, QColor(200, 40, 40));  // second
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(c, 1.8, 1.8);
    return img;
}

// The transceiver's front panel scaled into a w x h box.
void drawFrontPanel(QPainter& p, const QRectF& box)
{
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 160.0, box.height() / 100.0);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient bodyFill(0, 0, 0, 100);
    bodyFill.setColorAt(0, QColor(96, 102, 114));
    bodyFill.setColorAt(1, QColor(34, 38, 46));
    p.setPen(QPen(QColor(16, 18, 22), 1.5));
    p.setBrush(bodyFill);
    p.drawRoundedRect(QRectF(2, 2, 156, 96), 9, 9);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(22, 58, 38));
    p.drawRoundedRect(QRectF(12, 12, 86, 30), 3, 3);
    p.setPen(QColor(130, 240, 150));
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(12, 12, 86, 30), Qt::AlignCenter, QStringLiteral("14.074"));

    QRadialGradient knob(QPointF(128, 48), 22, QPointF(122, 42));
    knob.setColorAt(0, QColor(232, 234, 238));
    knob.setColorAt(1, QColor(110, 114, 122));
    p.setPen(QPen(QColor(24, 24, 28), 1.2));
    p.setBrush(knob);
    p.drawEllipse(QPointF(128, 48), 20, 20);
    p.setBrush(QColor(60, 62, 70));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(135, 40), 3, 3);

    const QColor keys[] = {QColor(210, 120, 40), QColor(200, 200, 206), QColor(200, 200, 206),
                           QColor(200, 200, 206), QColor(70, 150, 210)};
    for (int i = 0; i < 5; ++i) {
        p.setBrush(keys[i]);
        p.drawRoundedRect(QRectF(12 + i * 17.5, 52, 13, 9), 2, 2);
    }
    p.setBrush(QColor(20, 20, 24));
    p.drawEllipse(QPointF(20, 82), 6, 6);
    p.drawEllipse(QPointF(40, 82), 6, 6);
    p.setPen(QColor(225, 228, 235));
    f.setPixelSize(11);
    f.setFamily(QStringLiteral("DejaVu Sans"));
    p.setFont(f);
    p.drawText(QRectF(96, 76, 56, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("ZN7"));
    p.restore();
}

// Side panel of the calibration wizard's first and last pages: 165 x 312.
QImage drawZN7()
{
    QImage img(165, 312, QImage::Format_RGB32);
    QLinearGradient sky(0, 0, 0, 312);
    sky.setColorAt(0, QColor(38, 78, 140));
    sky.setColorAt(1, QColor(12, 28, 60));
    QPainter p(&img);
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);

    // Radio waves rising from the antenna.
    p.setPen(QPen(QColor(150, 190, 240, 150), 2));
    for (int i = 1; i <= 4; ++i)
        p.drawArc(QRectF(120 - i * 16, 70 - i * 16, i * 32, i * 32), 30 * 16, 120 * 16);
    p.setPen(QPen(QColor(200, 204, 212), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(120, 70), QPointF(120, 140));
    drawFrontPanel(p, QRectF(10, 136, 145, 92));

    p.setPen(Qt::white);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 244, 165, 34), Qt::AlignCenter, QStringLiteral("ZN7"));
    f.setPixelSize(11);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRectF(0, 276, 165, 20), Qt::AlignCenter, QStringLiteral("Transmitter calibration"));
    return img;
}

// Header picture of the calibration wizard's other pages: 78 x 53 on white.
QImage drawLittleZN7()
{
    QImage img(78, 53, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    drawFrontPanel(p, QRectF(2, 4, 74, 46));
    return img;
}

bool save(const QImage& img, const QDir& dir, const char* name)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "makepictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), img.width(), img.height());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makepictures <resources folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "makepictures: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = save(drawIcon(), dir, "icon-48.png");
    ok = save(drawIconMask(), dir, "icon-48-mask.png") && ok;
    ok = save(drawClock(), dir, "clock-48.png") && ok;
    ok = save(drawZN7(), dir, "ZN7.png") && ok;
    ok = save(drawLittleZN7(), dir, "littleZN7.png") && ok;
    return ok ? 0 : 1;
}
