// Builds the main window's frame and the controls of its six pages at their
// design places (content-area coordinates; EdgeLocks keeps them locked to the
// window's edges), its timers, shell, serial port, link and socket.
#include "mainwindow/Window1.h"

#include "app/MenuBar1.h"
#include "mainwindow/EdgeLocks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace {

using L = EdgeLocks;
// Lock sets for addControl. A control that needs another combination, such as the splitter strip
// with left, right and bottom, spells it out at its own call.
constexpr int kNoLocks = L::None;
constexpr int kLeftTop = L::Left | L::Top;
constexpr int kLeftRight = L::Left | L::Right;
constexpr int kAllEdges = L::Left | L::Top | L::Right | L::Bottom;

// The layout is fixed in pixels, so text sizes are pixel sizes too: a caption
// then fits its box whatever the screen's resolution. Size 0 is the
// desktop's default size, taken as 13 pixels, what the boxes were drawn for.
constexpr int kDefaultTextPx = 13;

// Setting a pixel size replaces the point size of the application font. fitCaptions depends on
// this, because pixelSize() gives -1 for a font sized in points and its shrinking loop would then
// stop at once. A size of 0 or less gives 13.
QFont systemFont(int px)
{
    QFont f = QApplication::font();
    f.setPixelSize(px > 0 ? px : kDefaultTextPx);
    return f;
}

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kHeadingBlue(0, 70, 215);

// Labels and check boxes draw with WindowText, entry widgets with Text, so both roles are set and
// one helper serves each kind. setColor without a colour group covers the active, inactive and
// disabled groups alike, so the palette holds no separate greyed colour for a disabled control.
void setTextColour(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

// Background and text are set as a pair. With a dark desktop theme, fixing just one of them could
// leave light text on white or black text on a dark base.
void setFieldColours(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, kWhite);
    p.setColor(QPalette::Text, kBlack);
    w->setPalette(p);
}

// The CW prosign legend: three blanks after the colon, five between pairs.
const char* const kProsignLegend =
    "CW Prosigns:   _ AA     + AR     % AS     = BT     ( KN     * SK     ! VE";

// The six tab titles must all show in the panel's 583 pixels; the desktop
// style's padding around each title is more than they leave room for.
class CompactTabStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Changes the one metric for the horizontal space around a tab's title and hands the rest to
    // the wrapped style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        // 14 is a ceiling and not a fixed value: a style that asks for 24 gets 14, one that asks
        // for 10 keeps 10.
        if (metric == PM_TabBarTabHSpace)
            return qMin(QProxyStyle::pixelMetric(metric, option, widget), 14);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Pixel width a control needs to show its caption whole; 0 when it has none.
int captionWidth(QWidget* c, const QFont& font)
{
    // Measures with the trial font passed in, not the control's own, so that fitCaptions can try
    // smaller sizes before it settles on one.
    const QFontMetrics fm(font);
    // A wrapping label counts as having no width to fit, because a long text goes on to the next
    // line instead of being cut at the right edge.
    if (auto* l = qobject_cast<QLabel*>(c))
        return l->wordWrap() || l->text().isEmpty() ? 0 : fm.horizontalAdvance(l->text());
    // This test must come before the QAbstractButton one, since a push button is also an abstract
    // button and would match there. The width is the text plus the style's margin and a frame on
    // both sides: a text of 120 with a margin of 6 and a frame of 2 needs 130.
    if (auto* b = qobject_cast<QPushButton*>(c)) {
        if (b->text().isEmpty())
            return 0;
        return fm.horizontalAdvance(b->text())
               + c->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, c)
               + 2 * c->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, c);
    }
    // The size hint takes in the indicator and the gap beside it, but it is worked out from the
    // button's own font. The trial font is therefore put on for the measurement and the old one
    // restored, so that measuring leaves the control unchanged.
    if (auto* b = qobject_cast<QAbstractButton*>(c)) { // check and radio buttons
        if (b->text().isEmpty())
            return 0;
        const QFont old = b->font();
        b->setFont(font);
        const int w = b->sizeHint().width();
        b->setFont(old);
        return w;
    }
    return 0;
}

} // namespace

// The boxes were drawn for a narrow system font; where the desktop's font
// runs wider, a caption is set a pixel or two smaller rather than clipped.
void Window1::fitCaptions()
{
    // The floor for shrinking. A caption still too wide at 10 pixels stays at 10, so a new caption
    // or a narrower box has to be checked against this size.
    constexpr int kSmallestPx = 10;
    // The search goes down through all levels and so also finds widgets that Qt makes for itself,
    // such as scroll bars and viewports. The tabIndex property, set by addControl, tells the
    // controls built here from those.
    for (QWidget* c : findChildren<QWidget*>()) {
        if (!c->property("tabIndex").isValid())
            continue;
        QFont f = c->font();
        // Compares with the control's present width, so the controls must have their places before
        // this runs. A 13 pixel caption that measures 170 in a button 160 wide is tried at 12,
        // then 11, then 10, until it fits. Controls for which captionWidth returns 0 drop out at
        // the first test. Nothing here makes a font larger again.
        while (f.pixelSize() > kSmallestPx && captionWidth(c, f) > c->width())
            f.setPixelSize(f.pixelSize() - 1);
        if (f != c->font())
            c->setFont(f);
    }
}

