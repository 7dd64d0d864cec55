/*
 * Builds a font dialog whose sample label holds the current choice: there is no separate field for
 * family, size or style, so the list handlers read the sample's font, change one part and write it
 * back through setSample. The constructor lays out the window, creates the controls and then fills
 * and selects from the output area's font, in that order, since each step needs the one before. OK
 * reads the sample again and writes it to both text areas. Every way out shown here ends in
 * closeEvent, which frees the single-instance pointer for the next Show.
 */
#include "terminal/FontPanel.h"

#include "app/MenuBar1.h"
#include "app/WindowKit.h"
#include "terminal/core/Terminal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// A QPointer, so it also turns null when the window is destroyed without a close, for instance
// along with its parent.
QPointer<FontPanel> g_open;
// Not owned: a list set here must outlive its use, and null brings back the system's fonts.
const QStringList* g_fontsForTests = nullptr;

constexpr double kDefaultSize = 13;
// The order is a code: index 1 is bold, 2 is italic, 3 is both. StyleName and StyleList_CellClick
// both depend on it.
const char* const kStyles[] = {"Regular", "Bold", "Italic", "Bold Italic"};
const char* const kSizes[] = {"8",  "9",  "10", "11", "12", "13", "14", "16", "18",
                              "20", "22", "24", "26", "28", "36", "48", "72"};

QFont systemFont(int px)
{
    QFont f = QApplication::font();
    f.setPixelSize(px > 0 ? px : 13);
    return f;
}

// The text of a size as the size list writes it: "13", "13.5".
QString sizeText(double size) { return QString::number(size, 'g', 7); }

// A size of 0 or less becomes 13 pixels. A font set in pixels reports a point size of -1, which
// TextSize turns back into 0, so "default size" survives a round trip.
void applySize(QFont& f, double size)
{
    if (size > 0)
        f.setPointSizeF(size);
    else
        f.setPixelSize(13);
}

} // namespace

FontPanel* FontPanel::existing() { return g_open.data(); }

FontPanel* FontPanel::Show(QWidget* parent, QPlainTextEdit* output, QPlainTextEdit* input)
{
    // When a window is already open, the arguments are ignored and it keeps the areas it was made
    // with.
    if (!g_open)
        g_open = new FontPanel(parent, output, input);
    g_open->show();
    g_open->raise();
    g_open->activateWindow();
    return g_open;
}

FontPanel::FontPanel(QWidget* parent, QPlainTextEdit* output, QPlainTextEdit* input)
    : QDialog(parent), m_output(output), m_input(input)
{
    setObjectName(QStringLiteral("FontPanel"));
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    Event_Open();
}

QString FontPanel::StyleName(bool bold, bool italic)
{
    // Bold and italic together give 1 + 2 = 3, "Bold Italic".
    return QString::fromLatin1(kStyles[(bold ? 1 : 0) + (italic ? 2 : 0)]);
}

double FontPanel::TextSize(const QFont& font)
{
    return font.pointSizeF() > 0 ? font.pointSizeF() : 0;
}

QStringList FontPanel::InstalledFonts()
{
    return g_fontsForTests ? *g_fontsForTests : QFontDatabase::families();
}

void FontPanel::setInstalledFontsForTests(const QStringList* fonts) { g_fontsForTests = fonts; }

void FontPanel::Layout()
{
    MenuBar1::instance().attach(this);
    // CustomizeWindowHint drops the default title bar buttons, so only the ones named here are
    // asked for and maximize is not.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    resize(kWidth, kHeight);
    setMinimumSize(64, 64);
    setWindowTitle(QStringLiteral("Font"));
    setFont(systemFont(0));
}

