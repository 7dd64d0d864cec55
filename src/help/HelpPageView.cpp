#include "help/HelpPageView.h"

#include "help/core/HelpFiles.h"
#include "help/core/HelpText.h"

#include <QFileInfo>
#include <QImage>
#include <QHash>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

HelpPageView::HelpPageView(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("HelpView"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpPageView::followLink);
    connect(this, QOverload<const QUrl&>::of(&QTextBrowser::highlighted), this,
            [this](const QUrl& url) {
                if (onStatusChanged)
                    onStatusChanged(url.toString());
            });
}

QString HelpPageView::localPath(const QUrl& url) const
{
    QUrl u = url;
    if (u.isRelative() && !m_current.isEmpty())
        u = QUrl::fromLocalFile(m_current).resolved(u);
    return u.isLocalFile() ? u.toLocalFile() : QString();
}

void HelpPageView::followLink(const QUrl& url)
{
    // Encoded as the page wrote it: a decoded blank ("%20") would make a web
    // address invalid, and a script link decodes its own "%20" and "%26".
    const QString text = url.toString(QUrl::FullyEncoded);
    if (onCancelLoad && onCancelLoad(text))
        return;
    // A place in the page on show.
    const QString path = localPath(url);
    if (url.hasFragment()
        && (url.path().isEmpty() || QFileInfo(path) == QFileInfo(m_current))) {
        scrollToAnchor(url.fragment());
        return;
    }
    // Anything else must be a file of the help folder: other schemes, and
    // pages outside the folder, are never loaded. A page that is not there
    // is passed over; one that is there but cannot be shown is reported.
    if (path.isEmpty() || !canShow(path))
        return;
    bool shown = false;
    switch (HelpText::kindOf(QFileInfo(path).fileName())) {
    case HelpText::FileKind::Page:
    case HelpText::FileKind::Text:
        shown = loadFile(path);
        break;
    case HelpText::FileKind::Picture:
        shown = showPicture(path);
        break;
    default:
        break;
    }
    if (shown && url.hasFragment())
        scrollToAnchor(url.fragment());
}

bool HelpPageView::canShow(const QString& path)
{
    const HelpFiles::ReadError why = HelpFiles::checkHelpFile(m_folder, path);
    if (why != HelpFiles::ReadError::None && why != HelpFiles::ReadError::Missing)
        reportUnreadable(path, why);
    return why == HelpFiles::ReadError::None;
}

void HelpPageView::reportUnreadable(const QString& path, HelpFiles::ReadError why)
{
    if (onError)
        onError(why == HelpFiles::ReadError::TooLarge ? 1 : 2, HelpFiles::unreadableText(path, why));
}

void HelpPageView::mendLongText(QTextDocument* doc)
{
    // Laid out as it came, a page of one long word took the layout minutes:
    // it looked through the rest of the word for every line it made. A
    // zero-width space lets a line break and shows nothing; a paragraph
    // longer than the layout handles well goes on in a paragraph of its own
    // with no space between the two.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    // From the last paragraph up, so that those still to do stay where they are.
    for (QTextBlock block = doc->lastBlock(); block.isValid(); block = block.previous()) {
        if (block.length() <= HelpText::kMaxUnbrokenRun)
            continue;
        const QVector<HelpText::RunMend> mends = HelpText::runMends(block.text());
        if (mends.isEmpty())
            continue;
        const QTextBlockFormat whole = block.blockFormat();
        QTextBlockFormat goesOn = whole;
        goesOn.setTopMargin(0);
        goesOn.setTextIndent(0);
        if (const QTextList* list = block.textList()) {
            // One item: the paragraphs that go on it carry no bullet.
            goesOn.setObjectIndex(-1);
            goesOn.setIndent(whole.indent() + list->format().indent());
        }
        bool split = false;
        // From the end, so that the positions still ahead stay where they were.
        for (auto it = mends.crbegin(); it != mends.crend(); ++it) {
            cursor.setPosition(block.position() + int(it->at));
            if (!it->newBlock) {
                cursor.insertText(QString(QChar(0x200B)));
                continue;
            }
            QTextBlockFormat f = goesOn;
            if (split) // not the last piece: no space below it either
                f.setBottomMargin(0);
            cursor.insertBlock(f);
            split = true;
        }
        if (split) {
            QTextBlockFormat first = whole;
            first.setBottomMargin(0);
            QTextCursor(block).setBlockFormat(first);
        }
    }
    cursor.endEditBlock();
}

int HelpPageView::tableDepth(QTextDocument* doc)
{
    // Walked without recursion: the nesting is what is being measured.
    int deepest = 0;
    QList<QPair<QTextFrame*, int>> todo{{doc->rootFrame(), 0}};
    while (!todo.isEmpty()) {
        const auto [frame, depth] = todo.takeLast();
        const auto children = frame->childFrames();
        for (QTextFrame* child : children) {
            const int d = depth + (qobject_cast<QTextTable*>(child) ? 1 : 0);
            deepest = std::max(deepest, d);
            todo.append({child, d});
        }
    }
    return deepest;
}

