// The help window's left pane: the contents list built a level at a time,
// the index with its type-ahead, the search, and opening a picked entry.
#include "help/DocurioViewer.h"

#include "app/Prompter.h"
#include "help/DocurioGlobals.h"
#include "help/HelpCanvas.h"
#include "help/HelpPageView.h"
#include "help/core/HelpFiles.h"
#include "help/core/HelpGeometry.h"
#include "help/core/HelpLinks.h"
#include "help/core/HelpSearch.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>

namespace {
// The row's own data sits in custom roles on column 0. A role that was never set reads as an empty
// string, so callers can compare a row's kind without checking that it has one.
QString cell(const QTreeWidgetItem* row, int role) { return row->data(0, role).toString(); }

// A picture that is not set gives an empty icon, so rows can be built without one. The icon takes
// its own copy: changing the picture later does not reach rows already made.
QIcon icon(const QPixmap* picture) { return picture ? QIcon(*picture) : QIcon(); }
} // namespace

// ---- Contents ----

void DocurioViewer::LoadTOC()
{
    QString message;
    if (!m_toc.load(HelpFolder, &message)) {
        DocurioGlobals::DQError(message);
        StartError = true;
    }
}

void DocurioViewer::ListIndex()
{
    // Dropped before the rows go: clear() deletes them, and a pointer kept to one would dangle.
    m_indexTyped = nullptr;
    IndexList->clear();
    QString message;
    // The old rows are gone by now, so a failed load leaves the list empty and the error noted in
    // StartError.
    if (!HelpIndex::load(HelpFolder, &m_index, &message)) {
        DocurioGlobals::DQError(message);
        StartError = true;
        return;
    }
    for (const HelpIndex::Topic& t : m_index) {
        auto* row = new QTreeWidgetItem(IndexList, {t.name});
        row->setData(0, kCell1, t.path);
        // GetSelectedTopic opens an index row only if its kind is "topic", and takes the link from
        // kCell3.
        row->setData(0, kCell2, QStringLiteral("topic"));
        row->setData(0, kCell3, t.source);
    }
}

// Without a parent the row goes to the top level of the contents list; otherwise it becomes the
// chapter's last child.
QTreeWidgetItem* DocurioViewer::addTocRow(QTreeWidgetItem* parent, const HelpContents::Entry& e)
{
    auto* row = parent ? new QTreeWidgetItem(parent, {e.name})
                       : new QTreeWidgetItem(HelpList, {e.name});
    row->setData(0, kCell1, e.path);
    if (e.kind == HelpContents::Entry::Chapter) {
        // Closed chapters hold no rows; the arrow shows they can open.
        row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        row->setIcon(0, icon(IconCategory));
        row->setData(0, kCell2, QStringLiteral("chapter"));
        // The node is what ListTOCFolder later asks the contents for, together with the path in
        // kCell1. Pages leave this role unset, and HelpList_ExpandRow tells the two apart by that.
        row->setData(0, kTag1, QVariant::fromValue(e.node));
    } else {
        row->setIcon(0, icon(IconPage));
        row->setData(0, kCell2, QStringLiteral("page"));
        row->setData(0, kCell3, e.source);
    }
    return row;
}

// Builds the list anew with its chapters closed, then opens just those on the way to the page.
void DocurioViewer::ListTOC(const QString& page)
{
    HelpList->clear();
    if (!m_toc.isLoaded()) {
        DocurioGlobals::DQError(HelpContents::locatedMessage());
        return;
    }
    for (const HelpContents::Entry& e : m_toc.topLevel())
        addTocRow(nullptr, e);
    SelectListTopic(page);
}

// Appends the chapter's entries and returns how many there were. It does not look for rows already
// present, so calling it on a filled chapter would list everything twice.
int DocurioViewer::ListTOCFolder(QTreeWidgetItem* chapter)
{
    const quintptr node = chapter->data(0, kTag1).value<quintptr>();
    int added = 0;
    for (const HelpContents::Entry& e : m_toc.children(node, cell(chapter, kCell1))) {
        addTocRow(chapter, e);
        ++added;
    }
    return added;
}

