/*
 * Builds the help window and carries the user from page to page. Toolbar, history and opening
 * requests end in LoadHelpFile, which checks the file, may record it and asks the page view to
 * show it; links inside a page come back through HelpView_CancelLoad and
 * HelpView_DocumentComplete. IsDQLink tells these two origins apart, so that a page is not
 * recorded twice. The layout is worked out anew by relayout from the window's size and m_split.
 * CustomizeHelp has to run after the settings are copied in and before a page is opened, because
 * it gives the view its folder and calls LoadTOC.
 */
#include "help/DocurioViewer.h"

#include "help/DocurioGlobals.h"
#include "help/HelpCanvas.h"
#include "help/core/HelpFiles.h"
#include "help/core/HelpGeometry.h"
#include "help/core/HelpLinks.h"
#include "help/HelpPageView.h"
#include "help/HelpPictures.h"
#include "help/core/HelpText.h"
#include "help/core/SearchMark.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>

namespace {
// Where a control of a tab page stands inside the page panel, whose page
// area starts at window (-1, 44).
constexpr int kTabsLeft = -1;
constexpr int kTabsTop = 44;

// Sizes each row at the width the list gives its text (the list itself
// asks its rows for their size with no width), so that a title longer than
// the list is wide goes on over more lines.
class WrappingRows : public QStyledItemDelegate {
public:
    // The list is parent as well as measure, so the delegate is deleted with the list and m_list
    // stays valid as long as the list does.
    explicit WrappingRows(QTreeWidget* list) : QStyledItemDelegate(list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        // Counts the indentation steps left of the text; a decorated root takes one even for top
        // rows. With a viewport of 230 and an indentation of 20, a row under one chapter of the
        // decorated list has depth 2 and wraps at 230 - 40 = 190.
        int depth = m_list->rootIsDecorated() ? 1 : 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
            ++depth;
        // A rectangle with a height: the style wraps only within a valid one.
        opt.rect = QRect(0, 0, std::max(1, m_list->viewport()->width() - depth * m_list->indentation()),
                         QWIDGETSIZE_MAX);
        opt.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(opt, index);
    }

private:
    QTreeWidget* m_list;
};

QTreeWidget* makeList(QWidget* parent, const QString& name)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setColumnCount(1);
    list->setHeaderHidden(true);
    // The object name decides here: only the contents list gets expand arrows on its top rows, and
    // renaming it would take them away.
    list->setRootIsDecorated(name == QLatin1String("HelpList"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setDragEnabled(false);
    // Double clicks on the contents list go to HelpList_DoubleClick by signal, so the tree's own
    // reaction to them is switched off.
    list->setExpandsOnDoubleClick(false);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the one column as wide as the viewport, which gives the text a definite width to wrap
    // at now that sideways scrolling is off.
    list->header()->setSectionResizeMode(QHeaderView::Stretch);
    // A title wider than the list goes on below, whole, at any width.
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    // Uniform heights would give each row the height of the first, cutting off titles that need
    // more lines.
    list->setUniformRowHeights(false);
    list->setItemDelegate(new WrappingRows(list));
    return list;
}

QLineEdit* makeField(QWidget* parent, const QString& name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    QPalette pal = field->palette();
    // Text and base are set as a pair: with only one fixed, a desktop theme could supply a colour
    // for the other that makes the typing unreadable.
    pal.setColor(QPalette::Text, Qt::black);
    pal.setColor(QPalette::Base, Qt::white);
    field->setPalette(pal);
    return field;
}

// Asks the palette at each call, so painting follows a changed theme, while LightShade and
// DarkShade keep what Event_Open computed.
QColor bevel(QPalette::ColorRole role) { return QApplication::palette().color(role); }

HelpGeometry::Rgb rgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }
QColor colour(HelpGeometry::Rgb c) { return QColor(c.r, c.g, c.b); }
} // namespace

// The controls must exist before the filter is installed, because eventFilter reads HelpList for
// events from the whole application. The size is set before CreateControls, whose closing relayout
// works from it.
DocurioViewer::DocurioViewer() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("DocurioViewer"));
    // The window deletes itself once closed, so it has to be made with new, and a pointer kept
    // elsewhere goes stale at that moment.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Help"));
    resize(700, 400);
    setMinimumSize(400, 200);
    setMaximumSize(32000, 32000);
    CreateControls();
    // Keys on any of the window's controls, and presses on the contents
    // rows, come to eventFilter through this one filter. (A second filter
    // on the list itself would see each press twice: the page opened twice.)
    qApp->installEventFilter(this);
    Event_Open();
}

DocurioViewer::~DocurioViewer() = default;

