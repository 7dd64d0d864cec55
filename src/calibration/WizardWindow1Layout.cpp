// The wizard's window as it is built: nine pages in the page panel (the
// flow shows 0, 3, 4 and 8), the four buttons below, the close timer and
// the debug label. Places are window coordinates, also inside the pages.
#include "calibration/WizardWindow1.h"

#include "app/Pictures.h"
#include "app/WindowKit.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

using WindowKit::Place;

// The page owns the label through Qt's parent link, so nobody deletes it. Plain text keeps a
// character such as < from being read as markup. With px 0 and bold false the label keeps its
// inherited font.
QLabel* label(QWidget* page, const char* name, const QString& text, int left, int top, int width,
              int height, int px = 0, bool bold = false, bool multiLine = false)
{
    auto* l = Place(new QLabel(text, page), name, left, top, width, height);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(multiLine);
    if (px || bold) {
        QFont f = l->font();
        // Sizes count pixels, as the layout does: points on this desktop
        // are larger and would run the texts past their boxes.
        if (px)
            f.setPixelSize(px);
        f.setBold(bold);
        l->setFont(f);
    }
    return l;
}

// A child widget leaves its background unpainted, and the page shows through, unless auto-fill is
// on; only then does the palette's Window colour appear. Both settings are needed.
QWidget* filled(QWidget* page, const char* name, const QColor& colour, int left, int top, int width,
                int height)
{
    auto* r = Place(new QFrame(page), name, left, top, width, height);
    r->setAutoFillBackground(true);
    QPalette p = r->palette();
    p.setColor(QPalette::Window, colour);
    r->setPalette(p);
    return r;
}

QWidget* rectangle(QWidget* page, const char* name, int left, int top, int width, int height)
{
    return filled(page, name, Qt::white, left, top, width, height);
}

QWidget* line(QWidget* page, const char* name, int top, const char* colour = "#9A9A9A")
{
    return filled(page, name, QColor(QLatin1String(colour)), 0, top, 519, 1);
}

QLabel* canvas(QWidget* page, const char* name, const QPixmap& picture, int left, int top,
               int width, int height)
{
    return WindowKit::MakeCanvas(page, QString::fromLatin1(name), picture, left, top, width, height);
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top,
                    int width)
{
    auto* b = Place(new QPushButton(caption, parent), name, left, top, width, 20);
    // In a QDialog an auto-default button that gets the focus takes over Enter; with this off,
    // NextButton keeps that role as the default button.
    b->setAutoDefault(false);
    return b;
}

struct HeaderPage {
    const char* titleName;
    const char* title;
    const char* prompt;
};

} // namespace

// Every caller stores the returned pointer in a member, while the page owns the area, so the
// pointer is good only as long as the page lives.
QPlainTextEdit* WizardWindow1::createLogArea(QWidget* page, const char* name, int left, int top,
                                             int width, int height)
{
    auto* area = Place(new QPlainTextEdit(page), name, left, top, width, height);
    area->setReadOnly(true);
    // setReadOnly sets the interaction flags itself, so this must follow it: the other way round,
    // selecting by keyboard would be lost.
    area->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setTabChangesFocus(true);
    // Turns the editor's own menu off: a right click only emits customContextMenuRequested, and a
    // menu appears only where a slot handles that signal.
    area->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette p = area->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    // The selection shows only while the area has the focus.
    p.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    // These two repeat the Base and Text colours set above, which is what hides the selection; a
    // change to either of those has to be made here as well.
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    area->setPalette(p);
    return area;
}

void WizardWindow1::CreateControls()
{
    // Page panel first, then the pages' controls, the buttons, the timer
    // and the debug label last.
    Wizardpanel = Place(new QStackedWidget(this), "Wizardpanel", 0, 0, kWidth, 312);
    // addWidget appends, so a page's index equals its number, and the widget(i) calls below rely
    // on that. Inserting a page would shift the later numbers, and widget() gives null for a page
    // not added yet.
    for (int i = 0; i < 9; ++i) {
        auto* page = new QWidget(Wizardpanel);
        page->setObjectName(QStringLiteral("WizardPage%1").arg(i));
        Wizardpanel->addWidget(page);
    }
    createPage0(Wizardpanel->widget(0));
    for (int i = 1; i <= 7; ++i)
        createHeaderPage(Wizardpanel->widget(i), i);
    createPage8(Wizardpanel->widget(8));
    Wizardpanel->setCurrentIndex(0);

    // The buttons stand 12 pixels below the panel's end at 312. Back ends at 241 and Next starts
    // at 247, so a wider button needs the ones after it moved.
    BackButton = button(this, "BackButton", QStringLiteral("< Back"), 171, 324, 70);
    BackButton->setEnabled(false);
    NextButton = button(this, "NextButton", QStringLiteral("Next >"), 247, 324, 70);
    NextButton->setDefault(true);
    CancelButton = button(this, "CancelButton", QStringLiteral("Cancel"), 339, 324, 70);
    HelpButton = button(this, "HelpButton", QStringLiteral("Help"), 429, 324, 70);
    setTabOrder(BackButton, NextButton);
    setTabOrder(NextButton, CancelButton);
    setTabOrder(CancelButton, HelpButton);

    // Only set up here, not started: once started it fires a single time after 1000 ms and must be
    // started again for another shot.
    CloseTimer = new QTimer(this);
    CloseTimer->setObjectName(QStringLiteral("CloseTimer"));
    CloseTimer->setInterval(1000);
    CloseTimer->setSingleShot(true);

    debugtext = label(this, "debugtext", QStringLiteral("Debug Mode\n"), 20, 324, 123, 20);
    QPalette green = debugtext->palette();
    green.setColor(QPalette::WindowText, QColor(0x00, 0x88, 0x00));
    debugtext->setPalette(green);
    debugtext->hide();
}