void DocurioViewer::HelpList_ExpandRow(QTreeWidgetItem* row)
{
    row->setIcon(0, icon(IconCategoryOpen));
    // Filled only while empty, which keeps a chapter from getting its rows twice. A chapter with
    // no entries is simply asked for them again the next time it opens.
    if (row->data(0, kTag1).isValid() && row->childCount() == 0)
        ListTOCFolder(row);
}

// Emptying the chapter is also what makes HelpList_ExpandRow fill it again. No pointer to a row
// below the chapter may be kept across a collapse.
void DocurioViewer::HelpList_CollapseRow(QTreeWidgetItem* row)
{
    row->setIcon(0, icon(IconCategory));
    // A closed chapter's entries are not rows of the list; opening it again
    // builds them anew, its sub-chapters closed.
    qDeleteAll(row->takeChildren());
}

void DocurioViewer::SelectListTopic(const QString& page)
{
    QString message;
    // The names lead from the top level down to the page. For "Guide", "Setup", the chapter Guide
    // is opened first, then Setup is looked for among the rows that opening added.
    const QStringList names =
        m_toc.namePath(HelpFiles::relativeSource(HelpFolder, page), &message);
    if (!message.isEmpty()) {
        DocurioGlobals::DQError(message);
        return;
    }
    // Each name is looked for among the rows of the level reached so far:
    // a chapter is opened (which adds its rows) and becomes the next level,
    // a page is selected.
    QTreeWidgetItem* level = nullptr;
    for (const QString& name : names) {
        // Counted only now, after the chapter above was opened, so that its new rows are included.
        const int count = level ? level->childCount() : HelpList->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* row = level ? level->child(i) : HelpList->topLevelItem(i);
            if (row->text(0).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (cell(row, kCell2) == QLatin1String("chapter")) {
                row->setExpanded(true);
                level = row;
            } else {
                HelpList->setCurrentItem(row);
            }
            // The first row of that name wins. A name without a row leaves the level as it was,
            // and the next name is looked for there.
            break;
        }
    }
}

void DocurioViewer::HelpList_CellClick(QTreeWidgetItem* row) { GetSelectedTopic(row, 0); }

// Toggles the selected row, whatever row was double-clicked.
void DocurioViewer::HelpList_DoubleClick()
{
    const QList<QTreeWidgetItem*> selected = HelpList->selectedItems();
    if (!selected.isEmpty())
        selected.first()->setExpanded(!selected.first()->isExpanded());
}

// Opens what a row of one of the three lists stands for; list is 0 for the contents, 1 for the
// index and 2 for the search. The selection is only checked to exist and have a name, while the
// link is read from row. A null row opens nothing, so callers may pass one for an empty selection.
void DocurioViewer::GetSelectedTopic(QTreeWidgetItem* row, int list)
{
    QTreeWidget* l = list == 1 ? IndexList : list == 2 ? SearchList : HelpList;
    const QList<QTreeWidgetItem*> selected = l->selectedItems();
    if (!row || selected.isEmpty() || selected.first()->text(0).isEmpty())
        return;
    QString link, term;
    // Search rows are laid out differently: kCell1 holds the source and kCell2 the term. In the
    // other two lists kCell2 is the kind and kCell3 the source.
    if (list == 2) {
        link = cell(row, kCell1);
        term = cell(row, kCell2);
    } else {
        const QString kind = list == 1 ? QStringLiteral("topic") : QStringLiteral("page");
        // Chapters stop here, so choosing one opens no page.
        if (cell(row, kCell2).compare(kind, Qt::CaseInsensitive) != 0)
            return;
        link = cell(row, kCell3);
    }
    switch (HelpLinks::classifyEntry(link)) {
    case HelpLinks::EntryKind::Anchor:
        return;
    case HelpLinks::EntryKind::Address:
        DocurioGlobals::OpenAddress(link);
        return;
    case HelpLinks::EntryKind::Script:
        DocurioGlobals::RunScript(HelpLinks::scriptText(link));
        return;
    case HelpLinks::EntryKind::PagePath:
        break;
    }
    // A page that is not there opens nothing; one that is there but cannot
    // be shown says so.
    const QString file = HelpFiles::resolveSource(HelpFolder, link);
    if (file.isEmpty() || !HelpView->canShow(file))
        return;
    // The contents list is brought to the page only when the pick came from elsewhere. Rebuilding
    // it for a pick of its own would delete the picked row and close the other chapters the person
    // had opened.
    if (list == 1 || list == 2)
        ListTOC(file);
    // Only a search pick carries a term; from the contents or the index it is empty.
    LoadHelpFile(file, true, list == 2, term);
}

