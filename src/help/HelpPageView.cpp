#include "help/HelpPageView.h"

#include "help/core/HelpFiles.h"
#include "help/core/HelpText.h"

#include <QFileInfo>
#include <QImage>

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
    const QString text = url.toString();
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
    // pages outside the folder, are never loaded.
    if (path.isEmpty() || !HelpFiles::isHelpFile(m_folder, path))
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

bool HelpPageView::show(const QString& path, const QString& html)
{
    // The view is handed the text itself: it never reads a page on its own,
    // and relative references resolve against the file on show.
    m_missing.clear();
    m_current = path;
    const QUrl url = QUrl::fromLocalFile(path);
    document()->setBaseUrl(url);
    setHtml(html);
    // The document is complete once the view has taken it.
    if (onDocumentComplete)
        onDocumentComplete(url.toString());
    return true;
}

bool HelpPageView::loadFile(const QString& path)
{
    const HelpFiles::ReadResult r = HelpFiles::readBounded(path, HelpFiles::kMaxPageBytes);
    if (!HelpFiles::isInside(m_folder, path) || !r.ok()) {
        if (onError)
            onError(r.error == HelpFiles::ReadError::TooLarge ? 1 : 2,
                    r.error == HelpFiles::ReadError::TooLarge
                        ? QStringLiteral("The page is too large to be shown: ") + path
                        : QStringLiteral("The page cannot be read: ") + path);
        return false;
    }
    QString text = QString::fromUtf8(r.data);
    if (HelpText::kindOf(QFileInfo(path).fileName()) == HelpText::FileKind::Text)
        text = QStringLiteral("<pre>") + text.toHtmlEscaped() + QStringLiteral("</pre>");
    return show(path, text);
}

bool HelpPageView::showHtml(const QString& path, const QString& html)
{
    return show(path, html);
}

bool HelpPageView::showPicture(const QString& path)
{
    const QString html = QStringLiteral("<html><body><img src=\"%1\"></body></html>")
                             .arg(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    return show(path, html);
}

QVariant HelpPageView::loadResource(int type, const QUrl& name)
{
    const QString path = localPath(name);
    const qint64 cap = type == QTextDocument::ImageResource ? HelpFiles::kMaxPictureBytes
                                                            : HelpFiles::kMaxPageBytes;
    if (!path.isEmpty() && HelpFiles::isInside(m_folder, path)) {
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