// Registers a finished widget under its name, place, edge locks and tab index, and returns it with
// its own type so that the caller can go on setting it up. The rectangle is in content-area
// coordinates even when the parent is a page or a group box. m_locks must exist before the first
// call.
template <class T>
T* Window1::addControl(T* w, const char* name, int left, int top, int width, int height,
                       int locks, int tabIndex)
{
    w->setObjectName(QString::fromLatin1(name));
    // Serves two readers: applyTabOrder sorts by the number, and both it and fitCaptions take the
    // property's presence as the mark of a control to handle. A widget added without addControl is
    // passed over by both.
    w->setProperty("tabIndex", tabIndex);
    m_locks->add(w, QRect(left, top, width, height), locks);
    return w;
}

// ---------------------------------------------------------------------------
// Frame

void Window1::installMenuBar()
{
    MenuBar1::instance().attach(this);
}

// The order of steps matters. The content widget comes before the EdgeLocks made for it, the locks
// before the first addControl, and the panel has to be laid out before its pages are filled. The
// closing resize adds the menu bar's size hint as it stands at that moment.
void Window1::buildFrame()
{
    setWindowTitle(QStringLiteral("Dorventa ZN7 Utility"));
    // Child widgets inherit this font unless they set their own, so a control added without a font
    // call still starts from a pixel size.
    setFont(systemFont(0));

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("Content"));
    // The design size is also the minimum, so the content can grow from its design places but is
    // not squeezed below them.
    m_content->setMinimumSize(kDesignWidth, kDesignHeight);
    m_content->setMaximumSize(32000, 32000);
    m_content->resize(kDesignWidth, kDesignHeight);
    setCentralWidget(m_content);
    m_locks = new EdgeLocks(m_content, QSize(kDesignWidth, kDesignHeight));

    TabPanel1 = new QTabWidget(m_content);
    // The tab bar's font and style decide how much room it takes, and with it where the pages
    // begin. Both are therefore set before the panel is laid out further down.
    TabPanel1->tabBar()->setFont(systemFont(12));
    // Without scroll arrows a tab that does not fit could not be reached that way, so the titles
    // have to fit the panel's width. The smaller font and CompactTabStyle see to that.
    TabPanel1->setUsesScrollButtons(false);
    auto* tabStyle = new CompactTabStyle;
    // QWidget::setStyle does not take ownership of the style, so the panel is made its parent and
    // deletes it.
    tabStyle->setParent(TabPanel1);
    TabPanel1->tabBar()->setStyle(tabStyle);
    addControl(TabPanel1, "TabPanel1", 8, 0, 583, 516, kAllEdges, 0);

    // Both lists run in the order of the page constants, because the pages are later picked as
    // pages[PortPage] and so on. Moving or adding a tab means changing the names, the titles, the
    // constants and the count of six together.
    static const char* const kPageNames[] = {"PortPage", "FirmwarePage", "ConfigurationPage",
                                             "CalibrationPage", "CommandTesterPage",
                                             "TerminalPage"};
    static const char* const kTabs[] = {"Port", "Firmware", "Configuration", "Calibration",
                                        "Command Tester/ZN7 Macros", "Terminal"};
    QWidget* pages[6];
    for (int i = 0; i < 6; ++i) {
        // Made without a parent, because addTab hands the page to the panel, which owns it from
        // then on.
        pages[i] = new QWidget;
        pages[i]->setObjectName(QString::fromLatin1(kPageNames[i]));
        TabPanel1->addTab(pages[i], QString::fromLatin1(kTabs[i]));
    }
    TabPanel1->setCurrentIndex(PortPage);

    // The pages' place inside the panel is known only once the panel has
    // laid itself out; controls are placed in window coordinates from then on.
    TabPanel1->resize(583, 516);
    // Qt holds back the resize event of a widget that is not yet visible until it is shown.
    // Sending one by hand makes the panel lay out its pages now, and sendEvent returns only after
    // it has been handled. Without it the controls would be placed against pages that have not
    // reached their position.
    QResizeEvent settle(TabPanel1->size(), QSize());
    QApplication::sendEvent(TabPanel1, &settle);

    buildPortPage(pages[PortPage]);
    buildFirmwarePage(pages[FirmwarePage]);
    buildConfigurationPages(pages[ConfigurationPage], pages[CalibrationPage]);
    buildCommandTesterPage(pages[CommandTesterPage]);
    buildTerminalPage(pages[TerminalPage]);

    // A child of the content area and not of a page, so once shown it is visible whichever tab is
    // open. The panel ends at 516, and this line runs from 519 to 537 within the 540 pixels of
    // content.
    DisplayStatus = addControl(new QLabel(QStringLiteral("Ready"), m_content), "DisplayStatus",
                               8, 519, 549, 18, L::Bottom, 1);
    DisplayStatus->setFont(systemFont(11));
    setTextColour(DisplayStatus, kBlack);
    DisplayStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DisplayStatus->hide();

    // The content area is 600 by 540; the menu bar comes on top of that.
    resize(kDesignWidth, kDesignHeight + (menuBar() ? menuBar()->sizeHint().height() : 0));
}

