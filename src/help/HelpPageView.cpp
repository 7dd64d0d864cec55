#include "help/HelpPageView.h"

#include "help/HelpDocument.h"
#include "help/core/HelpFiles.h"
#include "help/core/HelpText.h"
#include "help/core/PictureStructure.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QImageReader>
#include <QHash>
#include <QMimeData>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>
#include <QToolTip>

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

QStringList HelpPageView::takeStyleSheets(QTextDocument* doc, const HelpText::PageShape& shape,
                                          HelpText::StyleBudget* budget, QVector<HelpText::SheetRules>* sheets)
{
    // The page's style elements are in the page as the view is handed
    // them; the sheets it links and imports are read here, each file once,
    // and given to the document as they were cut and measured: the
    // document never reads a style sheet itself. The view reads a linked
    // or imported sheet once for each way the page writes its address.
    // A sheet that cannot be read is given as an empty one, and named.
    QStringList notices;
    QStringList addresses;
    for (const HelpText::PageShape::Sheet& style : shape.sheets) {
        const HelpText::SheetRules rules = HelpText::sheetRules(style.text);
        for (int i = 0; i < style.reads; ++i)
            sheets->append(rules);
        addresses << rules.imports;
    }
    addresses << shape.linkedSheets;
    QSet<QString> seen;
    QHash<QUrl, HelpText::SheetRules> files;
    while (!addresses.isEmpty()) {
        const QString address = addresses.takeFirst();
        if (seen.contains(address))
            continue;
        seen.insert(address);
        const QUrl url = doc->baseUrl().resolved(QUrl(address));
        if (!files.contains(url)) {
            QString css;
            const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
            if (budget->sheets >= HelpText::kMaxStyleSheets) {
                ++budget->sheetsLeftOut; // not even read
            } else {
                const HelpFiles::ReadResult r = path.isEmpty()
                                                    ? HelpFiles::ReadResult{{}, HelpFiles::ReadError::Outside}
                                                    : HelpFiles::readHelpFile(m_folder, path, HelpFiles::kMaxPageBytes);
                if (r.ok()) {
                    css = HelpText::cutStyleSheet(QString::fromUtf8(r.data), budget);
                } else {
                    // One of the page's sheets all the same: a page of such
                    // addresses reads no more than a page of sheets.
                    ++budget->sheets;
                    notices << HelpFiles::sheetLeftOutText(address, r.error);
                    m_missing << url.toString();
                }
            }
            doc->addResource(QTextDocument::StyleSheetResource, url, css);
            files.insert(url, HelpText::sheetRules(css));
        }
        const HelpText::SheetRules& rules = files[url];
        sheets->append(rules);
        addresses << rules.imports;
    }
    return notices;
}

void HelpPageView::takePictures(QTextDocument* doc)
{
    QSet<QString> asked;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QString name = f.toImageFormat().name();
            if (asked.contains(name))
                continue;
            asked.insert(name);
            // Asked as the layout will ask, so that it finds the answer kept.
            (void)doc->resource(QTextDocument::ImageResource, QUrl::fromEncoded(name.toUtf8()));
        }
    }
}