// Creates the controls, then the tab order, then the handlers, and ends with relayout, which needs
// them all. The rectangles given here suit the opening size of 700 by 400; relayout replaces the
// ones that depend on the window's size or the splitter.
void DocurioViewer::CreateControls()
{
    auto canvas = [this](QWidget* parent, const char* name, const QString& tip, QRect r) {
        auto* c = new HelpCanvas(parent, QLatin1String(name), tip);
        c->setGeometry(r);
        return c;
    };
    TopNavSpacer = canvas(this, "TopNavSpacer", QString(), QRect(0, 0, 240, 4));
    // The x of 108 is kept for good: relayout reads it back from the widget and changes only the
    // width.
    TopNavBar = canvas(this, "TopNavBar", QString(), QRect(108, 4, 132, 32));
    // The toolbar buttons lie inside the strip: window coordinates less its
    // place (108, 4).
    BtnBack = canvas(TopNavBar, "BtnBack", QStringLiteral("Go Back in the History"), QRect(9, 1, 21, 27));
    BtnNext = canvas(TopNavBar, "BtnNext", QStringLiteral("Go Forward in the History"), QRect(30, 1, 21, 27));
    BtnHome = canvas(TopNavBar, "BtnHome", QStringLiteral("Go to the Home Page"), QRect(67, 1, 27, 27));
    BtnPrint = canvas(TopNavBar, "BtnPrint", QStringLiteral("Print the Selected Page"), QRect(95, 1, 27, 27));
    // Stays hidden until CustomizeHelp has seen ShowPrintButton, which is not yet set while the
    // window is being built.
    BtnPrint->setVisible(false);
    BtnPrint->setEnabled(false);
    BtnHistory = canvas(TopNavBar, "BtnHistory", QStringLiteral("History List"), QRect(51, 14, 15, 14));

    HelpTabs = new QStackedWidget(this);
    HelpTabs->setObjectName(QStringLiteral("HelpTabs"));
    // The page numbers are used throughout: 0 contents, 1 index, 2 search, in the tab painters and
    // TabSelected alike.
    for (int i = 0; i < 3; ++i)
        HelpTabs->addWidget(new QWidget(HelpTabs));
    HelpTabs->setCurrentIndex(0);
    QWidget* contentsPage = HelpTabs->widget(0);
    QWidget* indexPage = HelpTabs->widget(1);
    QWidget* searchPage = HelpTabs->widget(2);

    SearchField = makeField(searchPage, QStringLiteral("SearchField"));
    HelpList = makeList(contentsPage, QStringLiteral("HelpList"));
    SearchList = makeList(searchPage, QStringLiteral("SearchList"));
    SearchBtn = new QToolButton(searchPage);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    SearchBtn->setIcon(QIcon(_x_navfind()));
    SearchBtn->setToolTip(QStringLiteral("Find"));
    // A click on Find leaves the keyboard focus where it was, for instance in the search field.
    SearchBtn->setFocusPolicy(Qt::NoFocus);
    IndexField = makeField(indexPage, QStringLiteral("IndexField"));
    IndexList = makeList(indexPage, QStringLiteral("IndexList"));

    // The splitter column shows the resize pointer, and only it: a pointer
    // set on the window would be the lists' and buttons' pointer too. The
    // column passes presses and drags on to the window, which moves the
    // splitter.
    m_splitColumn = new QWidget(this);
    m_splitColumn->setObjectName(QStringLiteral("SplitterColumn"));
    m_splitColumn->setCursor(Qt::SizeHorCursor);
    m_splitColumn->setFocusPolicy(Qt::NoFocus);

    // Made after the column and so stacked above it. A label showing a picture ignores presses,
    // which therefore travel on to the window as the column's do.
    VertGrabber = new QLabel(this);
    VertGrabber->setObjectName(QStringLiteral("VertGrabber"));
    VertGrabber->setPixmap(_x_grabber());
    VertGrabber->setAttribute(Qt::WA_TranslucentBackground);
    VertGrabber->setFocusPolicy(Qt::NoFocus);
    VertGrabber->setCursor(Qt::SizeHorCursor);

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    // It shows addresses a page wrote: as text, never as mark-up (which
    // would be a document of its own, reading the pictures it names).
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setAutoFillBackground(true);
    QPalette pal = StatusLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(102, 102, 102));
    StatusLabel->setPalette(pal);

    HelpView = new HelpPageView(this);

    BtnContents = canvas(this, "BtnContents", QStringLiteral("Contents"), QRect(0, 4, 37, 32));
    BtnIndex = canvas(this, "BtnIndex", QStringLiteral("Index"), QRect(36, 4, 37, 32));
    BtnSearch = canvas(this, "BtnSearch", QStringLiteral("Search"), QRect(72, 4, 37, 32));
    BtnSmaller = canvas(this, "BtnSmaller", QStringLiteral("Make List Text Smaller"), QRect(53, 376, 16, 18));
    BtnLarger = canvas(this, "BtnLarger", QStringLiteral("Make List Text Bigger"), QRect(69, 376, 17, 18));
    BtnUp = canvas(this, "BtnUp", QStringLiteral("Select the Previous Topic"), QRect(10, 376, 16, 18));
    BtnDown = canvas(this, "BtnDown", QStringLiteral("Select the Next Topic"), QRect(26, 376, 17, 18));
    BtnCollapse = canvas(this, "BtnCollapse", QStringLiteral("Collapse Contents List"), QRect(96, 376, 16, 18));
    BtnExpand = canvas(this, "BtnExpand", QStringLiteral("Expand Contents List"), QRect(112, 376, 17, 18));

    for (QWidget* w : std::initializer_list<QWidget*>{HelpList, SearchList, IndexList, SearchField,
                                                      IndexField, StatusLabel}) {
        QFont f = w->font();
        f.setPointSize(11);
        w->setFont(f);
    }
    // Each call places its second widget right after its first, so the calls must follow the chain
    // from front to back.
    setTabOrder(HelpView, SearchField);
    setTabOrder(SearchField, HelpList);
    setTabOrder(HelpList, SearchList);
    setTabOrder(SearchList, IndexField);
    setTabOrder(IndexField, IndexList);

    // Events to handlers.
    TopNavSpacer->onPaint = [this](QPainter& p) { p.fillRect(TopNavSpacer->rect(), bevel(QPalette::Dark)); };
    TopNavBar->onPaint = [this](QPainter& p) {
        const int w = TopNavBar->width(), h = TopNavBar->height();
        p.fillRect(0, 0, w, h, bevel(QPalette::Dark));
        p.setPen(DarkShade);
        p.drawLine(0, 0, 0, h);
        // Row h - 1 is the last visible one: y 31 at the strip's height of 32.
        p.drawLine(0, h - 1, w, h - 1);
    };
    // The face is picked from m_history while painting, so a change in the history shows only
    // after a repaint. That is why the navigation handlers call PaintBack, PaintNext or
    // PaintHistory once they have moved.
    BtnBack->onPaint = [this](QPainter& p) {
        paintToolbarButton(p, BtnBack, m_history.isBack() ? _x_navbackcr() : _x_navback(),
                           _x_navback(), _x_navbackmask(), 2);
    };
    BtnNext->onPaint = [this](QPainter& p) {
        paintToolbarButton(p, BtnNext, m_history.isNext() ? _x_navnextcr() : _x_navnext(),
                           _x_navnext(), _x_navnextmask(), 4);
    };
    BtnHistory->onPaint = [this](QPainter& p) {
        // The same condition lets ShowDQRecentMenu open, so the button looks live exactly when a
        // press has an effect.
        const bool live = m_history.isBack() || m_history.isNext();
        paintToolbarButton(p, BtnHistory, live ? _x_navhistorycr() : _x_navhistory(),
                           _x_navhistory(), _x_navhistorymask(), 3);
    };
    BtnHome->onPaint = [this](QPainter& p) {
        paintToolbarButton(p, BtnHome, _x_navhome(), _x_navhome(), _x_navhomemask(), 4);
    };
    BtnPrint->onPaint = [this](QPainter& p) {
        if (ShowPrintButton)
            paintToolbarButton(p, BtnPrint, _x_navprint(), _x_navprint(), _x_navprintmask(), 4);
    };
    BtnBack->onMouseDown = [this] { BtnBack_MouseDown(); };
    BtnNext->onMouseDown = [this] { BtnNext_MouseDown(); };
    BtnHome->onMouseDown = [this] { BtnHome_MouseDown(); };
    BtnPrint->onMouseDown = [this] { BtnPrint_MouseDown(); };
    BtnHistory->onMouseDown = [this] { BtnHistory_MouseDown(); };
    BtnBack->onMouseEnter = [this] { hoverFrame(BtnBack, m_history.isBack()); };
    BtnNext->onMouseEnter = [this] { hoverFrame(BtnNext, m_history.isNext()); };
    BtnHistory->onMouseEnter = [this] {
        hoverFrame(BtnHistory, m_history.isBack() || m_history.isNext());
    };
    BtnHome->onMouseEnter = [this] { hoverFrame(BtnHome, true); };
    BtnPrint->onMouseEnter = [this] { hoverFrame(BtnPrint, true); };
    // Drawing the frame in the strip's own fill colour makes the hover frame disappear. No test of
    // usability is needed, as the same stroke does no harm where no frame was drawn.
    for (HelpCanvas* b : {BtnBack, BtnNext, BtnHistory, BtnHome, BtnPrint})
        b->onMouseExit = [b] { b->drawFrame(bevel(QPalette::Dark)); };

    // Connected only after the three pages are in, because adding the first page to a stacked
    // widget already emits currentChanged.
    connect(HelpTabs, &QStackedWidget::currentChanged, this, [this] { HelpTabs_Change(); });
    // Return in the search field (the field itself takes no other key).
    connect(SearchField, &QLineEdit::returnPressed, this,
            [this] { SearchField_KeyDown(QString(QChar(13))); });
    connect(HelpList, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* row) { HelpList_CollapseRow(row); });
    connect(HelpList, &QTreeWidget::itemDoubleClicked, this, [this] { HelpList_DoubleClick(); });
    connect(HelpList, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* row) { HelpList_ExpandRow(row); });
    connect(SearchList, &QTreeWidget::itemSelectionChanged, this, [this] { SearchList_Change(); });
    connect(IndexList, &QTreeWidget::itemSelectionChanged, this, [this] { IndexList_Change(); });
    connect(SearchBtn, &QToolButton::clicked, this, [this] { SearchBtn_Action(); });
    connect(IndexField, &QLineEdit::textChanged, this, [this] { IndexField_TextChange(); });
    connect(IndexField, &QLineEdit::returnPressed, this, [this] { IndexField_Return(); });
    // Depending on the platform, a click can emit both itemClicked and itemActivated, so
    // IndexList_Pick has to bear being called twice for one row.
    connect(IndexList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* row) { IndexList_Pick(row); });
    connect(IndexList, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* row) { IndexList_Pick(row); });

    // IconCategory is looked up at paint time: the engine sets it after construction, and while it
    // is null the blue book stands in.
    BtnContents->onPaint = [this](QPainter& p) {
        paintTab(p, BtnContents, HelpTabs->currentIndex() == 0,
                 IconCategory ? *IconCategory : _x_bookblue(), _x_contentsmask(), false);
    };
    BtnIndex->onPaint = [this](QPainter& p) {
        paintTab(p, BtnIndex, HelpTabs->currentIndex() == 1, _x_navindex(), _x_navindexmask(), true);
    };
    BtnSearch->onPaint = [this](QPainter& p) {
        paintTab(p, BtnSearch, HelpTabs->currentIndex() == 2, _x_navsearch(), _x_navsearchmask(), true);
    };
    BtnContents->onMouseDown = [this] { TabSelected(0); };
    BtnIndex->onMouseDown = [this] { TabSelected(1); };
    BtnSearch->onMouseDown = [this] { TabSelected(2); };

    HelpView->onCancelLoad = [this](const QString& url) { return HelpView_CancelLoad(url); };
    HelpView->onDocumentComplete = [this](const QString& url) { HelpView_DocumentComplete(url); };
    HelpView->onStatusChanged = [this](const QString& s) { HelpView_StatusChanged(s); };
    HelpView->onError = [this](int code, const QString& m) { HelpView_Error(code, m); };

    // The list buttons come in pairs, with left marking the first of each. The face is kept as a
    // function and called at each paint, not as a picture fetched once.
    const struct {
        HelpCanvas* button;
        QPixmap& (*face)();
        bool left;
        void (DocurioViewer::*press)();
    } tools[] = {
        {BtnUp, &_x_navlstup, true, &DocurioViewer::BtnUp_MouseDown},
        {BtnDown, &_x_navlstdown, false, &DocurioViewer::BtnDown_MouseDown},
        {BtnSmaller, &_x_navtssmall, true, &DocurioViewer::BtnSmaller_MouseDown},
        {BtnLarger, &_x_navtslarge, false, &DocurioViewer::BtnLarger_MouseDown},
        {BtnCollapse, &_x_navlstcoll, true, &DocurioViewer::BtnCollapse_MouseDown},
        {BtnExpand, &_x_navlstexp, false, &DocurioViewer::BtnExpand_MouseDown},
    };
    for (const auto& t : tools) {
        // The table entry is captured by copy, since the table is gone when CreateControls returns
        // and the handlers live on in the canvases.
        t.button->onPaint = [this, t](QPainter& p) { paintListButton(p, t.button, t.face(), t.left); };
        t.button->onMouseDown = [this, t] { (this->*t.press)(); };
    }
    relayout();
}

