// Draws the program's own pictures with QPainter and writes them as PNG files
// into the folder given on the command line (the repository's resources/),
// and the help window's pictures as BMP files into its help/ subfolder.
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
#include <string>
#include <vector>

namespace {

// The radio seen from the front: a rounded body, a display, a big tuning knob
// and a whip antenna, inside a 48 x 48 square.
QPainterPath radioOutline()
{
    // The body covers y 17 to 44 and the antenna y 3 to 18, so they overlap by one unit; the tip
    // overlaps the antenna in the same way. united() merges the overlaps into a single outline, so
    // the pen draws no seams inside the radio. The icon and its mask both take this path, which
    // keeps their edges in step.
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
    // The gradient runs over the body's height only. Above y = 17 a linear gradient goes on with
    // its first colour, so antenna and tip are drawn in the light grey of the body's top.
    QLinearGradient bodyFill(0, 17, 0, 44);
    bodyFill.setColorAt(0, QColor(92, 98, 110));
    bodyFill.setColorAt(1, QColor(38, 42, 50));
    // The pen width of 1.2 is repeated in drawIconMask. Half of it lies outside the path, so a
    // narrower pen there would cut into this outline and a wider one would let a white rim show.
    p.setPen(QPen(QColor(20, 22, 26), 1.2));
    p.setBrush(bodyFill);
    p.drawPath(outline);

    // Display window with a green read-out.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(24, 60, 40));
    p.drawRoundedRect(QRectF(7, 21, 20, 9), 1.5, 1.5);
    p.setBrush(QColor(120, 235, 140));
    // The blocks start at x = 9, 13.4, 17.8 and 22.2; the last ends at 25.2, inside the display's
    // right edge at 27.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(9 + i * 4.4, 23.5, 3, 4));

    // Tuning knob with its finger dimple.
    QRadialGradient knob(QPointF(36, 32), 7, QPointF(34, 30));
    // The gradient's focal point (34, 30) lies up and left of the knob's centre (36, 32), which
    // moves the highlight there and makes the flat disc look round.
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
    // The buttons start at x = 7, 14 and 21 and the last ends at 26, so the row stays under the
    // display, which spans 7 to 27.
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(7 + i * 7, 34, 5, 5), 1, 1);
    return img;
}

// Fills and strokes the icon's own path in black on white. Antialiasing leaves grey pixels along
// the edge, which stand for partial opacity, so the composed icon gets smooth borders.
QImage drawIconMask()
{
    QImage img(48, 48, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::black);
    p.drawPath(radioOutline());
    // Painting is ended before the pixels are read for the conversion to one grey byte per pixel.
    p.end();
    return img.convertToFormat(QImage::Format_Grayscale8);
}