// Siblings made later lie on top, so the order of these calls decides what is seen where boxes
// overlap.
void WizardWindow1::createPage0(QWidget* page)
{
    canvas(page, "Canvas1", Pictures::ZN7(), 0, 0, 165, 312);
    line(page, "Line1", 311);
    // Covers the picture's last column (164) and, as it reaches down to row 311, the line from 164
    // on, so the line shows only across the picture.
    rectangle(page, "Rectangle1", 164, 0, 355, 312);
    // Half the 6-pixel side as radius asks for a round dot, so a new size needs a new radius. Each
    // dot starts 5 or 6 pixels below the top of its text (157 against 152).
    auto bullet = [&](const char* name, int top) {
        QWidget* dot = filled(page, name, Qt::black, 176, top, 6, 6);
        dot->setStyleSheet(QStringLiteral("border-radius: 3px; background: black;"));
        return dot;
    };
    bullet("Bullet11", 157);
    StaticText4 = label(page, "StaticText4", QStringLiteral("Attaching a Dummy Load to an Antenna Connector"),
                        190, 152, 315, 20, 12);
    bullet("Bullet111", 190);
    StaticText5 = label(page, "StaticText5", QStringLiteral("Performing Calibration"), 190, 184, 194,
                        20, 12);
    StaticText1 = label(page, "StaticText1",
                        QStringLiteral("Welcome to the Transmitter Gain Calibration Procedure"), 172,
                        12, 340, 60, 20, false, true);
    StaticText2 = label(page, "StaticText2",
                        QStringLiteral("This will guide you through the Transmitter Gain Calibration "
                                       "procedure described in the ZN7 Owner's Manual. This involves:"),
                        172, 77, 327, 54, 0, false, true);
    StaticText6 = label(page, "StaticText6", QStringLiteral("To continue, click Next"), 172, 283, 167, 20);
}