// ---- Index ----

void DocurioViewer::IndexField_TextChange()
{
    const QString t = IndexField->text();
    const int last = IndexList->topLevelItemCount() - 1;
    if (last < 0)
        return;
    QTreeWidgetItem* found = nullptr;
    // Stops at the first row that begins with the text, in list order. Empty text is a prefix of
    // every name, so it finds the first row: the list scrolls back to its top although nothing is
    // chosen.
    for (int i = 0; i <= last && !found; ++i) {
        QTreeWidgetItem* row = IndexList->topLevelItem(i);
        if (row->text(0).startsWith(t, Qt::CaseInsensitive))
            found = row;
    }
    // The entry typed is chosen, so the person sees which one Return opens;
    // choosing it while typing opens nothing (each letter would open a
    // page). Nothing typed, or nothing that matches, chooses nothing.
    const QSignalBlocker quiet(IndexList);
    if (found && !t.isEmpty()) {
        IndexList->setCurrentItem(found);
        // Choosing the row raised no signal, so it is remembered here for Return or a pick to open
        // through IndexList_Pick.
        m_indexTyped = found;
    } else {
        IndexList->clearSelection();
        m_indexTyped = nullptr;
    }
    // Text that matches nothing leaves the list scrolled where it was.
    if (found)
        IndexList->scrollToItem(found, QAbstractItemView::PositionAtTop);
}

void DocurioViewer::IndexField_Return()
{
    if (m_indexTyped)
        IndexList_Pick(m_indexTyped);
}

void DocurioViewer::IndexList_Change()
{
    // This selection opens its row itself. Forgetting the typed row keeps IndexList_Pick from
    // opening a page a second time.
    m_indexTyped = nullptr;
    const QList<QTreeWidgetItem*> selected = IndexList->selectedItems();
    GetSelectedTopic(selected.isEmpty() ? nullptr : selected.first(), 1);
}

void DocurioViewer::IndexList_Pick(QTreeWidgetItem* row)
{
    // A row the selection already opened is not opened again.
    if (!row || row != m_indexTyped)
        return;
    // Cleared before opening, so picking the same row again does nothing until typing chooses a
    // row anew.
    m_indexTyped = nullptr;
    GetSelectedTopic(row, 1);
}

// ---- Search ----

void DocurioViewer::SearchList_Change()
{
    const QList<QTreeWidgetItem*> selected = SearchList->selectedItems();
    // An emptied selection passes a null row, which GetSelectedTopic ignores.
    GetSelectedTopic(selected.isEmpty() ? nullptr : selected.first(), 2);
}

void DocurioViewer::SearchBtn_Action() { StartSearch(); }

// Character 13, the carriage return, starts the search. The result is false for every key, that
// one included.
bool DocurioViewer::SearchField_KeyDown(const QString& key)
{
    if (key == QString(QChar(13)))
        StartSearch();
    return false;
}

void DocurioViewer::StartSearch()
{
    // Earlier results and messages go first, so a blank term or the credits leave an empty list
    // behind.
    SearchList->clear();
    StatusLabel->setText(QString());
    const QString term = SearchField->text();
    if (HelpSearch::isBlank(term)) {
        SearchList->setFocus();
        DocurioGlobals::DQError(
            QStringLiteral("Please enter a keyword or phrase that you wish to search for."));
        return;
    }
    // The whole term must match, in any case: "Docurio Credits" shows the credits, while "docurio
    // credits page" is searched for like any other text.
    if (term.compare(QLatin1String("docurio credits"), Qt::CaseInsensitive) == 0) {
        SearchList->setFocus();
        ShowCredits();
        return;
    }
    SearchTOC(term);
    if (SearchList->topLevelItemCount() == 0) {
        QApplication::beep();
        StatusLabel->setText(QStringLiteral("Sorry, No Matches Were Found."));
    }
    // The term is left selected, so the next letter typed replaces it.
    SearchField->setFocus();
    SearchField->setSelection(0, int(SearchField->text().size()));
}