// ---- Lifecycle ----

void DocurioViewer::Event_Open()
{
    // Runs from the constructor, before the engine copies its settings in. Calling it again later
    // would empty the history and clear UseVirtualVolume.
    m_history = HelpHistory();
    IsDQLink = false;
    UseVirtualVolume = false;
    LightShade = colour(HelpGeometry::lightShade(rgb(bevel(QPalette::Light))));
    DarkShade = colour(HelpGeometry::darkShade(rgb(bevel(QPalette::Dark))));
}

void DocurioViewer::Event_Deactivate()
{
    // geometry() leaves out the window's frame, so the four stored values describe the inner area.
    const QRect g = geometry();
    DocurioGlobals::DQWinLeft = g.x();
    DocurioGlobals::DQWinTop = g.y();
    DocurioGlobals::DQWinWidth = g.width();
    DocurioGlobals::DQWinHeight = g.height();
}

void DocurioViewer::Event_Close()
{
    // The window may be closed while still active, with no deactivation to have stored its latest
    // place, so it is stored here before the host hook is told.
    Event_Deactivate();
    DocurioGlobals::DQClosed();
}

void DocurioViewer::Event_Resized() { relayout(); }

// Ctrl+W closes the window. The object outlives this call because Qt puts off the deletion of
// WA_DeleteOnClose until control is back in the event loop. False is returned in either case, and
// eventFilter passes the key on to its widget.
bool DocurioViewer::Event_KeyDown(const QString& key, Qt::KeyboardModifiers modifiers)
{
    if (key.compare(QLatin1String("w"), Qt::CaseInsensitive) == 0
        && (modifiers & Qt::ControlModifier))
        close();
    return false;
}

