// The help window's drawn buttons and tabs, and the fonts and pictures of
// its lists. Qt draws only inside a paint event, so each Paint… operation
// asks its canvas to repaint from scratch; the canvas's paint handler then
// draws the face for the window's state at that moment.
#include "help/DocurioViewer.h"

#include "help/HelpCanvas.h"
#include "help/core/HelpGeometry.h"
#include "help/HelpPictures.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Read from the application's palette at each call, so a changed colour scheme shows at the next
// paint.
QColor bevel(QPalette::ColorRole role) { return QApplication::palette().color(role); }
} // namespace

void DocurioViewer::paintToolbarButton(QPainter& p, HelpCanvas* canvas, const QPixmap& face,
                                       const QPixmap& plain, const QPixmap& mask, int x)
{
    // The canvas has a translucent background, so the whole of it is filled before the picture
    // goes on.
    p.fillRect(0, 0, canvas->width(), canvas->height(), bevel(QPalette::Dark));
    // The composed picture takes the plain face's size, also for the live one.
    const QPixmap composed = HelpPictures::compose(face, mask, plain.size());
    // Without a usable picture the button stays a plain filled area.
    if (!composed.isNull())
        p.drawPixmap(x, 4, composed);
}

void DocurioViewer::paintTab(QPainter& p, HelpCanvas* canvas, bool selected, const QPixmap& face,
                             const QPixmap& mask, bool leftLine)
{
    const int w = canvas->width(), h = canvas->height();
    if (selected) {
        // The window's background shows: the tab opens onto the pane.
        p.fillRect(0, 0, w, h, palette().color(QPalette::Window));
    } else {
        p.fillRect(0, 0, w, h, LightShade);
    }
    p.setPen(DarkShade);
    p.drawLine(0, 0, w, 0);
    // Pixels run from 0 to w - 1, so on a canvas 80 wide the right edge is drawn at 79; at 80 it
    // would fall outside.
    p.drawLine(w - 1, 0, w - 1, h);
    if (leftLine)
        p.drawLine(0, 0, 0, h);
    // A line closes an unselected tab off from the pane; the selected one leaves that edge open.
    if (!selected)
        p.drawLine(0, h - 1, w, h - 1);
    const QPixmap composed = HelpPictures::compose(face, mask, face.size());
    if (!composed.isNull())
        p.drawPixmap(10, 8, composed);
}

void DocurioViewer::paintListButton(QPainter& p, HelpCanvas* canvas, const QPixmap& face,
                                    bool leftMember)
{
    const int w = canvas->width(), h = canvas->height();
    const HelpGeometry::Rgb light{bevel(QPalette::Light).red(), bevel(QPalette::Light).green(),
                                  bevel(QPalette::Light).blue()};
    const HelpGeometry::Rgb fill = HelpGeometry::darker(light, 20);
    p.fillRect(0, 0, w, h, QColor(fill.r, fill.g, fill.b));
    if (!face.isNull()) {
        // At most the top-left 15 x 16 pixels of the picture show.
        QPixmap cell(15, 16);
        // A new pixmap's pixels are undefined. Filling them first lets the button's colour show
        // through the transparent parts of the picture and around a small one.
        cell.fill(QColor(fill.r, fill.g, fill.b));
        QPainter c(&cell);
        c.drawPixmap(0, 0, face);
        // Painting on the pixmap must have ended before it is drawn elsewhere.
        c.end();
        // Placed one pixel in, it covers 1 to 15 across and 1 to 16 down, clear of the top and
        // left lines.
        p.drawPixmap(1, 1, cell);
    }
    p.setPen(bevel(QPalette::Dark));
    if (leftMember)
        p.drawLine(0, 0, 0, h);
    p.drawLine(0, 0, w, 0);
    p.setPen(DarkShade);
    // The left member has no right line of its own; the other member draws both its sides in
    // DarkShade. These lines come after the top one, so they win at the corners.
    if (!leftMember) {
        p.drawLine(0, 0, 0, h);
        p.drawLine(w - 1, 0, w - 1, h);
    }
    p.drawLine(0, h - 1, w, h - 1);
}

// Besides asking for a new face, repaintNow takes away any hover frame.
void DocurioViewer::PaintBack() { BtnBack->repaintNow(); }
void DocurioViewer::PaintNext() { BtnNext->repaintNow(); }
void DocurioViewer::PaintHistory() { BtnHistory->repaintNow(); }
void DocurioViewer::PaintHome() { BtnHome->repaintNow(); }

void DocurioViewer::PaintPrint()
{
    if (ShowPrintButton)
        BtnPrint->repaintNow();
}

// The argument is ignored in these three: the face follows the window's state when the paint event
// comes. The state must therefore be changed before they are called.
void DocurioViewer::PaintContents(bool) { BtnContents->repaintNow(); }
void DocurioViewer::PaintIndex(bool) { BtnIndex->repaintNow(); }
void DocurioViewer::PaintSearch(bool) { BtnSearch->repaintNow(); }

// The whole family name must match, in any case: "arial" finds "Arial", but "Ari" does not.
bool DocurioViewer::FontCheck(const QString& name)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& f : families)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void DocurioViewer::SetFontSize(int size)
{
    const int s = HelpGeometry::fontSize(size);
    for (QWidget* w : std::initializer_list<QWidget*>{HelpList, IndexList, SearchList, StatusLabel,
                                                      IndexField, SearchField}) {
        // Changing a copy of the widget's font keeps its family and style. SetFontName keeps the
        // size in the same way, so the two may be called in either order.
        QFont f = w->font();
        f.setPointSize(s);
        w->setFont(f);
    }
}

// Tries the asked family, then AltFont, then the application's own. The check is needed because Qt
// quietly substitutes another font for a family that is not installed.
void DocurioViewer::SetFontName(const QString& name)
{
    QString family;
    if (FontCheck(name))
        family = name;
    else if (FontCheck(AltFont))
        family = AltFont;
    else
        family = QApplication::font().family(); // "System": the desktop's own font
    for (QWidget* w : std::initializer_list<QWidget*>{HelpList, SearchList, SearchField, IndexList,
                                                      IndexField, StatusLabel}) {
        QFont f = w->font();
        f.setFamily(family);
        w->setFont(f);
    }
}

void DocurioViewer::ConfigureGraphics()
{
    // Made transparent before being handed on: the label and the icons keep their own copies,
    // which a later change would not reach. For the same reason this must run before list rows
    // take their icons.
    HelpPictures::makeTransparent(_x_grabber());
    VertGrabber->setPixmap(_x_grabber());
    HelpPictures::makeTransparent(_x_navfind());
    SearchBtn->setIcon(QIcon(_x_navfind()));
    for (QPixmap* p : {IconCategory, IconCategoryOpen, IconPage})
        if (p)
            HelpPictures::makeTransparent(*p);
}