bool HelpPageView::takeStyleSheets(QTextDocument* doc, const HelpText::PageShape& shape,
                                   QVector<HelpText::SheetRules>* sheets)
{
    // The view reads a style element's text each time it meets an end tag
    // while the style is the last element read, and each linked or
    // imported sheet once for each way the page writes its address.
    int reads = 0;
    QStringList addresses;
    for (const HelpText::PageShape::Sheet& style : shape.sheets) {
        const HelpText::SheetRules rules = HelpText::sheetRules(style.text);
        reads += style.reads;
        if (reads > HelpText::kMaxStyleSheets)
            return false;
        for (int i = 0; i < style.reads; ++i)
            sheets->append(rules);
        addresses << rules.imports;
    }
    addresses << shape.linkedSheets;
    // Each file is read once, here, and given to the document as it was
    // measured: the document never reads a style sheet itself, so what it
    // reads is what was reckoned with.
    QSet<QString> seen;
    QHash<QUrl, HelpText::SheetRules> files;
    while (!addresses.isEmpty()) {
        const QString address = addresses.takeFirst();
        if (seen.contains(address))
            continue;
        seen.insert(address);
        if (++reads > HelpText::kMaxStyleSheets)
            return false;
        const QUrl url = doc->baseUrl().resolved(QUrl(address));
        if (!files.contains(url)) {
            HelpText::SheetRules rules;
            const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
            if (!path.isEmpty() && HelpFiles::isInside(m_folder, path)) {
                const HelpFiles::ReadResult r = HelpFiles::readBounded(path, HelpFiles::kMaxPageBytes);
                if (r.ok()) {
                    const QString css = QString::fromUtf8(r.data);
                    doc->addResource(QTextDocument::StyleSheetResource, url, css);
                    rules = HelpText::sheetRules(css);
                }
            }
            files.insert(url, rules);
        }
        const HelpText::SheetRules& rules = files[url];
        sheets->append(rules);
        addresses << rules.imports;
    }
    return true;
}

bool HelpPageView::showPage(const QString& path, const QString& html)
{
    // The view is handed the text itself: it never reads a page on its own,
    // and relative references resolve against the file on show.
    m_missing.clear();
    m_current = path;
    const QUrl url = QUrl::fromLocalFile(path);
    // The page is built in a document of its own, which nothing lays out
    // until the view takes it, and mended there first. Its resources come
    // through the view, its parent.
    auto* doc = new QTextDocument(this);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(document()->defaultFont());
    doc->setBaseUrl(url);
    m_pictures = 0;
    // What the mark-up and its style sheets would cost to read is reckoned
    // before any of it is read: a page past the bounds is shown as its
    // plain text.
    HelpText::PageShape shape;
    const QString bounded =
        HelpText::boundPage(html, HelpText::kMaxTableDepth, HelpText::kMaxPictures, &shape);
    QVector<HelpText::SheetRules> sheets;
    if (shape.work <= HelpText::kMaxMarkupWork && takeStyleSheets(doc, shape, &sheets)
        && HelpText::readsAsMarkup(shape, sheets))
        doc->setHtml(bounded);
    else
        doc->setPlainText(HelpText::StripHTML(html));
    // Should the page view read a tag otherwise than the bounding did, the
    // page is shown as its plain text rather than laid out too deep.
    if (tableDepth(doc) > HelpText::kMaxTableDepth)
        doc->setPlainText(HelpText::StripHTML(html));
    mendLongText(doc);
    // The page on show goes later, not at once: it may still be in the
    // middle of the click that left it. (The view's first, empty document
    // belongs to the view's text control, which deletes it itself.)
    QTextDocument* old = document();
    const bool ours = old->parent() == this;
    setDocument(doc);
    if (ours)
        old->deleteLater();
    // The document is complete once the view has taken it.
    if (onDocumentComplete)
        onDocumentComplete(url.toString());
    return true;
}

bool HelpPageView::loadFile(const QString& path)
{
    const HelpFiles::ReadResult r = HelpFiles::readHelpFile(m_folder, path, HelpFiles::kMaxPageBytes);
    if (!r.ok()) {
        reportUnreadable(path, r.error);
        return false;
    }
    QString text = QString::fromUtf8(r.data);
    if (HelpText::kindOf(QFileInfo(path).fileName()) == HelpText::FileKind::Text)
        text = QStringLiteral("<pre>") + text.toHtmlEscaped() + QStringLiteral("</pre>");
    return showPage(path, text);
}

bool HelpPageView::showHtml(const QString& path, const QString& html)
{
    return showPage(path, html);
}

bool HelpPageView::showPicture(const QString& path)
{
    const QString html = QStringLiteral("<html><body><img src=\"%1\"></body></html>")
                             .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    return showPage(path, html);
}

QVariant HelpPageView::loadResource(int type, const QUrl& name)
{
    const QString path = localPath(name);
    // Pictures past the page's bound are not read (a page whose mark-up the
    // bounding did not see as pictures still reads no more).
    if (type == QTextDocument::ImageResource && ++m_pictures > HelpText::kMaxPictures) {
        m_missing << name.toString();
        return QByteArray("");
    }
    const qint64 cap = type == QTextDocument::ImageResource ? HelpFiles::kMaxPictureBytes
                                                            : HelpFiles::kMaxPageBytes;
    // Style sheets were all read and reckoned with before the page (one
    // asked for now is one that could not be read then).
    if (type != QTextDocument::StyleSheetResource && !path.isEmpty()
        && HelpFiles::isInside(m_folder, path)) {
        const HelpFiles::ReadResult r = HelpFiles::readBounded(path, cap);
        if (r.ok()) {
            QImage img;
            if (type != QTextDocument::ImageResource)
                return r.data;
            if (img.loadFromData(r.data))
                return img;
        }
    }
    m_missing << name.toString();
    // An empty answer, not a null one: given nothing, the document would
    // read the file itself, wherever it lies.
    return QByteArray("");
}