// Adds the hits to SearchList without emptying it; both callers clear it beforehand. When the
// contents are not loaded it reports that and adds nothing, which callers then see as no matches.
void DocurioViewer::SearchTOC(const QString& term)
{
    if (!m_toc.isLoaded()) {
        DocurioGlobals::DQError(HelpContents::locatedMessage());
        return;
    }
    // Serves for this one search when no shared cache is set; what it gathers is dropped on
    // return.
    HelpTextCache own;
    HelpTextCache& cache = TextCache ? *TextCache : own;
    const QVector<HelpSearch::Hit> hits =
        HelpSearch::search(m_toc, cache, HelpFolder, term, UseFullTextSearch);
    // One signal for the whole list: a row added is never a selection.
    QList<QTreeWidgetItem*> rows;
    for (const HelpSearch::Hit& h : hits) {
        auto* row = new QTreeWidgetItem({h.name});
        row->setIcon(0, icon(IconPage));
        row->setData(0, kCell1, h.source);
        row->setData(0, kCell2, h.term);
        rows << row;
    }
    // The rows were made without a parent; from here the list owns them.
    SearchList->addTopLevelItems(rows);
}

bool DocurioViewer::SearchPage(const QString& term, const QString& source)
{
    HelpTextCache own;
    return HelpSearch::pageContains(TextCache ? *TextCache : own, HelpFolder, source, term);
}

void DocurioViewer::openHomeForSearch()
{
    if (!HomePage.isEmpty()) {
        // The history entry is made here and LoadHelpFile gets false, unlike in GetSelectedTopic,
        // which passes true and adds no entry itself.
        AddToHistory(HomePage);
        ListTOC(HomePage);
        LoadHelpFile(HomePage, false, false, QString());
    } else {
        ListTOC(HelpFolder);
    }
}

// Searches for a given term and opens the first hit straight away. Whenever there is no page to
// open, the home page is shown instead, so the view is not left as it was.
void DocurioViewer::OpenSearch(const QString& term)
{
    TabSelected(2);
    SearchList->clear();
    StatusLabel->setText(QString());
    // The message is written last, so that nothing done while opening the home page can replace
    // it.
    auto none = [this] {
        openHomeForSearch();
        QApplication::beep();
        StatusLabel->setText(QStringLiteral("Sorry, No Matches Were Found."));
    };
    if (HelpSearch::isBlank(term)) {
        SearchField->setText(QString());
        none();
        return;
    }
    SearchField->setText(term);
    SearchTOC(term);
    if (SearchList->topLevelItemCount() == 0) {
        none();
        return;
    }
    // Only the first hit is opened; the others stay in the list to be picked.
    const QString source = cell(SearchList->topLevelItem(0), kCell1);
    switch (HelpLinks::classifyEntry(source)) {
    case HelpLinks::EntryKind::Anchor:
        openHomeForSearch();
        return;
    case HelpLinks::EntryKind::Address:
        openHomeForSearch();
        DocurioGlobals::OpenAddress(source);
        return;
    case HelpLinks::EntryKind::Script:
        openHomeForSearch();
        DocurioGlobals::RunScript(HelpLinks::scriptText(source));
        return;
    case HelpLinks::EntryKind::PagePath:
        break;
    }
    const QString file = HelpFiles::resolveSource(HelpFolder, source);
    // A hit that is no help file falls back to the home page, where the same row picked by hand
    // would open nothing.
    if (file.isEmpty() || !HelpFiles::isHelpFile(HelpFolder, file)) {
        openHomeForSearch();
        return;
    }
    AddToHistory(file);
    ListTOC(file);
    LoadHelpFile(file, false, true, term);
}

void DocurioViewer::ShowCredits()
{
    QApplication::beep();
    const int pressed = Prompter::instance().choose(
        QStringLiteral("Docurio Help 1.0\n\nThe help viewer of the ZN7 Utility, by the ZN7 "
                       "Utility team."),
        {QStringLiteral("Visit Docurio Web Site"), QStringLiteral("Cancel")}, 0, 1);
    // The answer is the button's place in the list, so 0 is the visit and Cancel does nothing.
    if (pressed == 0)
        DocurioGlobals::OpenAddress(CreditsAddress);
}

