// The help window: a drawn toolbar (Back, Next, History, Home, Print) and
// tab buttons over a left pane with the contents, index and search lists,
// a splitter, and the page view. The help engine makes a new one for every
// help request; the window reads the help folder through the help core
// (contents, index, search, history) and reports through DocurioGlobals.
#pragma once

#include "help/core/HelpContents.h"
#include "help/core/HelpHistory.h"
#include "help/core/HelpIndex.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class HelpCanvas;
class HelpPageView;
class HelpTextCache;
class QLabel;
class QLineEdit;
#include <QMenu>
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class DocurioViewer : public QWidget {
    Q_OBJECT
public:
    DocurioViewer();
    ~DocurioViewer() override;

    // Hidden cells of the list rows (column 0 is the shown text).
    static constexpr int kCell1 = Qt::UserRole + 1; // location path / search: source
    static constexpr int kCell2 = Qt::UserRole + 2; // kind / search: term
    static constexpr int kCell3 = Qt::UserRole + 3; // source
    static constexpr int kTag1 = Qt::UserRole + 4;  // a chapter's element

    // Controls, in the order they are built.
    HelpCanvas* TopNavSpacer = nullptr;
    HelpCanvas* TopNavBar = nullptr;
    HelpCanvas* BtnBack = nullptr;
    HelpCanvas* BtnNext = nullptr;
    HelpCanvas* BtnHome = nullptr;
    HelpCanvas* BtnPrint = nullptr;
    HelpCanvas* BtnHistory = nullptr;
    QStackedWidget* HelpTabs = nullptr;
    QLineEdit* SearchField = nullptr;
    QTreeWidget* HelpList = nullptr;
    QTreeWidget* SearchList = nullptr;
    QToolButton* SearchBtn = nullptr;
    QLineEdit* IndexField = nullptr;
    QTreeWidget* IndexList = nullptr;
    QLabel* VertGrabber = nullptr;
    QLabel* StatusLabel = nullptr;
    HelpPageView* HelpView = nullptr;
    HelpCanvas* BtnContents = nullptr;
    HelpCanvas* BtnIndex = nullptr;
    HelpCanvas* BtnSearch = nullptr;
    HelpCanvas* BtnSmaller = nullptr;
    HelpCanvas* BtnLarger = nullptr;
    HelpCanvas* BtnUp = nullptr;
    HelpCanvas* BtnDown = nullptr;
    HelpCanvas* BtnCollapse = nullptr;
    HelpCanvas* BtnExpand = nullptr;

    // Settings the engine copies in before CustomizeHelp.
    QPixmap* IconCategory = nullptr;
    QPixmap* IconCategoryOpen = nullptr;
    QPixmap* IconPage = nullptr;
    QString HelpFolder;
    QString FontName;
    QString HomePage;
    QString AltFont;
    QString PrintSettings;
    qint64 FontSize = 0;
    bool UseFullTextSearch = false;
    bool ShowSearchHighlights = false;
    bool ShowPrintButton = false;
    bool UseVirtualVolume = false;
    HelpTextCache* TextCache = nullptr; // the engine's, kept between windows

    // State of the window.
    bool StartError = false;
    bool IsDQLink = false;
    QColor LightShade = Qt::black;
    QColor DarkShade = Qt::black;
    HelpHistory& history() { return m_history; }
    const HelpContents::Document& tocxml() const { return m_toc; }
    const QVector<HelpIndex::Topic>& indexml() const { return m_index; }
    QMenu* DQRecentMenu() const { return m_recentMenu; }
    int splitterPosition() const { return m_split; }

    // Offered to the engine and the history menu.
    void CustomizeHelp();
    void OpenPage(const QString& page);
    void OpenSearch(const QString& term);
    void LoadHistoryTopic(const QString& title, const QString& page);

    // Page loading and history.
    void LoadHelpFile(const QString& file, bool addToHistory, bool isSearchHit,
                      const QString& term);
    void AddToHistory(const QString& file);
    void ShowDQRecentMenu();

    // Contents, index and search.
    void LoadTOC();
    void ListIndex();
    void ListTOC(const QString& page);
    int ListTOCFolder(QTreeWidgetItem* chapter);
    void SelectListTopic(const QString& page);
    void GetSelectedTopic(QTreeWidgetItem* row, int list);
    void StartSearch();
    void SearchTOC(const QString& term);
    bool SearchPage(const QString& term, const QString& source);
    QString SearchHighlight(const QString& term, const QString& page);
    void ShowCredits();

    // Tabs, drawing, fonts.
    void TabSelected(qint64 tab);
    void PaintContents(bool selected);
    void PaintIndex(bool selected);
    void PaintSearch(bool selected);
    void PaintBack();
    void PaintNext();
    void PaintHistory();
    void PaintHome();
    void PaintPrint();
    bool IsCursorGrabbing(int x, int y) const;
    static bool FontCheck(const QString& name);
    void SetFontSize(int size);
    void SetFontName(const QString& name);
    void ConfigureGraphics();

    // Handlers of the window's own events and of its controls.
    void Event_Open();
    void Event_Deactivate();
    void Event_Close();
    void Event_Resized();
    bool Event_KeyDown(const QString& key, Qt::KeyboardModifiers modifiers);
    bool Event_MouseDown(int x, int y);
    void Event_MouseDrag(int x, int y);
    void BtnBack_MouseDown();
    void BtnNext_MouseDown();
    void BtnHome_MouseDown();
    void BtnPrint_MouseDown();
    void BtnHistory_MouseDown();
    void BtnUp_MouseDown();
    void BtnDown_MouseDown();
    void BtnSmaller_MouseDown();
    void BtnLarger_MouseDown();
    void BtnCollapse_MouseDown();
    void BtnExpand_MouseDown();
    void HelpList_CellClick(QTreeWidgetItem* row);
    void HelpList_DoubleClick();
    void HelpList_ExpandRow(QTreeWidgetItem* row);
    void HelpList_CollapseRow(QTreeWidgetItem* row);
    void IndexField_TextChange();
    // Return in the index field: opens the entry the typing chose.
    void IndexField_Return();
    void IndexList_Change();
    // A click on (or Return in the list at) an index row: opens the entry
    // the typing chose, which a click does not choose again.
    void IndexList_Pick(QTreeWidgetItem* row);
    void SearchList_Change();
    void SearchBtn_Action();
    bool SearchField_KeyDown(const QString& key);
    void HelpTabs_Change();
    bool HelpView_CancelLoad(const QString& url);
    void HelpView_DocumentComplete(const QString& url);
    void HelpView_StatusChanged(const QString& status);
    void HelpView_Error(int code, const QString& message);

    // The web page the credits box offers.
    QString CreditsAddress;

protected:
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void relayout();
    void paintToolbarButton(QPainter& p, HelpCanvas* canvas, const QPixmap& face,
                            const QPixmap& plain, const QPixmap& mask, int x);
    void paintTab(QPainter& p, HelpCanvas* canvas, bool selected, const QPixmap& face,
                  const QPixmap& mask, bool leftLine);
    void paintListButton(QPainter& p, HelpCanvas* canvas, const QPixmap& face, bool leftMember);
    void hoverFrame(HelpCanvas* canvas, bool usable);
    QTreeWidgetItem* addTocRow(QTreeWidgetItem* parent, const HelpContents::Entry& e);
    void openHomeForSearch();
    void showHistoryEntry(const QString& target);
    QTreeWidget* listOfTab() const;

    HelpHistory m_history;
    HelpContents::Document m_toc;
    QVector<HelpIndex::Topic> m_index;
    QPointer<QMenu> m_recentMenu;
    QWidget* m_splitColumn = nullptr; // the splitter's column, with its own pointer
    int m_split = 230;
    int m_statusGap = 15; // the status line's distance to the right edge
    bool m_dragging = false;
    bool m_closing = false;
    // The index row the typing chose and nothing has opened yet.
    QTreeWidgetItem* m_indexTyped = nullptr;
};