// Unlike the radio icon, the clock carries its transparency in its own alpha channel and needs no
// mask. The image must be filled first, because a new QImage holds undefined pixels.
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
    // Radius 21 plus half of the 3 wide pen reaches 22.5 from the centre at 24, so the rim stays
    // clear of the picture's border.
    p.drawEllipse(c, 21, 21);

    p.setPen(QPen(QColor(50, 50, 60), 1.4, Qt::SolidLine, Qt::RoundCap));
    // Angles run clockwise from twelve o'clock: x takes the sine and y the negative cosine,
    // because y grows downwards. For h = 3 the angle is 90 degrees and the mark runs from (38.5,
    // 24) to (42, 24). Marks at 12, 3, 6 and 9 are 3.5 long, the others 1.5.
    for (int h = 0; h < 12; ++h) {
        const qreal a = qDegreesToRadians(h * 30.0);
        const qreal r0 = h % 3 == 0 ? 14.5 : 16.5;
        p.drawLine(c + QPointF(r0 * qSin(a), -r0 * qCos(a)),
                   c + QPointF(18 * qSin(a), -18 * qCos(a)));
    }
    // Draws one hand from the centre, with the same clockwise angles as the hour marks. It changes
    // the painter's pen, so later drawing has to set its own.
    auto hand = [&](qreal degrees, qreal length, qreal width, QColor colour) {
        const qreal a = qDegreesToRadians(degrees);
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, c + QPointF(length * qSin(a), -length * qCos(a)));
    };
    // The hands show 10:10:30. The hour hand stands at 10 * 30 + 10 * 0.5 = 305 degrees, the
    // minute hand at 10 * 6 = 60 and the second hand at 30 * 6 = 180. The order matters: the
    // second hand lies over the other two, and the hub drawn last covers the point where they
    // meet.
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
    // The panel is laid out in units of 160 x 100 and the transform fits it to the box. save() and
    // restore() bracket the work, so the caller gets its own transform, pen, brush, font and
    // render hints back.
    p.save();
    // The translation has to come before the scale; the other way round the box's offset would be
    // scaled too.
    p.translate(box.topLeft());
    // The two factors are independent, so a box far from 8:5 would distort the panel. The boxes in
    // use stay close: 145 x 92 gives 0.906 and 0.92, 74 x 46 gives 0.4625 and 0.46.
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
    // The font size is in panel units too, so the text shrinks with the transform: at a scale of
    // 0.46 these 16 units come out about 7 pixels high.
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
    // The keys start at x = 12, 29.5, 47, 64.5 and 82; the last ends at 95, just inside the
    // display's right edge at 98. The count of 5 has to match the keys array.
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
    // The gradient covers the whole image, so no separate fill is needed before painting.
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);

    // Radio waves rising from the antenna.
    p.setPen(QPen(QColor(150, 190, 240, 150), 2));
    // drawArc takes angles in sixteenths of a degree, so each arc starts at 30 degrees and spans
    // 120, which centres it over the top. The radii are 16, 32, 48 and 64 around the mast's tip at
    // (120, 70); the outermost runs past the right border at 165 and is clipped there.
    for (int i = 1; i <= 4; ++i)
        p.drawArc(QRectF(120 - i * 16, 70 - i * 16, i * 32, i * 32), 30 * 16, 120 * 16);
    p.setPen(QPen(QColor(200, 204, 212), 3, Qt::SolidLine, Qt::RoundCap));
    // The mast is drawn before the panel and reaches down to y = 140. The panel's body starts at
    // about 138, so it hides the mast's foot and no gap shows.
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
    // The 74 x 46 box leaves a white margin of 2 on the left and right, 4 above and 3 below.
    QPainter p(&img);
    drawFrontPanel(p, QRectF(2, 4, 74, 46));
    return img;
}


// ---- The help window's pictures (".bmp", in the help/ subfolder) ----
// A face is drawn opaque; where its button composes it through a mask, the
// mask is black on the shape and white around it. Pictures shown without a
// mask (the row icons, the Find icon, the splitter handle) lose their white
// at run time, so they use off-white where white is meant to show.

QImage canvas(int w, int h, QColor fill = Qt::white)
{
    // The default white matches the outside of a mask. The fill is required, since a new QImage
    // holds undefined pixels.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// Antialiasing is off on purpose: the result has pure black and pure white pixels only, so a pixel
// belongs to the shape or it does not. The 1 wide pen matches the one in faceOf, so the face's
// edge line is covered as well.
QImage maskOf(const QPainterPath& shape, int w, int h)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::black);
    p.drawPath(shape);
    return img;
}

QImage faceOf(const QPainterPath& shape, int w, int h, QColor top, QColor bottom, QColor edge)
{
    // The ground takes the gradient's bottom colour instead of white. The face is antialiased and
    // its mask is not, so some pixels inside the mask are only partly painted; they blend with
    // this colour and no white fringe appears.
    QImage img = canvas(w, h, bottom);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(edge, 1));
    p.setBrush(g);
    p.drawPath(shape);
    return img;
}

// A fat arrow pointing left (or right when mirrored) in a w x h box.
QPainterPath arrowShape(int w, int h, bool right)
{
    // The seven points run from the tip round the upper barb, the shaft and the lower barb. For 17
    // x 20 the tip is at (0.5, 10), the barbs at x = 9.35 with y = 1.5 and 18.5, and the shaft
    // fills y 6.4 to 13.6 as far as x = 16.
    QPolygonF poly;
    const qreal mid = h / 2.0;
    poly << QPointF(0.5, mid) << QPointF(w * 0.55, 1.5) << QPointF(w * 0.55, mid - h * 0.18)
         << QPointF(w - 1.0, mid - h * 0.18) << QPointF(w - 1.0, mid + h * 0.18)
         << QPointF(w * 0.55, mid + h * 0.18) << QPointF(w * 0.55, h - 1.5);
    // Mirroring replaces x by w - x. For w = 16 the tip moves from 0.5 to 15.5 and the shaft's end
    // from 15 to 1.
    if (right)
        for (QPointF& pt : poly)
            pt.setX(w - pt.x());
    QPainterPath path;
    path.addPolygon(poly);
    // addPolygon leaves the outline open; without closing it the pen would miss the edge from the
    // lower barb back to the tip.
    path.closeSubpath();
    return path;
}