void DocurioViewer::resizeEvent(QResizeEvent*) { Event_Resized(); }

void DocurioViewer::changeEvent(QEvent* e)
{
    // ActivationChange comes on gaining activation as well as on losing it; only the loss stores
    // the window's place.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        Event_Deactivate();
    QWidget::changeEvent(e);
}

void DocurioViewer::closeEvent(QCloseEvent* e)
{
    // Close events can repeat before the deferred deletion happens; the flag lets the place be
    // stored and DQClosed be called only once.
    if (!m_closing) {
        m_closing = true;
        Event_Close();
    }
    e->accept();
}

// Being installed on the application, this sees the events of other windows too, hence the
// comparison with this window. It only watches: each path returns false, so the event still
// reaches its target.
bool DocurioViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Qt offers an unhandled key to the parents too; act on the first
        // delivery only (the focus widget's, or the window's own).
        QWidget* focus = QApplication::focusWidget();
        if (widget && widget->window() == this && (focus ? widget == focus : widget == this)) {
            auto* key = static_cast<QKeyEvent*>(event);
            QString text = key->text();
            // With Ctrl held, text() gives a control character instead of the letter, so letters
            // are rebuilt from the key code. For Ctrl+W the code lies 22 after Key_A, and 'a' + 22
            // is 'w', which Event_KeyDown compares with.
            if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
                text = QString(QChar('a' + (key->key() - Qt::Key_A)));
            Event_KeyDown(text, key->modifiers());
        }
        return false;
    }
    // A list's presses are delivered to its viewport, whose coordinates are also the ones itemAt
    // expects. A press below the last row finds no row and is left alone.
    if (watched == HelpList->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The click is seen before the list moves its selection.
        auto* me = static_cast<QMouseEvent*>(event);
        if (QTreeWidgetItem* row = HelpList->itemAt(me->position().toPoint()))
            HelpList_CellClick(row);
        return false;
    }
    return false;
}