// The index must be 1 to 7: entry 0 of the table has null names and texts, and 8 lies past its
// end. Every page gets the same header, then its own middle part from the switch, then the lines
// and the prompt.
void WizardWindow1::createHeaderPage(QWidget* page, int index)
{
    static const HeaderPage pages[8] = {
        {},
        {"StaticText8", "Calibrate Wattmeter first",
         "To continue Transmitter Gain Calibration, click Next"},
        {"StaticText7", "Verify Q9 Options", "To continue, click Next"},
        {"StaticText14", "Connect dummy load", "To continue, click Next"},
        {"StaticText23", "Transmitter Gain Calibration", ""},
        {"StaticText26", "50 Watt Transmitter Gain Calibration", "Click Next to continue"},
        {"StaticText34", "Connect Dummy Load to XVTR OUT Connector", "Click Next to continue"},
        {"StaticText31", "1 Milliwatt Transmitter Gain Calibration", "Click Next to continue"},
    };
    const HeaderPage& h = pages[index];
    const char* lineColour = index <= 2 ? "#909090" : "#9A9A9A";
    // The name built here lives only until the end of the statement, so the helper must not keep
    // the pointer.
    rectangle(page, QStringLiteral("Rectangle%1").arg(index).toLatin1().constData(), 0, 0, 519, 62);
    label(page, h.titleName, QString::fromLatin1(h.title), 20, 5, 356, 20, 11, true);
    canvas(page, QStringLiteral("Canvas%1").arg(index).toLatin1().constData(), Pictures::littleZN7(),
           429, 5, 78, 53);

    switch (index) {
    case 1:
        label(page, "StaticText43",
              QStringLiteral("Wattmeter calibration is optional. It adjusts the power readings "
                             "shown during TUNE to agree with an external wattmeter. If you want "
                             "it, do it before the transmitter gain calibration, as the Q9 "
                             "Owner's Manual describes."),
              20, 74, 425, 175, 0, false, true);
        break;
    case 2: {
        label(page, "StaticText9", QStringLiteral("Please verify these Q9 Options:"), 37, 74, 300, 20);
        // Each row holds a caption and the object name of its value label. The value labels start
        // empty and no member points to them, so whoever fills them has to find them by these
        // names.
        const char* rows[3][2] = {{"WJF9 Antenna Tuner:", "WJF9EnabledText"},
                                  {"GHT2 100 Watt Power Amplifier:", "GHT2EnabledText"},
                                  {"PLM6 Transverter Interface:", "PLM6EnabledText"}};
        for (int r = 0; r < 3; ++r) {
            // Rows are 26 pixels apart: 104, 130 and 156. The last ends at 176, above the advice
            // at 190; a fourth would start at 182 and run into it.
            label(page, "", QString::fromLatin1(rows[r][0]), 57, 104 + 26 * r, 220, 20);
            label(page, rows[r][1], QString(), 281, 104 + 26 * r, 120, 20, 0, true);
        }
        label(page, "StaticText41",
              QStringLiteral("If an option is wrong, correct it in the radio's CONFIG menu, switch "
                             "the radio off and on, then restart this program and this procedure."),
              37, 190, 445, 80, 0, false, true);
        break;
    }
    case 3:
        ConnectText = label(page, "ConnectText",
                            QStringLiteral("Connect a 10-watt (or greater) Dummy Load to ANT 1"), 51,
                            75, 369, 20);
        line(page, "Line5", 311);
        line(page, "Line7", 311);
        break;
    case 4:
        StaticText38 = label(page, "StaticText38", QStringLiteral("Click Calibrate to start calibration"),
                             155, 75, 280, 20);
        CalibrateButton = button(page, "CalibrateButton", QStringLiteral("Calibrate"), 37, 75, 80);
        // Ends at 277 (114 + 163), leaving 6 pixels above the prompt at 283; the areas of pages 5
        // and 7 start lower and end on the same row (134 + 143).
        CalibrateText = createLogArea(page, "CalibrateText", 37, 114, 439, 163);
        line(page, "Line10", 311);
        break;
    case 5:
        label(page, "", QStringLiteral("Click Calibrate to start 50 watt calibration"), 155, 92, 300, 20);
        Calibrate50WattText = createLogArea(page, "Calibrate50WattText", 37, 134, 439, 143);
        break;
    case 6:
        label(page, "StaticText35",
              QStringLiteral("1 milliwatt calibration is needed when the low-level RF output feeds a "
                             "transverter or other equipment. Before that calibration, connect a "
                             "50-ohm resistor or dummy load to the radio's rear-panel XVTR OUT "
                             "connector."),
              37, 87, 445, 184, 0, false, true);
        break;
    case 7:
        label(page, "", QStringLiteral("Click Calibrate to start 1 milliwatt calibration"), 155, 94, 300, 20);
        CalibrateMilliwattText = createLogArea(page, "CalibrateMilliwattText", 37, 134, 439, 143);
        break;
    default:
        break;
    }
    line(page, QStringLiteral("LineTop%1").arg(index).toLatin1().constData(), 63, lineColour);
    // Pages 3 and 4 have drawn their own bottom line in the switch.
    if (index != 3 && index != 4)
        line(page, QStringLiteral("LineBottom%1").arg(index).toLatin1().constData(), 311, lineColour);
    // On page 4 the prompt starts empty and is kept in StaticText40, so its text can be set later;
    // no member keeps the other pages' prompts.
    QLabel* prompt = label(page, index == 4 ? "StaticText40" : index == 3 ? "StaticText17" : "",
                           QString::fromLatin1(h.prompt), 37, 283, index == 4 ? 156 : 300, 20);
    if (index == 4)
        StaticText40 = prompt;
}

// The rectangle comes first here, so the picture made later covers the shared column 164, the
// reverse of page 0.
void WizardWindow1::createPage8(QWidget* page)
{
    rectangle(page, "Rectangle7", 164, 0, 355, 312);
    CalibrateSummaryText = createLogArea(page, "CalibrateSummaryText", 177, 47, 327, 217);
    label(page, "StaticText29", QStringLiteral("Calibration Summary\n"), 177, 14, 340, 31, 20, false, true);
    canvas(page, "Canvas8", Pictures::ZN7(), 0, 0, 165, 312);
    label(page, "StaticText30", QStringLiteral("Click Finish to continue "), 177, 270, 165, 20);
}