// For 9 x 7 the corners are (0.5, 1), (8.5, 1) and (4.5, 6), which leaves room for the 1 wide edge
// line.
QPainterPath triangleDown(int w, int h)
{
    QPainterPath path;
    path.moveTo(0.5, 1);
    path.lineTo(w - 0.5, 1);
    path.lineTo(w / 2.0, h - 1);
    path.closeSubpath();
    return path;
}

// The coordinates are fixed for a 20 x 20 picture and do not scale. The path starts at the roof's
// peak, and closing it draws the left slope from (1, 9) back up.
QPainterPath houseShape()
{
    QPainterPath path;
    path.moveTo(10, 1);
    path.lineTo(19, 9);
    path.lineTo(16.5, 9);
    path.lineTo(16.5, 18.5);
    path.lineTo(3.5, 18.5);
    path.lineTo(3.5, 9);
    path.lineTo(1, 9);
    path.closeSubpath();
    return path;
}

QPainterPath printerShape()
{
    // Three parts overlap here: paper going in at y 1.5 to 7.5, the case at 7 to 15 and the
    // printed sheet at 13 to 19. The coordinates assume a 20 x 20 picture.
    QPainterPath path;
    path.addRect(QRectF(5, 1.5, 10, 6));
    path.addRoundedRect(QRectF(1.5, 7, 17, 8), 2, 2);
    path.addRect(QRectF(5, 13, 10, 6));
    return path.simplified();
}

const QColor kLive(40, 120, 200), kLiveDark(20, 70, 140), kDim(170, 172, 178),
    kDimDark(130, 132, 138), kEdge(30, 40, 60);

// The name is a bare pointer that is not owned here. helpPictures fills it with string literals,
// which last as long as the program; a temporary string's buffer would dangle. main adds the
// ".bmp".
struct Named {
    const char* name;
    QImage image;
};

QImage bookFace(bool open)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 40, 100), 1));
    if (!open) {
        p.setBrush(QColor(50, 90, 190));
        p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
        p.setBrush(QColor(245, 245, 240));
        p.drawRect(QRectF(11.5, 2.5, 2, 11));
        p.setPen(QPen(QColor(200, 210, 240), 1));
        p.drawLine(QPointF(5, 5), QPointF(9.5, 5));
    } else {
        p.setBrush(QColor(50, 90, 190));
        p.drawRect(QRectF(0.5, 3.5, 15, 10));
        // The pages are drawn over the blue cover and begin one unit above it, so the cover shows
        // only as a rim. Their off-white keeps them from vanishing with the white ground.
        p.setBrush(QColor(245, 245, 240));
        p.drawRect(QRectF(1.5, 2.5, 6.5, 10));
        p.drawRect(QRectF(8, 2.5, 6.5, 10));
        p.setPen(QPen(QColor(120, 130, 160), 1));
        // The steps give text lines at y = 5, 7 and 9 on both pages.
        for (int y = 5; y <= 10; y += 2) {
            p.drawLine(QPointF(3, y), QPointF(6.5, y));
            p.drawLine(QPointF(9.5, y), QPointF(13, y));
        }
    }
    return img;
}

// This repeats the cover rectangle of the closed book in bookFace; a change to one needs the same
// change in the other, or mask and picture no longer fit.
QPainterPath bookShape()
{
    QPainterPath path;
    path.addRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
    return path;
}