// ---- Tabs ----

void DocurioViewer::TabSelected(qint64 tab)
{
    if (tab < 0 || tab > 2)
        return;
    // Switched before anything is repainted, because listOfTab and the drawn faces go by the
    // current state.
    HelpTabs->setCurrentIndex(int(tab));
    if (tab == 2)
        SearchField->setFocus();
    // All three are repainted, since the tab left behind changes its face as well as the new one.
    PaintContents(tab == 0);
    PaintIndex(tab == 1);
    PaintSearch(tab == 2);
    const bool contents = tab == 0;
    for (HelpCanvas* b : {BtnCollapse, BtnExpand}) {
        if (contents) {
            b->setVisible(true);
            b->setEnabled(true);
        } else {
            b->setEnabled(false);
            b->setVisible(false);
        }
    }
}

void DocurioViewer::HelpTabs_Change()
{
    // Messages do not outlive a change of tab. OpenSearch switches tabs first and writes its
    // message afterwards.
    StatusLabel->setText(QString());
    HelpTabs->update();
}

// ---- The buttons under the lists ----

QTreeWidget* DocurioViewer::listOfTab() const
{
    switch (HelpTabs->currentIndex()) {
    case 1:
        return IndexList;
    case 2:
        return SearchList;
    default:
        return HelpList;
    }
}

void DocurioViewer::BtnUp_MouseDown()
{
    QTreeWidget* list = listOfTab();
    if (list->topLevelItemCount() == 0)
        return;
    // The neighbour is worked out from the selected row, so this must come before the selection is
    // cleared. itemAbove follows the rows as shown, in and out of open chapters.
    QTreeWidgetItem* current = list->selectedItems().isEmpty() ? nullptr : list->selectedItems().first();
    // Past either end no row is left selected.
    QTreeWidgetItem* target = current ? list->itemAbove(current) : nullptr;
    list->clearSelection();
    if (target)
        list->setCurrentItem(target);
    // Contents rows open on a click rather than on a change of selection, so the step opens the
    // page itself. A chapter is just selected, and a null target does nothing.
    if (list == HelpList)
        GetSelectedTopic(target, 0);
}

void DocurioViewer::BtnDown_MouseDown()
{
    QTreeWidget* list = listOfTab();
    if (list->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* current = list->selectedItems().isEmpty() ? nullptr : list->selectedItems().first();
    // With nothing selected, Down starts at the first row, whereas Up selects nothing.
    QTreeWidgetItem* target = current ? list->itemBelow(current) : list->topLevelItem(0);
    list->clearSelection();
    if (target)
        list->setCurrentItem(target);
    if (list == HelpList)
        GetSelectedTopic(target, 0);
}

void DocurioViewer::BtnSmaller_MouseDown()
{
    // The label's size stands for all the lists and fields, since SetFontSize gives them the same
    // one.
    const double size = StatusLabel->font().pointSizeF();
    if (size > 9)
        SetFontSize(HelpGeometry::smallerFont(size));
}

void DocurioViewer::BtnLarger_MouseDown()
{
    const double size = StatusLabel->font().pointSizeF();
    if (size < 16)
        SetFontSize(HelpGeometry::largerFont(size));
}

void DocurioViewer::BtnCollapse_MouseDown()
{
    if (HelpTabs->currentIndex() != 0)
        return;
    // Closing the top level is enough: a closed chapter's rows are deleted, its sub-chapters with
    // them.
    for (int i = 0; i < HelpList->topLevelItemCount(); ++i)
        HelpList->topLevelItem(i)->setExpanded(false);
}

void DocurioViewer::BtnExpand_MouseDown()
{
    if (HelpTabs->currentIndex() != 0)
        return;
    // Walk the rows as they are shown: each chapter opened adds its rows
    // right below it, and the walk reaches its sub-chapters next.
    for (QTreeWidgetItem* row = HelpList->topLevelItemCount() ? HelpList->topLevelItem(0) : nullptr;
         row; row = HelpList->itemBelow(row)) {
        if (cell(row, kCell2).compare(QLatin1String("chapter"), Qt::CaseInsensitive) == 0)
            row->setExpanded(true);
    }
}