void FontPanel::CreateControls()
{
    auto list = [&](const char* name, int l, int w) {
        auto* b = new QListWidget(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(l, 40, w, 100);
        b->setSelectionMode(QAbstractItemView::SingleSelection);
        b->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        b->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        return b;
    };
    auto label = [&](QWidget* parent, const char* name, const QString& text, int l, int t, int w,
                     int h) {
        auto* lab = new QLabel(text, parent);
        lab->setObjectName(QString::fromLatin1(name));
        lab->setTextFormat(Qt::PlainText);
        // Positions are given in window coordinates and mapped for a nested parent. SampleField at
        // (62, 197) in a group box at (62, 178) lands at (0, 19), so the box must have its
        // geometry before the label is made.
        const QPoint at = parent == this ? QPoint(l, t) : parent->mapFrom(this, QPoint(l, t));
        lab->setGeometry(QRect(at, QSize(w, h)));
        return lab;
    };
    auto button = [&](const char* name, const char* caption, int t) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(388, t, 65, 20);
        // QDialog makes its push buttons auto-default; with this off, Return in a list does not
        // press one of them.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };

    FontList = list("FontList", 20, 182);
    GroupBox1 = new QGroupBox(QStringLiteral("Sample"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(62, 178, 350, 88);
    SampleField = label(GroupBox1, "SampleField", QStringLiteral("AaBbYyZz"), 62, 197, 350, 69);
    SampleField->setAlignment(Qt::AlignCenter);
    SampleField->setFont(systemFont(14));
    StyleList = list("StyleList", 214, 100);
    for (const char* s : kStyles)
        StyleList->addItem(QString::fromLatin1(s));
    Label1 = label(this, "Label1", QStringLiteral("Font:"), 20, 21, 47, 20);
    Label2 = label(this, "Label2", QStringLiteral("Style:"), 214, 21, 47, 20);
    SizeList = list("SizeList", 325, 47);
    for (const char* s : kSizes)
        SizeList->addItem(QString::fromLatin1(s));
    Label3 = label(this, "Label3", QStringLiteral("Size:"), 325, 21, 47, 20);
    PushButton1 = button("PushButton1", "OK", 40);
    PushButton2 = button("PushButton2", "Cancel", 74);
    PushButton3 = button("PushButton3", "Default", 108);
    setTabOrder(FontList, StyleList);
    setTabOrder(StyleList, SizeList);
    setTabOrder(SizeList, PushButton1);
    setTabOrder(PushButton1, PushButton2);
    setTabOrder(PushButton2, PushButton3);

    // itemPressed comes from the mouse, not from setCurrentRow, so selecting rows in code does not
    // run these handlers.
    connect(FontList, &QListWidget::itemPressed, this,
            [this](QListWidgetItem* i) { FontList_CellClick(FontList->row(i), 0, 0, 0); });
    connect(StyleList, &QListWidget::itemPressed, this,
            [this](QListWidgetItem* i) { StyleList_CellClick(StyleList->row(i), 0, 0, 0); });
    connect(SizeList, &QListWidget::itemPressed, this,
            [this](QListWidgetItem* i) { SizeList_CellClick(SizeList->row(i), 0, 0, 0); });
    connect(PushButton1, &QPushButton::clicked, this, &FontPanel::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &FontPanel::PushButton2_Action);
    connect(PushButton3, &QPushButton::clicked, this, &FontPanel::PushButton3_Action);
}

QString FontPanel::sampleFont() const { return SampleField->font().family(); }
double FontPanel::sampleSize() const { return TextSize(SampleField->font()); }
bool FontPanel::sampleBold() const { return SampleField->font().bold(); }
bool FontPanel::sampleItalic() const { return SampleField->font().italic(); }

void FontPanel::setSample(const QString& family, double size, bool bold, bool italic)
{
    // Starting from the present font keeps the attributes that are not set here.
    QFont f = SampleField->font();
    f.setFamily(family);
    applySize(f, size);
    f.setBold(bold);
    f.setItalic(italic);
    SampleField->setFont(f);
}

void FontPanel::selectByText(QListWidget* list, const QString& text, bool scroll)
{
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().compare(text, Qt::CaseInsensitive) != 0)
            continue;
        list->setCurrentRow(row);
        // A match at row 10 puts row 8 at the top; for rows 0 and 1 the top is held at row 0. With
        // no match, selection and scrolling stay as they were.
        if (scroll)
            list->scrollToItem(list->item(qMax(0, row - 2)), QAbstractItemView::PositionAtTop);
    }
}

void FontPanel::Event_Open()
{
    WindowKit::SetPushButtonHeights(this, 30);
    MenuBar1::detach(this);
    FontList->addItem(QStringLiteral("System"));
    for (const QString& name : InstalledFonts())
        FontList->addItem(name);

    const QFont area = m_output->font();
    setSample(area.family(), TextSize(area), area.bold(), area.italic());
    selectByText(FontList, sampleFont(), true);
    // An area in the default size reports 0, which no row of the size list shows, so the sample
    // takes 13 points and row "13" can be selected.
    if (sampleSize() == 0)
        setSample(sampleFont(), kDefaultSize, sampleBold(), sampleItalic());
    // A size outside the list, such as 13.5, selects no row, but the sample keeps it.
    selectByText(SizeList, sizeText(sampleSize()), true);
    const QString style = StyleName(sampleBold(), sampleItalic());
    for (int row = 0; row < StyleList->count(); ++row) {
        if (StyleList->item(row)->text().compare(style, Qt::CaseInsensitive) == 0) {
            StyleList->setCurrentRow(row);
            Terminal::m_termStyle = style;
        }
    }
}

bool FontPanel::FontList_CellClick(int row, int, int, int)
{
    // item() gives null for a row out of range, and the click then changes nothing.
    if (QListWidgetItem* item = FontList->item(row)) {
        Terminal::m_termFont = item->text();
        setSample(Terminal::m_termFont, sampleSize(), sampleBold(), sampleItalic());
    }
    return false;
}

bool FontPanel::StyleList_CellClick(int row, int, int, int)
{
    if (row < 0 || row > 3)
        return false;
    // Rows follow kStyles: row 3 sets both flags, row 0 clears both.
    setSample(sampleFont(), sampleSize(), row == 1 || row == 3, row == 2 || row == 3);
    return false;
}

bool FontPanel::SizeList_CellClick(int row, int, int, int)
{
    if (QListWidgetItem* item = SizeList->item(row))
        setSample(sampleFont(), item->text().toFloat(), sampleBold(), sampleItalic());
    return false;
}

void FontPanel::PushButton1_Action()
{
    for (QPlainTextEdit* area : {m_output, m_input}) {
        // Each area's own font is the base, so its other attributes remain.
        QFont f = area->font();
        f.setBold(sampleBold());
        f.setItalic(sampleItalic());
        applySize(f, sampleSize());
        f.setFamily(sampleFont());
        area->setFont(f);
    }
    // The style chosen is the one kept for the next start.
    Terminal::m_termStyle = StyleName(sampleBold(), sampleItalic());
    close();
}

void FontPanel::PushButton2_Action() { close(); }

// Escape goes through close() so that closeEvent runs and g_open is cleared.
void FontPanel::reject() { PushButton2_Action(); }

void FontPanel::closeEvent(QCloseEvent* event)
{
    // Deletion on close happens later than this event, so the pointer is cleared now; otherwise a
    // Show in between would bring back a window about to be deleted.
    if (g_open == this)
        g_open = nullptr;
    // The base handler is not called: QDialog's calls reject(), which here would call close()
    // again.
    event->accept();
}

void FontPanel::PushButton3_Action()
{
    // Only the sample and the list selections change here; the text areas wait for OK. The text
    // "13" below must match kDefaultSize.
    setSample(QStringLiteral("System"), kDefaultSize, false, false);
    selectByText(FontList, sampleFont(), true);
    selectByText(SizeList, QStringLiteral("13"), true);
    selectByText(StyleList, QStringLiteral("Regular"), true);
}