QImage docFace()
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    p.setPen(QPen(QColor(90, 95, 110), 1));
    p.setBrush(QColor(250, 250, 250));
    QPolygonF page;
    // The page's upper right corner is cut from (10.5, 1.5) to (13.5, 4.5), and the two lines
    // after the polygon complete the folded corner. Half coordinates put the 1 wide pen in the
    // middle of a pixel, so the lines are sharp without antialiasing.
    page << QPointF(3.5, 1.5) << QPointF(10.5, 1.5) << QPointF(13.5, 4.5) << QPointF(13.5, 14.5)
         << QPointF(3.5, 14.5);
    p.drawPolygon(page);
    p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4.5));
    p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
    p.setPen(QPen(QColor(140, 150, 180), 1));
    for (int y = 7; y <= 12; y += 2)
        p.drawLine(QPointF(5, y + 0.5), QPointF(12, y + 0.5));
    return img;
}

// The handle's centre line runs from (9.5, 9.5) to (14, 14), exactly the line that magnifierFace
// draws; the two have to move together.
QPainterPath magnifierShape()
{
    QPainterPath path;
    path.addEllipse(QRectF(1.5, 1.5, 9, 9));
    QPainterPath handle;
    handle.moveTo(9, 10);
    handle.lineTo(10, 9);
    handle.lineTo(14.5, 13.5);
    handle.lineTo(13.5, 14.5);
    handle.closeSubpath();
    return path.united(handle);
}

QImage magnifierFace(QColor background)
{
    QImage img = canvas(16, 16, background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 44, 52), 2, Qt::SolidLine, Qt::RoundCap));
    // The handle comes first so that the lens, drawn afterwards, covers its inner end.
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    p.setPen(QPen(QColor(40, 44, 52), 1.5));
    p.setBrush(QColor(190, 220, 245));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    return img;
}

QPainterPath indexShape()
{
    QPainterPath path;
    path.addRect(QRectF(1.5, 1.5, 13, 13));
    return path;
}

QImage indexFace()
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    p.setPen(QPen(QColor(90, 95, 110), 1));
    p.setBrush(QColor(250, 248, 235));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(160, 40, 40));
    p.drawText(QRectF(2, 2, 12, 7), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("A"));
    p.setPen(QColor(40, 60, 140));
    p.drawText(QRectF(2, 7, 12, 7), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Z"));
    return img;
}

// The six buttons under the lists: 15 x 16, drawn on their own background.
QImage listButton(int kind)
{
    // The kinds 0 to 5 follow the order of the name table in helpPictures. A number outside that
    // range would give the bare background.
    const QColor bg(216, 216, 216), ink(40, 44, 52);
    QImage img = canvas(15, 16, bg);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (kind) {
    case 0: // up
    case 1: { // down
        QPolygonF t;
        if (kind == 0)
            t << QPointF(7.5, 4) << QPointF(12, 10) << QPointF(3, 10);
        else
            t << QPointF(3, 6) << QPointF(12, 6) << QPointF(7.5, 12);
        p.drawPolygon(t);
        break;
    }
    case 2:
    case 3: { // smaller and larger text
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(kind == 2 ? 8 : 13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(QRectF(0, 1, 15, 15), Qt::AlignCenter, QStringLiteral("A"));
        break;
    }
    case 4:
    case 5: { // collapse and expand
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(250, 250, 250));
        p.drawRect(QRectF(2.5, 3.5, 9, 9));
        p.drawLine(QPointF(4.5, 8), QPointF(9.5, 8));
        // Both kinds share the box and the horizontal bar, which make a minus; kind 5 adds the
        // vertical bar through the same centre (7, 8) and turns it into a plus.
        if (kind == 5)
            p.drawLine(QPointF(7, 5.5), QPointF(7, 10.5));
        break;
    }
    }
    return img;
}

QImage grabberFace()
{
    QImage img = canvas(3, 24);
    // Seven grips at y = 2, 5, 8 and so on to 20, each a dark pixel with a lighter one diagonally
    // below it. The lowest pixel written is at y = 21, inside the height of 24.
    for (int y = 2; y < 22; y += 3) {
        img.setPixelColor(1, y, QColor(100, 104, 112));
        img.setPixelColor(0, y + 1, QColor(170, 174, 180));
    }
    return img;
}