// ---- Splitter ----

void DocurioViewer::relayout()
{
    // The vertical measures are those of a window 400 high, and dh is the difference from it. At a
    // height of 600, dh is 200: the page view becomes 570 high and the status line moves from 375
    // to 575.
    const int w = width(), h = height(), dh = h - 400;
    const HelpGeometry::Split s = HelpGeometry::split(m_split, w, TopNavBar->x());
    TopNavSpacer->setGeometry(0, 0, s.spacerWidth, 4);
    TopNavBar->setGeometry(TopNavBar->x(), 4, std::max(0, s.navBarWidth), 32);
    // Controls on the tab pages are given in window coordinates less the panel's origin. The
    // search list, at window (-1, 72), lands at (0, 28) in its page, leaving the rows above it to
    // the field.
    HelpTabs->setGeometry(kTabsLeft, kTabsTop, s.tabsWidth, std::max(0, 331 + dh));
    HelpList->setGeometry(-1 - kTabsLeft, 44 - kTabsTop, s.listWidth, std::max(0, 326 + dh));
    SearchField->setGeometry(5 - kTabsLeft, 44 - kTabsTop, std::max(0, s.searchFieldWidth), 22);
    SearchBtn->setGeometry(s.searchButtonLeft - kTabsLeft, 44 - kTabsTop, 30, 22);
    SearchList->setGeometry(-1 - kTabsLeft, 72 - kTabsTop, s.listWidth, std::max(0, 298 + dh));
    IndexField->setGeometry(5 - kTabsLeft, 44 - kTabsTop, std::max(0, s.indexFieldWidth), 22);
    IndexList->setGeometry(-1 - kTabsLeft, 72 - kTabsTop, s.listWidth, std::max(0, 298 + dh));
    VertGrabber->setGeometry(s.grabberLeft, HelpGeometry::grabberTop(h), 3, 24);
    const HelpGeometry::Rect column = HelpGeometry::grabColumn(s.listWidth, kTabsTop, s.viewLeft, h);
    m_splitColumn->setGeometry(column.x, column.y, column.w, column.h);
    StatusLabel->setGeometry(s.statusLeft, 375 + dh, std::max(0, w - s.statusLeft - m_statusGap), 20);
    HelpView->setGeometry(s.viewLeft, 0, s.viewWidth, std::max(0, 370 + dh));
    // The rows' heights follow the lists' new width.
    for (QTreeWidget* list : {HelpList, SearchList, IndexList})
        list->doItemsLayout();
    // Only y follows the window's height; each button keeps the x from CreateControls.
    for (HelpCanvas* b : {BtnSmaller, BtnLarger, BtnUp, BtnDown, BtnCollapse, BtnExpand})
        b->move(b->x(), 376 + dh);
}