bool HelpPageView::showPage(const QString& path, const QString& html, bool textCut)
{
    // The view is handed the text itself: it never reads a page on its own,
    // and relative references resolve against the file on show.
    m_missing.clear();
    m_current = path;
    const QUrl url = QUrl::fromLocalFile(path);
    // The page is built in a document of its own, which nothing lays out
    // until the view takes it, and mended there first. Its resources come
    // through the view, and from nowhere else.
    auto* doc = new HelpDocument([this](int type, const QUrl& name) { return resourceFor(type, name); }, this);
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(document()->defaultFont());
    doc->setBaseUrl(url);
    m_pictures = 0;
    m_decoded.clear();
    m_given.clear();
    m_picturePixels = 0;
    m_picturesLeftOut = 0;
    // The page within its bounds (lines, tables, pictures, style), and what
    // reading its mark-up and style sheets would cost, reckoned before any
    // of it is read: a page past the bound is shown as its plain text.
    HelpText::PageShape shape;
    const QString bounded =
        HelpText::boundPage(html, HelpText::kMaxTableDepth, HelpText::kMaxPictures, &shape);
    HelpText::StyleBudget style = shape.style;
    QVector<HelpText::SheetRules> sheets;
    bool markup = shape.work <= HelpText::kMaxMarkupWork;
    QStringList unreadSheets;
    if (markup) {
        unreadSheets = takeStyleSheets(doc, shape, &style, &sheets);
        markup = HelpText::readsAsMarkup(shape, sheets);
    }
    if (markup) {
        doc->setHtml(bounded);
        // Should the page view read a tag otherwise than the bounding did,
        // the page is shown as its plain text rather than laid out too deep.
        markup = tableDepth(doc) <= HelpText::kMaxTableDepth;
    }
    bool cut = textCut;
    if (markup) {
        cut = cut || shape.cut;
        takePictures(doc);
    } else {
        bool plainCut = false;
        doc->setPlainText(HelpText::cutLines(HelpText::StripHTML(html), HelpText::kMaxLines, &plainCut));
        cut = cut || plainCut;
    }
    mendLongText(doc);
    // What was left out is said where the page ends.
    QStringList notices;
    if (cut)
        notices << HelpText::cutNotice();
    if (!markup)
        notices << HelpText::plainTextNotice();
    if (markup && style.leftOut())
        notices << HelpText::styleNotice();
    if (markup)
        notices << unreadSheets;
    if (markup && shape.picturesLeftOut + m_picturesLeftOut > 0)
        notices << HelpText::pictureNotice(shape.picturesLeftOut + m_picturesLeftOut);
    if (!notices.isEmpty()) {
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        QTextBlockFormat block;
        block.setTopMargin(12);
        QTextCharFormat said;
        said.setFontItalic(true);
        for (const QString& notice : std::as_const(notices)) {
            end.insertBlock(block, said);
            end.insertText(notice, said);
        }
    }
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
    bool cut = false;
    if (HelpText::kindOf(QFileInfo(path).fileName()) == HelpText::FileKind::Text) {
        text = HelpText::cutLines(text, HelpText::kMaxLines, &cut);
        text = QStringLiteral("<pre>") + text.toHtmlEscaped() + QStringLiteral("</pre>");
    }
    return showPage(path, text, cut);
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

QVariant HelpPageView::picture(const QString& path)
{
    // One file, one decoding, whatever name or query leads to it.
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return QVariant();
    if (const auto it = m_decoded.constFind(file); it != m_decoded.constEnd())
        return it->isNull() ? QVariant() : QVariant(*it);
    QPixmap& kept = m_decoded[file];
    const HelpFiles::ReadResult r = HelpFiles::readBounded(file, HelpFiles::kMaxPictureBytes);
    if (!r.ok())
        return QVariant();
    // What decoding it costs is read from the file's own structure first,
    // and only the decoder of the kind read is handed it.
    const PictureStructure::Reading structure = PictureStructure::read(r.data);
    if (!structure.ok())
        return QVariant();
    QBuffer buffer;
    buffer.setData(r.data);
    QImageReader reader(&buffer, structure.format());
    reader.setAutoDetectImageFormat(false);
    // Its size is read from its header: a picture that would pass the
    // page's bound is never decoded. The decoder must read the size the
    // structure gave (turned, for a picture its header turns).
    const QSize size = reader.size();
    const qint64 pixels = qint64(size.width()) * size.height();
    if (!size.isValid() || pixels <= 0
        || (size != QSize(structure.width, structure.height) && size != QSize(structure.height, structure.width)))
        return QVariant();
    if (m_picturePixels + pixels > HelpText::kMaxPicturePixels) {
        ++m_picturesLeftOut;
        return QVariant();
    }
    const QImage image = reader.read();
    if (image.isNull() || qint64(image.width()) * image.height() != pixels)
        return QVariant();
    m_picturePixels += pixels;
    // As a pixmap, which every name of the file and every paint shares.
    kept = QPixmap::fromImage(image);
    return kept;
}

QVariant HelpPageView::loadResource(int type, const QUrl& name)
{
    // Asked by a document the view did not make (its first, empty one):
    // answered as a HelpDocument answers.
    return HelpDocument::given(type, resourceFor(type, name));
}

QVariant HelpPageView::resourceFor(int type, const QUrl& name)
{
    const QString path = localPath(name);
    // Pictures past the page's bound are not read (a page whose mark-up the
    // bounding did not see as pictures still reads no more).
    if (type == QTextDocument::ImageResource && ++m_pictures > HelpText::kMaxPictures) {
        m_missing << name.toString();
        return QVariant();
    }
    // Style sheets were all read and reckoned with before the page (one
    // asked for now is one that could not be read then).
    if (type != QTextDocument::StyleSheetResource && !path.isEmpty()
        && HelpFiles::isInside(m_folder, path)) {
        if (type == QTextDocument::ImageResource) {
            const QVariant shown = picture(path);
            if (shown.isValid()) {
                m_given.insert(name, QFileInfo(path).canonicalFilePath());
                return shown;
            }
        } else if (const HelpFiles::ReadResult r = HelpFiles::readBounded(path, HelpFiles::kMaxPageBytes);
                   r.ok()) {
            return r.data;
        }
    }
    m_missing << name.toString();
    // Not given: the document makes it an empty picture or an empty text.
    return QVariant();
}

namespace {

// Takes a picture's address out of a frame's or cell's format (where the
// page's background was): true when there was one.
bool withoutBackgroundPicture(QTextFormat* format)
{
    bool had = false;
    if (format->hasProperty(QTextFormat::BackgroundImageUrl)) {
        format->clearProperty(QTextFormat::BackgroundImageUrl);
        had = true;
    }
    if (format->background().style() == Qt::TexturePattern) {
        format->clearBackground();
        had = true;
    }
    return had;
}

} // namespace

QMimeData* HelpPageView::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    const QTextCursor selection = textCursor();
    if (!selection.hasSelection())
        return data;
    // Qt's own copy writes the selection out from a document of its own,
    // which reads every picture the selection names, and hands their names
    // to the program that takes the copy, which reads them too. Here the
    // selection is copied into a document that reads nothing; in it, a
    // picture the view showed is named by the file it came from, and every
    // other picture and every background picture is taken out.
    HelpDocument copy(nullptr);
    QTextCursor edit(&copy);
    edit.insertFragment(QTextDocumentFragment(selection));
    struct Picture {
        int at, length;
        QTextImageFormat format;
    };
    QVector<Picture> pictures;
    for (QTextBlock block = copy.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isImageFormat())
                pictures.append({f.position(), f.length(), f.charFormat().toImageFormat()});
        }
    }
    const QUrl base = document()->baseUrl();
    edit.beginEditBlock();
    // From the end, so that the places still ahead stay where they are.
    for (auto it = pictures.crbegin(); it != pictures.crend(); ++it) {
        QTextImageFormat format = it->format;
        const QString file = m_given.value(base.resolved(QUrl(format.name())));
        edit.setPosition(it->at);
        edit.setPosition(it->at + it->length, QTextCursor::KeepAnchor);
        if (file.isEmpty()) {
            edit.removeSelectedText();
        } else {
            format.setName(QUrl::fromLocalFile(file).toString());
            edit.setCharFormat(format);
        }
    }
    QList<QTextFrame*> frames{copy.rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeLast();
        frames += frame->childFrames();
        QTextFrameFormat format = frame->frameFormat();
        if (withoutBackgroundPicture(&format))
            frame->setFrameFormat(format);
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            for (int r = 0; r < table->rows(); ++r) {
                for (int c = 0; c < table->columns(); ++c) {
                    QTextTableCell cell = table->cellAt(r, c);
                    QTextCharFormat cellFormat = cell.format();
                    if (cell.row() == r && cell.column() == c && withoutBackgroundPicture(&cellFormat))
                        cell.setFormat(cellFormat);
                }
            }
        }
    }
    edit.endEditBlock();
    data->setText(copy.toPlainText());
    data->setHtml(copy.toHtml());
    return data;
}

bool HelpPageView::showTip(const QHelpEvent* e)
{
    // The tip a page gives a link is its text: shown as rich text, it would
    // be a document of its own, which reads every picture it names.
    const QPoint at = e->pos();
    const QString tip = cursorForPosition(at).charFormat().toolTip();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(e->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), viewport());
    return true;
}

bool HelpPageView::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // Over the frame: at the nearest place of the page.
        const auto* help = static_cast<QHelpEvent*>(e);
        const QHelpEvent inView(QEvent::ToolTip, viewport()->mapFrom(this, help->pos()), help->globalPos());
        return showTip(&inView);
    }
    return QTextBrowser::event(e);
}

bool HelpPageView::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::ToolTip)
        return showTip(static_cast<QHelpEvent*>(e));
    return QTextBrowser::viewportEvent(e);
}