std::vector<Named> helpPictures()
{
    std::vector<Named> out;
    // Face and mask of a button are built from one shared path. The sizes given here must be
    // repeated in the faceOf and maskOf calls, or the pair would differ in size.
    const QPainterPath back = arrowShape(17, 20, false), next = arrowShape(16, 20, true);
    out.push_back({"navback", faceOf(back, 17, 20, kDim, kDimDark, kDimDark)});
    out.push_back({"navbackcr", faceOf(back, 17, 20, kLive, kLiveDark, kEdge)});
    out.push_back({"navbackmask", maskOf(back, 17, 20)});
    out.push_back({"navnext", faceOf(next, 16, 20, kDim, kDimDark, kDimDark)});
    out.push_back({"navnextcr", faceOf(next, 16, 20, kLive, kLiveDark, kEdge)});
    out.push_back({"navnextmask", maskOf(next, 16, 20)});
    const QPainterPath tri = triangleDown(9, 7);
    out.push_back({"navhistory", faceOf(tri, 9, 7, kDim, kDimDark, kDimDark)});
    out.push_back({"navhistorycr", faceOf(tri, 9, 7, kLive, kLiveDark, kEdge)});
    out.push_back({"navhistorymask", maskOf(tri, 9, 7)});
    const QPainterPath house = houseShape();
    out.push_back({"navhome", faceOf(house, 20, 20, QColor(240, 200, 90), QColor(200, 130, 40), kEdge)});
    out.push_back({"navhomemask", maskOf(house, 20, 20)});
    const QPainterPath printer = printerShape();
    out.push_back({"navprint", faceOf(printer, 20, 20, QColor(230, 232, 236), QColor(150, 154, 162), kEdge)});
    out.push_back({"navprintmask", maskOf(printer, 20, 20)});
    out.push_back({"contentsmask", maskOf(bookShape(), 16, 16)});
    out.push_back({"navindex", indexFace()});
    out.push_back({"navindexmask", maskOf(indexShape(), 16, 16)});
    out.push_back({"navsearch", magnifierFace(Qt::white)});
    out.push_back({"navsearchmask", maskOf(magnifierShape(), 16, 16)});
    for (int k = 0; k < 6; ++k) {
        // The position in this table is the kind passed to listButton, so both must keep the same
        // order; k = 4, for example, pairs "navlstcoll" with the minus box.
        static const char* names[] = {"navlstup",  "navlstdown", "navtssmall",
                                      "navtslarge", "navlstcoll", "navlstexp"};
        out.push_back({names[k], listButton(k)});
    }
    out.push_back({"navfind", magnifierFace(Qt::white)});
    out.push_back({"grabber", grabberFace()});
    out.push_back({"bookblue", bookFace(false)});
    out.push_back({"bookblueopen", bookFace(true)});
    out.push_back({"docwhite", docFace()});
    return out;
}

// Reports a failure and returns false instead of ending the program, so the caller can go on with
// the remaining pictures. The format is passed explicitly and does not depend on the file name's
// ending.
bool save(const QImage& img, const QDir& dir, const char* name, const char* format = "PNG")
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!img.save(path, format)) {
        std::fprintf(stderr, "makepictures: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), img.width(), img.height());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // This has to happen before QGuiApplication is built, which is when the platform plugin is
    // chosen. With "offscreen" the tool runs on a machine without a display; a value already set
    // by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The count is checked after the application object exists, because its constructor removes
    // the options Qt itself understands from argc and argv. A usage error gives 2, a failed write
    // 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: makepictures <resources folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") creates the folder itself together with missing parents, and also succeeds when
    // it is already there.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "makepictures: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = save(drawIcon(), dir, "icon-48.png");
    // save() stands on the left of && so that it runs even after an earlier failure; with the
    // operands swapped, the first error would skip the remaining pictures.
    ok = save(drawIconMask(), dir, "icon-48-mask.png") && ok;
    ok = save(drawClock(), dir, "clock-48.png") && ok;
    ok = save(drawZN7(), dir, "ZN7.png") && ok;
    ok = save(drawLittleZN7(), dir, "littleZN7.png") && ok;
    QDir help(dir.filePath(QStringLiteral("help")));
    if (!help.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "makepictures: cannot create %s/help\n", argv[1]);
        return 1;
    }
    // The joined name is a temporary that lives until the end of the full statement, so its
    // c_str() stays valid throughout save().
    for (const Named& n : helpPictures())
        ok = save(n.image, help, (std::string(n.name) + ".bmp").c_str(), "BMP") && ok;
    return ok ? 0 : 1;
}