bool DocurioViewer::IsCursorGrabbing(int x, int y) const
{
    // The contents list's geometry in window coordinates.
    return HelpGeometry::isCursorGrabbing(x, y, HelpList->width(), kTabsTop, HelpView->x(), height());
}

bool DocurioViewer::Event_MouseDown(int x, int y)
{
    // Each press decides afresh, so one outside the splitter column also ends a drag that was
    // still marked as running.
    m_dragging = IsCursorGrabbing(x, y);
    return m_dragging;
}

void DocurioViewer::Event_MouseDrag(int x, int)
{
    // The boundary is the only thing a drag changes besides the status gap; relayout derives the
    // widths from it, so later resizing keeps the user's choice.
    m_split = HelpGeometry::boundary(x, width());
    m_statusGap = 16;
    relayout();
}

void DocurioViewer::mousePressEvent(QMouseEvent* e)
{
    // Presses arrive here when the child under the pointer passed them on, as the splitter column
    // does, and Qt has by then translated them to window coordinates.
    const QPoint p = e->position().toPoint();
    Event_MouseDown(p.x(), p.y());
}

void DocurioViewer::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    // No release handler exists, so the drag ends at the first move without the left button, or at
    // the next press.
    if (m_dragging && (e->buttons() & Qt::LeftButton))
        Event_MouseDrag(p.x(), p.y());
    else
        m_dragging = false;
}

// ---- Toolbar ----

void DocurioViewer::hoverFrame(HelpCanvas* canvas, bool usable)
{
    // The frame appears only on a button whose press would do something; onMouseExit takes it away
    // again.
    if (usable)
        canvas->drawFrame(LightShade);
}

// Shared end of Back and Next. The step in the history is already taken when this runs, so a
// missing file leaves the old page in view.
void DocurioViewer::showHistoryEntry(const QString& target)
{
    // An entry whose file has gone is walked to all the same, silently.
    if (target.isEmpty() || !QFileInfo::exists(target))
        return;
    ListTOC(target);
    // The first false keeps this from being recorded: a walk through the history must not add to
    // it.
    LoadHelpFile(target, false, false, QString());
}

void DocurioViewer::BtnBack_MouseDown()
{
    if (!m_history.isBack())
        return;
    // Moves the position and yields its entry. Both arrows are repainted afterwards, since one
    // step back can use up Back and make Next available.
    const QString target = m_history.back();
    PaintNext();
    PaintBack();
    showHistoryEntry(target);
}

void DocurioViewer::BtnNext_MouseDown()
{
    if (!m_history.isNext())
        return;
    const QString target = m_history.next();
    PaintBack();
    PaintNext();
    showHistoryEntry(target);
}

void DocurioViewer::BtnHome_MouseDown()
{
    if (HomePage.isEmpty())
        return;
    ListTOC(HomePage);
    // Unlike Back and Next, going home counts as a new visit and is recorded.
    LoadHelpFile(HomePage, true, false, QString());
}

void DocurioViewer::BtnPrint_MouseDown()
{
    if (ShowPrintButton)
        DocurioGlobals::DQPrint();
}