// ---------------------------------------------------------------------------
// Control kinds

static QLabel* makeLabel(QWidget* parent, const QString& text, int px, const QColor& colour)
{
    auto* l = new QLabel(text, parent);
    l->setFont(systemFont(px));
    setTextColour(l, colour);
    // Plain text keeps the label from reading a caption as markup, so characters such as angle
    // brackets appear as typed.
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

static QPushButton* makeButton(QWidget* parent, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setFont(systemFont(0));
    b->setAutoDefault(false);
    b->setDefault(false);
    // Overrides whatever focus policy the style gives to buttons. applyTabOrder skips widgets with
    // NoFocus, so this is what keeps the button in the chain.
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

static QCheckBox* makeCheck(QWidget* parent, const QString& caption, int px)
{
    auto* c = new QCheckBox(caption, parent);
    c->setFont(systemFont(px));
    setTextColour(c, kBlack);
    c->setChecked(false);
    return c;
}

static QLineEdit* makeField(QWidget* parent, const QString& text, int px)
{
    auto* f = new QLineEdit(text, parent);
    f->setFont(systemFont(px));
    setFieldColours(f);
    f->setFrame(true);
    f->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return f;
}

// Text areas hold plain text in coloured runs; pasted rich text arrives as
// plain text.
static QPlainTextEdit* makeArea(QWidget* parent, int px, bool wrap)
{
    auto* a = new QPlainTextEdit(parent);
    a->setFont(systemFont(px));
    setFieldColours(a);
    a->setFrameShape(QFrame::StyledPanel);
    // Wrapping and the scroll bars go together: a wrapped area has no use for a horizontal bar, an
    // unwrapped one needs it.
    a->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // The vertical bar stays on even for a short text. If it appeared only on overflow, the text
    // width would shrink at that moment and the lines already shown would wrap anew.
    a->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    a->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    return a;
}

static QGroupBox* makeGroup(QWidget* parent, const QString& caption)
{
    auto* g = new QGroupBox(caption, parent);
    // A box without a caption gets 12 pixels, one with a caption the default 13. On the Firmware
    // page the boxes are empty and a separate blue label above each serves as its title.
    g->setFont(systemFont(caption.isEmpty() ? 12 : 0));
    setTextColour(g, kBlack);
    return g;
}

// ---------------------------------------------------------------------------
// Port page

void Window1::buildPortPage(QWidget* page)
{
    // The tab indexes on this page leave out 2, 5 and 8. That does no harm, because applyTabOrder
    // compares the numbers and does not expect them to be consecutive.
    StaticText18 = addControl(makeLabel(page, QStringLiteral("Choose Serial Port connected to ZN7:"),
                                        0, kBlack),
                              "StaticText18", 89, 90, 311, 20, kNoLocks, 0);
    SerialPortMenu = addControl(new QComboBox(page), "SerialPortMenu", 89, 122, 142, 20,
                                kNoLocks, 1);
    SerialPortMenu->setFont(systemFont(0));
    PortCheck = addControl(makeCheck(page, QString(), 0), "PortCheck", 88, 170, 19, 20, kNoLocks, 3);
    PortCheck->hide();
    PortField = addControl(makeField(page, QStringLiteral("/dev/ttyUSB0"), 0), "PortField", 112,
                           169, 117, 22, kNoLocks, 4);
    PortField->hide();
    RefreshPortButton = addControl(makeButton(page, QStringLiteral("Refresh Port List")),
                                   "RefreshPortButton", 296, 123, 160, 20, kNoLocks, 6);
    TestCommunicationsButton = addControl(makeButton(page, QStringLiteral("Test Communications")),
                                          "TestCommunicationsButton", 296, 169, 160, 20,
                                          kLeftTop, 7);

    // The network adapter's controls: created hidden, and nothing shows them
    // (the network link is chosen by the saved preference alone).
    IPField = addControl(makeField(page, QString::fromLatin1(kDefaultNetworkIP), 0), "IPField",
                         109, 272, 123, 22, kLeftTop, 9);
    IPLabel = addControl(makeLabel(page, QStringLiteral("IP:"), 0, kBlack), "IPLabel", 88, 274, 23,
                         20, kLeftTop, 10);
    PortLabel = addControl(makeLabel(page, QStringLiteral("Port:"), 0, kBlack), "PortLabel", 241,
                           275, 31, 20, kLeftTop, 11);
    PortNumField = addControl(makeField(page, QString::number(kDefaultNetworkPort), 0),
                              "PortNumField", 276, 273, 66, 22, kLeftTop, 12);
    NetworkCB = addControl(makeCheck(page, QStringLiteral("Network RS232 Server"), 12), "NetworkCB",
                           89, 240, 205, 20, kNoLocks, 13);
    InvalidIPLabel = addControl(makeLabel(page, QStringLiteral("Invalid IP!"), 0, kRed),
                                "InvalidIPLabel", 109, 296, 100, 20, kLeftTop, 14);
    InvalidPortLabel = addControl(makeLabel(page, QStringLiteral("Invalid Port!"), 0, kRed),
                                  "InvalidPortLabel", 276, 296, 100, 20, kLeftTop, 15);
    // The casts give the braced list a single element type; with QLineEdit and QLabel pointers
    // mixed, the compiler could not deduce one. These four are disabled as well as hidden, while
    // the check box and the two error labels below are just hidden.
    for (QWidget* w : {static_cast<QWidget*>(IPField), static_cast<QWidget*>(IPLabel),
                       static_cast<QWidget*>(PortLabel), static_cast<QWidget*>(PortNumField)}) {
        w->setEnabled(false);
        w->hide();
    }
    NetworkCB->hide();
    InvalidIPLabel->hide();
    InvalidPortLabel->hide();
}

// ---------------------------------------------------------------------------
// Firmware page

void Window1::buildFirmwarePage(QWidget* page)
{
    auto heading = [&](const char* name, const char* text, int l, int t, int w, int tab) {
        QLabel* h = addControl(makeLabel(page, QString::fromLatin1(text), 12, kHeadingBlue), name, l,
                               t, w, 20, kNoLocks, tab);
        // Word wrap also takes the headings out of fitCaptions, since captionWidth returns 0 for a
        // wrapping label. They stay at 12 pixels.
        h->setWordWrap(true);
        return h;
    };
    // Takes the parent as an argument, unlike heading, because these labels go partly on the page
    // and partly inside a group box.
    auto label = [&](QWidget* parent, const char* name, const char* text, int l, int t, int w,
                     int tab) {
        return addControl(makeLabel(parent, QString::fromLatin1(text), 12, kBlack), name, l, t, w,
                          20, kNoLocks, tab);
    };

    StaticText1 = heading("StaticText1", "Folder Location", 37, 33, 149, 0);
    GroupBox2 = addControl(makeGroup(page, QString()), "GroupBox2", 27, 49, 546, 78, kLeftRight, 2);
    // Still in content-area coordinates although the parent is the group box. The box starts at
    // 27, 49, so 380, 61 means 353, 12 inside it.
    DefaultButton = addControl(makeButton(GroupBox2, QStringLiteral("Default")), "DefaultButton",
                               380, 61, 80, 20, kLeftTop, 1);
    BrowseButton = addControl(makeButton(GroupBox2, QStringLiteral("Browse")), "BrowseButton", 482,
                              61, 80, 20, kLeftTop, 2);
    FolderPath = addControl(makeField(GroupBox2, QString(), 0), "FolderPath", 37, 92, 525, 22,
                            kLeftRight, 3);
    FolderPath->setToolTip(QStringLiteral("Local folder for firmware files"));
    // Lies within the frame of GroupBox2 but is a child of the page. As a later sibling it is
    // stacked above the box, so the box does not cover it.
    StaticText21 = label(page, "StaticText21", "Local folder for firmware files:", 37, 69, 213, 4);

    StaticText22 = heading("StaticText22", "Check for New Files", 37, 136, 149, 5);
    CheckNewFilesGroup = addControl(makeGroup(page, QString()), "CheckNewFilesGroup", 27, 152, 546,
                                    54, kLeftRight, 6);
    GetRevButton = addControl(makeButton(CheckNewFilesGroup, QStringLiteral("Check Revisions Now")),
                              "GetRevButton", 35, 169, 192, 20, kLeftTop, 2);
    GetRevButton->setToolTip(QStringLiteral("Check versions now"));
    CopyNewFilesButton =
        addControl(makeButton(CheckNewFilesGroup, QStringLiteral("Copy New Files from Dorventa")),
                   "CopyNewFilesButton", 352, 169, 210, 20, kLeftTop, 4);

    Firmwareversionstext = heading("Firmwareversionstext", "Firmware Revisions", 37, 212, 165, 8);
    DownloadGroup = addControl(makeGroup(page, QString()), "DownloadGroup", 27, 227, 546, 80,
                               kLeftRight, 9);
    // The controls of this box form a table. The column heads are at 234, the MCU row at 254 and
    // the DSP row at 274. The installed value is at 82, the available one at 193, the check box at
    // 254 and its name at 276. To move a row, change the top of each control in it.
    DSP1installedText = label(DownloadGroup, "DSP1installedText", "??.??", 82, 274, 66, 2);
    DSP1installedText->setAlignment(Qt::AlignCenter);
    MCUinstalledText = label(DownloadGroup, "MCUinstalledText", "??.??", 82, 254, 66, 3);
    MCUinstalledText->setAlignment(Qt::AlignCenter);
    StaticText2 = label(DownloadGroup, "StaticText2", "MCU", 37, 254, 50, 9);
    StaticText20 = label(DownloadGroup, "StaticText20", "DSP", 37, 274, 50, 10);
    StaticText6 = label(DownloadGroup, "StaticText6", "Available", 188, 234, 70, 11);
    // The box has no caption of its own. The word beside it is the separate label LoadMCUText, so
    // a click on the word does not tick the box.
    MCUcheck = addControl(makeCheck(DownloadGroup, QString(), 12), "MCUcheck", 254, 254, 20, 20,
                          kNoLocks, 12);
    MCUcheck->setEnabled(false);
    MCUavailableText = label(DownloadGroup, "MCUavailableText", "missing", 193, 254, 55, 13);
    DSP1availableText = label(DownloadGroup, "DSP1availableText", "missing", 193, 274, 55, 14);
    DSP1check = addControl(makeCheck(DownloadGroup, QString(), 12), "DSP1check", 254, 274, 20, 20,
                           kNoLocks, 15);
    DSP1check->setEnabled(false);
    LoadDSP1Text = label(DownloadGroup, "LoadDSP1Text", "DSP", 276, 274, 70, 16);
    LoadMCUText = label(DownloadGroup, "LoadMCUText", "MCU", 276, 254, 70, 17);
    // Go by the captions and not the variable names here: this button is the one for all firmware,
    // while SendZN7AllButton is for all new firmware. This one starts disabled, the other enabled.
    SendZN7Button = addControl(makeButton(DownloadGroup, QStringLiteral("Send All Firmware to ZN7")),
                               "SendZN7Button", 352, 240, 210, 20, kLeftTop, 4);
    SendZN7Button->setEnabled(false);
    SendZN7AllButton =
        addControl(makeButton(DownloadGroup, QStringLiteral("Send All New Firmware to ZN7")),
                   "SendZN7AllButton", 352, 272, 210, 20, kLeftTop, 5);
    StaticText5 = label(DownloadGroup, "StaticText5", "Installed in ZN7", 74, 234, 101, 18);

    StaticText23 = heading("StaticText23", "Activity Log", 37, 310, 149, 35);
    GroupBox1 = addControl(makeGroup(page, QString()), "GroupBox1", 27, 326, 546, 183, kAllEdges,
                           36);
    // Both the frame and the log are locked to all four edges, so they grow together. The design
    // places leave the log 9 pixels from the frame's top and 8 from its bottom.
    StatusField = addControl(makeArea(GroupBox1, 12, true), "StatusField", 34, 335, 532, 166,
                             kAllEdges, 6);
    // setReadOnly sets interaction flags of its own, so it has to come before
    // setTextInteractionFlags below; in the other order keyboard selection would be lost.
    StatusField->setReadOnly(true);
    StatusField->setTabChangesFocus(false);
    StatusField->setFocusPolicy(Qt::ClickFocus); // no tab stop
    // Read-only, yet the user can still select and copy from the log.
    StatusField->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

// ---------------------------------------------------------------------------
// Configuration and Calibration pages: launch pads, disabled until a radio
// in its main firmware has been identified.

void Window1::buildConfigurationPages(QWidget* configPage, QWidget* calibrationPage)
{
    // The launch buttons share a left edge and a width, and differ in page, caption, top and tab
    // index. On the Configuration page they stand 50 pixels apart, from 69 to 269, so the next
    // free step is 319, where the status text begins.
    auto launcher = [&](QWidget* page, const char* name, const char* caption, int top, int tab) {
        QPushButton* b = addControl(makeButton(page, QString::fromLatin1(caption)), name, 64, top,
                                    230, 20, kLeftTop, tab);
        b->setEnabled(false);
        return b;
    };
    SaveConfigButton = launcher(configPage, "SaveConfigButton", "Save ZN7 Configuration...", 69, 5);
    RestoreConfigButton =
        launcher(configPage, "RestoreConfigButton", "Restore ZN7 Configuration...", 119, 6);
    EditCWMemoriesButton = launcher(configPage, "EditCWMemoriesButton", "Edit CW Memories...", 169, 7);
    EditBannerButton = launcher(configPage, "EditBannerButton", "Edit Power On Banner...", 219, 8);
    SetZN7TimeButton = launcher(configPage, "SetZN7TimeButton", "Set ZN7 Time...", 269, 9);
    // Where the person looks after a save or restore: how it ended.
    ConfigStatusText = addControl(makeLabel(configPage, QString(), 0, kBlack), "ConfigStatusText",
                                  64, 319, 460, 100, kLeftTop, 10);
    ConfigStatusText->setWordWrap(true);
    // Replaces the vertical centring from makeLabel, so a message starts at the top of its 100
    // pixel box and grows downwards as it wraps.
    ConfigStatusText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CalibrateButton =
        launcher(calibrationPage, "CalibrateButton", "Calibrate Transmitter Gain...", 69, 2);
}

// ---------------------------------------------------------------------------
// Command Tester page

void Window1::buildCommandTesterPage(QWidget* page)
{
    static const int kColumns[4] = {22, 164, 305, 446};
    static const int kRows[2][2] = {{119, 151}, {218, 250}};

    // Builds a box and its eight buttons. first is the box's first macro number counted from 0 and
    // must be a multiple of 8, because first / 8 picks the row positions from kRows. With the two
    // calls below, slots 0 to 15 of CommandMacroButton are filled.
    auto macroGroup = [&](const char* name, const char* caption, int top, int tab, int first) {
        QGroupBox* g = addControl(makeGroup(page, QString::fromLatin1(caption)), name, 15, top, 568,
                                  90, kNoLocks, tab);
        const int group = first / 8;
        // Column by column: 0, 4, 1, 5, 2, 6, 3, 7 of the group.
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 2; ++row) {
                // Numbers run along the rows although the buttons are created down the columns.
                // With first 8, row 1 and column 2 this gives 14: the button reads "Macro 15",
                // stands at 305, 250 and has tab index 6. Tab therefore moves along the rows
                // whatever the order of creation.
                const int i = first + row * 4 + column;
                QPushButton* b = makeButton(g, QStringLiteral("Macro %1").arg(i + 1));
                // All these buttons share one object name, so this property is what tells them
                // apart and leads back to the array slot.
                b->setProperty("index", i);
                CommandMacroButton[i] = addControl(b, "CommandMacroButton", kColumns[column],
                                                   kRows[group][row], 130, 20, kLeftTop, i - first);
            }
        }
        return g;
    };
    GroupBox3 = macroGroup("GroupBox3", "Macros Assignable to ZN7 Switches", 93, 4, 0);
    GroupBox4 = macroGroup("GroupBox4", "Additional Macros", 192, 5, 8);

    StaticText19 = addControl(makeLabel(page, QStringLiteral("Enter ZN7 Command. RETURN key or \";\" sends:"),
                                        0, kBlack),
                              "StaticText19", 24, 40, 447, 20, kNoLocks, 6);
    TesterTermField = addControl(makeArea(page, 0, true), "TesterTermField", 15, 294, 568, 205,
                                 kAllEdges, 7);
    TesterTermField->setReadOnly(true);
    // The Tab key moves on from this area when a click has given it the focus, where the Terminal
    // page's areas keep the key for themselves.
    TesterTermField->setTabChangesFocus(true);
    TesterTermField->setFocusPolicy(Qt::ClickFocus); // no tab stop
    TesterTermField->setTextInteractionFlags(Qt::TextSelectableByMouse
                                             | Qt::TextSelectableByKeyboard);
    TesterField = addControl(makeField(page, QString(), 0), "TesterField", 15, 64, 568, 25,
                             kLeftRight, 2);
    EditMacrosButton = addControl(makeButton(page, QStringLiteral("Edit Macros")), "EditMacrosButton",
                                  391, 37, 90, 20, kLeftTop, 0);
    ClearTextButton = addControl(makeButton(page, QStringLiteral("Clear")), "ClearTextButton", 493,
                                 37, 90, 20, kLeftTop, 1);
}

// ---------------------------------------------------------------------------
// Terminal page

void Window1::buildTerminalPage(QWidget* page)
{
    // Radio buttons with the same parent exclude one another by default, so having the page as
    // parent is what makes these three a single choice. None is checked here.
    auto radio = [&](const char* name, const char* caption, int l, int w, int tab) {
        auto* r = new QRadioButton(QString::fromLatin1(caption), page);
        r->setFont(systemFont(0));
        setTextColour(r, kBlack);
        return addControl(r, name, l, 33, w, 20, kNoLocks, tab);
    };
    CWButton = radio("CWButton", "CW", 20, 54, 1);
    RTTYButton = radio("RTTYButton", "RTTY", 90, 70, 2);
    PSKButton = radio("PSKButton", "PSK 31", 160, 75, 3);

    OutputText = addControl(makeArea(page, 0, true), "OutputText", 15, 220, 568, 186, kAllEdges, 26);
    OutputText->setReadOnly(true);
    OutputText->setTabChangesFocus(false);
    OutputText->setFocusPolicy(Qt::ClickFocus); // no tab stop
    OutputText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Locked to the bottom but not the top, so this area keeps its height when the window grows
    // and OutputText, locked to all four edges, takes up the extra.
    InputText = addControl(makeArea(page, 0, true), "InputText", 15, 428, 568, 78,
                           L::Left | L::Right | L::Bottom, 29);
    InputText->setTabChangesFocus(false);
    InputText->setEnabled(false);
    // Affects macOS alone, where it turns off the focus ring that would be drawn around the areas.
    for (QPlainTextEdit* area : {OutputText, InputText})
        area->setAttribute(Qt::WA_MacShowFocusRect, false);

    TransmitButton = addControl(makeButton(page, QStringLiteral("Transmit")), "TransmitButton", 250,
                                35, 105, 20, kLeftTop, 4);
    TransmitButton->setEnabled(false);
    CWModeText = addControl(makeLabel(page, QString::fromLatin1(kProsignLegend), 0, kBlack),
                            "CWModeText", 42, 63, 425, 20, kLeftTop, 7);
    EditMemoriesButton = addControl(makeButton(page, QStringLiteral("Edit Memories")),
                                    "EditMemoriesButton", 359, 35, 111, 20, kLeftTop, 5);
    ClearButton = addControl(makeButton(page, QStringLiteral("Clear")), "ClearButton", 474, 35, 105,
                             20, kLeftTop, 6);

    static const int kTops[4] = {94, 126, 158, 190};
    for (int i = 0; i < 16; ++i) {
        const int row = i / 4;
        const int column = i % 4;
        int left = (column == 0) ? 20 : (column == 1) ? 163 : (column == 2) ? 305 : 448;
        // The second column starts one pixel further left in the two lower rows. For i = 9 the row
        // is 2 and the column 1, so "Macro 10" stands at 162, 158 with tab index 19.
        if (column == 1 && row >= 2)
            left = 162;
        QPushButton* b = makeButton(page, QStringLiteral("Macro %1").arg(i + 1));
        b->setProperty("index", i);
        b->setEnabled(false);
        // Tab indexes 10 to 25 place the buttons after Options, which has 8, and before
        // OutputText, which has 26.
        MemButton[i] = addControl(b, "MemButton", left, kTops[row], 130, 20, kLeftTop, 10 + i);
    }

    OptionsButton = addControl(makeButton(page, QStringLiteral("Options")), "OptionsButton", 474,
                               65, 105, 20, kLeftTop, 8);
    AutoscrollCB = addControl(makeCheck(page, QStringLiteral("Autoscroll"), 0), "AutoscrollCB", 16,
                              407, 100, 20, L::Left | L::Bottom, 28);
    AutoscrollCB->setChecked(true);

    // Draws nothing and takes no focus; it only catches the mouse over the
    // strip between the two areas.
    TermSeparator = addControl(new QWidget(page), "TermSeparator", 104, 405, 479, 24,
                               L::Left | L::Right | L::Bottom, 29);
    // Leaves the strip out of the tab chain as well, so it does not matter that it shares tab
    // index 29 with InputText.
    TermSeparator->setFocusPolicy(Qt::NoFocus);
    TermSeparator->setAttribute(Qt::WA_NoSystemBackground);
    // Sends the strip's events to eventFilter first; the splitter's dragging and its cursor depend
    // on this call.
    TermSeparator->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Non-visual controls

void Window1::buildNonVisualControls()
{
    // The window is the parent and deletes the timers. A single-shot timer fires once for each
    // start() and must be started again for the next run; the repeating ones go on until they are
    // stopped.
    auto timer = [&](const char* name, int ms, bool singleShot) {
        auto* t = new QTimer(this);
        t->setObjectName(QString::fromLatin1(name));
        t->setInterval(ms);
        t->setSingleShot(singleShot);
        return t;
    };
    TerminalTimer = timer("TerminalTimer", 500, false);
    TerminalKeyboardTimer = timer("TerminalKeyboardTimer", 25, false);
    // Due every 25 ms, which is up to 40 times a second. Its timeouts are delivered by the event
    // loop, so starting it here does not run a handler in the middle of this method.
    TerminalKeyboardTimer->start(); // the only timer that runs from creation
    FTPTimer = timer("FTPTimer", 250, true);
    NewRevisionsTimer = timer("NewRevisionsTimer", 250, true);
    ZN7RevisionsTimer = timer("ZN7RevisionsTimer", 250, true);
    SendAllTimer = timer("SendAllTimer", 250, true);
    SendNewTimer = timer("SendNewTimer", 250, true);
    killTimer = timer("killTimer", 250, true);
    TerminalTBtimer = timer("TerminalTBtimer", 250, false);

    MyShell = new QProcess(this);
    MyShell->setObjectName(QStringLiteral("MyShell"));

    Serial1 = new QSerialPort(this);
    Serial1->setObjectName(QStringLiteral("Serial1"));
    // These settings can be made before the port is opened, and QSerialPort applies them on
    // opening. With 8 data bits, no parity and one stop bit, a byte takes 10 bits on the line with
    // its start bit, so 38400 baud carries at most 3840 bytes a second.
    Serial1->setBaudRate(38400);
    Serial1->setDataBits(QSerialPort::Data8);
    Serial1->setParity(QSerialPort::NoParity);
    Serial1->setStopBits(QSerialPort::OneStop);
    Serial1->setFlowControl(QSerialPort::NoFlowControl);

    NetworkSocket = new QTcpSocket(this);
    NetworkSocket->setObjectName(QStringLiteral("NetworkSocket"));

    // Takes the serial port and the socket as pointers, so both must exist by now; they remain
    // children of the window. Baud is set to 0 here separately from the 38400 already given to
    // Serial1. setInstance comes last, so the object is handed out with its fields filled in.
    DataIO1 = new DataIO(Serial1, NetworkSocket);
    DataIO1->Baud = 0;
    DataIO1->RequestToSend = false;
    DataIO::setInstance(DataIO1);
}

// ---------------------------------------------------------------------------
// Keyboard order: within each container by ascending tab index, a group
// box's own controls following the group box.

void Window1::applyTabOrder()
{
    // Adds a container's controls to the list in order, each followed at once by its own children,
    // down to any depth. It is a std::function because a plain lambda could not call itself by
    // name.
    std::function<void(QWidget*, QList<QWidget*>&)> collect = [&](QWidget* container,
                                                                   QList<QWidget*>& out) {
        QList<QWidget*> kids;
        for (QObject* o : container->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            // Only direct children marked by addControl are taken. A control inside an unmarked
            // container would therefore be missed, since the search does not go into that
            // container.
            if (w && w->property("tabIndex").isValid())
                kids.append(w);
        }
        // Indexes count within one container and start again in each group box, so the sort has to
        // be done level by level. It is stable: controls with equal numbers, such as InputText and
        // TermSeparator at 29, stay in the order of the child list.
        std::stable_sort(kids.begin(), kids.end(), [](QWidget* a, QWidget* b) {
            return a->property("tabIndex").toInt() < b->property("tabIndex").toInt();
        });
        for (QWidget* w : kids) {
            out.append(w);
            collect(w, out);
        }
    };
    // Each page gets a chain of its own, and no link is made from the last control of one page to
    // the first of the next.
    for (int i = 0; i < TabPanel1->count(); ++i) {
        QList<QWidget*> order;
        collect(TabPanel1->widget(i), order);
        QWidget* previous = nullptr;
        for (QWidget* w : order) {
            // Labels and group boxes do not take the focus. Skipping them before previous is
            // changed links the control before a box directly to the first one inside it.
            if (w->focusPolicy() == Qt::NoFocus)
                continue;
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
    }
}

// ---------------------------------------------------------------------------
// The terminal splitter

void Window1::connectLayoutHandlers()
{
    // The splitter's mouse events arrive through eventFilter().
}

// Returning true ends an event here; the rest goes on to the base class. Entering and leaving
// change the cursor but are passed on as well.
bool Window1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TermSeparator) {
        switch (event->type()) {
        case QEvent::Enter:
            TermSeparator_MouseEnter();
            break;
        case QEvent::Leave:
            TermSeparator_MouseExit();
            break;
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            // The position is relative to the strip and not to the window, and
            // TermSeparator_MouseDrag relies on that.
            const QPoint p = e->position().toPoint();
            if (TermSeparator_MouseDown(p.x(), p.y()))
                return true;
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // A press with another button is also recorded, but only a move with the left button
            // held drags the splitter. Qt keeps sending moves to the pressed widget after the
            // mouse has left it, so a quick drag is not lost.
            if (e->buttons() & Qt::LeftButton) {
                const QPoint p = e->position().toPoint();
                TermSeparator_MouseDrag(p.x(), p.y());
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // Ends the release here, because a plain QWidget would ignore it and Qt would offer it
            // to the page behind.
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Window1::TermSeparator_MouseEnter()
{
    TermSeparator->setCursor(Qt::SizeVerCursor);
}

void Window1::TermSeparator_MouseExit()
{
    // Gives up the strip's own cursor, so it shows its parent's again.
    TermSeparator->unsetCursor();
}

bool Window1::TermSeparator_MouseDown(int /*x*/, int y)
{
    // Keeps the spot at which the strip was gripped, in the strip's own coordinates. It stays the
    // same for the whole drag.
    m_Mouse_initY = y;
    return true;
}

void Window1::TermSeparator_MouseDrag(int /*x*/, int y)
{
    // The strip moves along with the mouse, so this is the distance not yet followed and not the
    // total since the press. Gripped at 10 and pulled down 5, the mouse reads 15 and d is 5; after
    // the strip has moved by 5 the same spot reads 10 again. Updating m_Mouse_initY here would
    // upset this.
    const int d = y - m_Mouse_initY;
    // Neither area may become 20 pixels tall or less; a refused step is
    // made up by a later drag event once the mouse is back in range.
    if (OutputText->height() + d <= 20 || InputText->height() - d <= 20)
        return;
    // What one area gains the other loses, so the lower edge of InputText stays put. From the
    // design heights of 186 and 78, d may be at most 57, leaving 21 below, and at least -165,
    // leaving 21 above.
    OutputText->resize(OutputText->width(), OutputText->height() + d);
    InputText->setGeometry(InputText->x(), InputText->y() + d, InputText->width(),
                           InputText->height() - d);
    // The strip and the check box shift by the same d as the top of InputText, which keeps them in
    // the gap between the areas. If the strip did not move, the next event would count the same
    // distance again.
    TermSeparator->move(TermSeparator->x(), TermSeparator->y() + d);
    AutoscrollCB->move(AutoscrollCB->x(), AutoscrollCB->y() + d);
}