void DocurioViewer::BtnHistory_MouseDown() { ShowDQRecentMenu(); }

// ---- Pages and history ----

void DocurioViewer::OpenPage(const QString& page)
{
    // The contents tab comes to the front first. An empty page means the home page, and without
    // one of those only the contents are listed and no page is loaded.
    TabSelected(0);
    const QString p = !page.isEmpty() ? page : HomePage;
    if (p.isEmpty()) {
        ListTOC(HelpFolder);
        return;
    }
    // Recorded here, with false passed below, because LoadHelpFile's own recording would add the
    // page a second time and also call setBack.
    AddToHistory(p);
    ListTOC(p);
    LoadHelpFile(p, false, false, QString());
}

// Refuses what cannot be shown before it touches the history, so a refused file leaves no entry.
// Then it picks one of three ways to show the file: as a picture, as a page with the search term
// marked, or as it is.
void DocurioViewer::LoadHelpFile(const QString& file, bool addToHistory, bool isSearchHit,
                                 const QString& term)
{
    // Only regular files of the help folder are ever shown. A page that is
    // not there is passed over; one that is there but cannot be shown (a
    // FIFO, a link out of the folder) is reported, not left as a blank page.
    if (file.isEmpty() || !HelpView->canShow(file))
        return;
    // The kind is judged by the file's name alone; the content is not opened for it.
    const HelpText::FileKind kind = HelpText::kindOf(QFileInfo(file).fileName());
    if (kind == HelpText::FileKind::None || kind == HelpText::FileKind::Movie
        || kind == HelpText::FileKind::Sound)
        return; // the page view can neither show nor play these
    // Pictures are shown but not recorded; only texts and pages can be returned to with Back.
    if (addToHistory && (kind == HelpText::FileKind::Text || kind == HelpText::FileKind::Page)) {
        AddToHistory(file);
        m_history.setBack();
        PaintBack();
        PaintHistory();
    }
    // Has to be set before the view is asked, so that HelpView_DocumentComplete takes the coming
    // page for the window's own and does not record it again.
    IsDQLink = true;
    bool shown = false;
    if (kind == HelpText::FileKind::Picture) {
        shown = HelpView->showPicture(file);
    } else if (kind == HelpText::FileKind::Page && isSearchHit && UseFullTextSearch
               && ShowSearchHighlights) {
        const QString html = SearchHighlight(term, file);
        // An empty result means that no marked copy could be made, and the page is then loaded
        // unmarked instead of not at all.
        shown = html.isEmpty() ? HelpView->loadFile(file) : HelpView->showHtml(file, html);
    } else {
        shown = HelpView->loadFile(file);
    }
    // With nothing shown, a flag left standing would make the next page reached by a link count as
    // the window's own and miss the history.
    if (!shown)
        IsDQLink = false;
}

QString DocurioViewer::SearchHighlight(const QString& term, const QString& page)
{
    // A page outside the help folder, like one that fails the bounded read, gives an empty string,
    // which LoadHelpFile takes as the sign to load the file plainly. The bytes are read as UTF-8.
    if (!HelpFiles::isHelpFile(HelpFolder, page))
        return QString();
    const HelpFiles::ReadResult r = HelpFiles::readBounded(page, HelpFiles::kMaxPageBytes);
    return r.ok() ? SearchMark::mark(QString::fromUtf8(r.data), term) : QString();
}

void DocurioViewer::AddToHistory(const QString& file)
{
    // An empty name or a vanished file is passed over silently, whereas contents that are not
    // loaded bring up an error box. CustomizeHelp therefore has to come before the first page.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    if (!m_toc.isLoaded()) {
        DocurioGlobals::DQError(HelpContents::locatedMessage());
        return;
    }
    bool found = false;
    // The contents know pages by their path relative to the help folder. A page they do not list
    // goes into the history under its bare file name, such as "intro.htm".
    const QString name = m_toc.title(HelpFiles::relativeSource(HelpFolder, file), &found);
    m_history.add(file, found ? name : QFileInfo(file).fileName());
}

void DocurioViewer::ShowDQRecentMenu()
{
    if (!m_history.isBack() && !m_history.isNext())
        return;
    // The previous menu is removed only when the next one is built. The pointer is a QPointer, so
    // it is null, and harmless to delete, on first use or if the menu has gone already.
    delete m_recentMenu;
    m_recentMenu = new QMenu(this);
    m_recentMenu->setObjectName(QStringLiteral("DQRecentMenu"));
    for (const HelpHistory::MenuEntry& e : m_history.menu()) {
        QAction* a = m_recentMenu->addAction(e.title);
        a->setCheckable(true);
        a->setChecked(e.checked);
        // Title and file are copied because the list of entries is gone by the time a row is
        // chosen. The file is tested again then, as it may vanish while the menu is open.
        connect(a, &QAction::triggered, this, [this, title = e.title, file = e.file] {
            if (QFileInfo(file).isFile())
                LoadHistoryTopic(title, file);
        });
    }
    // popup() returns at once, so the menu has to outlive this method, which is why it is held in
    // a member.
    m_recentMenu->popup(QCursor::pos());
}

void DocurioViewer::LoadHistoryTopic(const QString&, const QString& page)
{
    if (page.isEmpty())
        return;
    ListTOC(page);
    // Choosing from the menu is recorded as a new visit; it does not move the position as Back and
    // Next do.
    LoadHelpFile(page, true, false, QString());
}

// ---- Page view ----

bool DocurioViewer::HelpView_CancelLoad(const QString& url)
{
    // True tells the view to give up the load. That also holds for an outside address OpenAddress
    // refused, so such a link never opens inside the help window.
    switch (HelpLinks::classifyUrl(url)) {
    case HelpLinks::UrlKind::Outside:
        // Only a web or mail address reaches the desktop; a local file or a
        // program's scheme that merely mentions one is dropped.
        DocurioGlobals::OpenAddress(url);
        return true;
    case HelpLinks::UrlKind::Script:
        DocurioGlobals::RunScript(HelpLinks::scriptText(url));
        return true;
    case HelpLinks::UrlKind::Other:
        break;
    }
    return false;
}

void DocurioViewer::HelpView_DocumentComplete(const QString& url)
{
    // The window's own loads were dealt with by whoever started them, so the flag is used up and
    // nothing is recorded. Only pages reached by a link go on from here.
    if (IsDQLink) {
        IsDQLink = false;
        return;
    }
    // A page reached through a link inside a page: the URL is decoded into
    // the path it names.
    const QUrl u(url);
    const QString path = u.isLocalFile() ? u.toLocalFile() : QString();
    const QString name = QFileInfo(path).fileName();
    // Matching ".htm" anywhere in the name takes in ".html" too, in upper or lower case.
    if (!path.isEmpty() && HelpFiles::isHelpFile(HelpFolder, path)
        && (name.contains(QLatin1String(".htm"), Qt::CaseInsensitive)
            || name.contains(QLatin1String(".txt"), Qt::CaseInsensitive))) {
        // The page is already on view, so only the history, the arrows and the contents list catch
        // up; LoadHelpFile would load it once more.
        AddToHistory(path);
        m_history.setBack();
        PaintBack();
        PaintHistory();
        ListTOC(path);
    }
    IsDQLink = false;
}

void DocurioViewer::HelpView_StatusChanged(const QString& status)
{
    StatusLabel->setText(HelpLinks::statusText(status));
}

void DocurioViewer::HelpView_Error(int code, const QString& message)
{
    DocurioGlobals::DQViewerError(code, message, this);
}

// ---- Set-up ----

void DocurioViewer::CustomizeHelp()
{
    // Failure is told to the caller through StartError alone. After either early return the
    // contents have not been loaded.
    StartError = false;
    if (!DocurioGlobals::DQViewerStatus(HelpView != nullptr)) {
        DocurioGlobals::DQError(QStringLiteral(
            "The GtkHTML library required by the HTML Help Viewer is not installed."));
        StartError = true;
        return;
    }
    if (HelpFolder.isEmpty() || !QFileInfo(HelpFolder).isDir()) {
        DocurioGlobals::DQError(QStringLiteral("The \"") + QFileInfo(HelpFolder).fileName()
                                + QStringLiteral("\" folder is missing! This folder must remain "
                                                 "in the same directory as the application."));
        StartError = true;
        return;
    }
    // Must precede any page, since LoadHelpFile asks the view whether a file may be shown.
    HelpView->setHelpFolder(HelpFolder);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = geometry();
        // Centres within the area the desktop leaves free: 700 by 400 on a free area of 1920 by
        // 1040 at the origin comes to (610, 320). With no primary screen the window stays where it
        // is.
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    SetFontName(FontName);
    SetFontSize(int(FontSize));
    ConfigureGraphics();
    // Undoes or confirms the hiding done in CreateControls; the button's painter and press handler
    // test the same setting.
    if (ShowPrintButton) {
        BtnPrint->setVisible(true);
        BtnPrint->setEnabled(true);
    } else {
        BtnPrint->setEnabled(false);
        BtnPrint->setVisible(false);
    }
    LoadTOC();
    ListIndex();
}
