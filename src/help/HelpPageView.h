// The help window's page view: a QTextBrowser that loads nothing on its own.
// Every link the user follows is offered to the window first (which hands
// web links to the desktop and script links to the engine); pages, text
// files and pictures are read only from inside the help folder, as regular
// files within their size caps, pictures only once their structure has been
// read (PictureStructure). Every document the view makes (the page, the
// copy a person takes of it) is a HelpDocument, which reads nothing itself;
// a link's tip is shown as the text it is.
#pragma once

#include "help/core/HelpFiles.h"
#include "help/core/HelpText.h"

#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <functional>

class QHelpEvent;
class QMimeData;

class HelpPageView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpPageView(QWidget* parent);

    void setHelpFolder(const QString& folder) { m_folder = folder; }

    // Shows a page or text file of the help folder; false (and the view's
    // error) when it cannot be read.
    bool loadFile(const QString& path);
    // Shows html in place of the page's own text; the page is the base of
    // its relative references.
    bool showHtml(const QString& path, const QString& html);
    // Shows a picture of the help folder on its own.
    bool showPicture(const QString& path);
    // Whether a file of the help folder can be shown; a file that is there
    // but cannot be (not a regular file, or out of the folder) is reported
    // as an error of the view, one that is not there is not.
    bool canShow(const QString& path);

    // The file on show (empty before the first load).
    QString currentFile() const { return m_current; }
    // What a page asked for (pictures, style sheets) that could not be
    // given to it since the last load: missing, outside the help folder,
    // not a regular file or too large.
    QStringList missingResources() const { return m_missing; }

    // Follows a link as a click on it does.
    void followLink(const QUrl& url);

    // The view's events, answered by the help window.
    std::function<bool(const QString& url)> onCancelLoad;
    std::function<void(const QString& url)> onDocumentComplete;
    std::function<void(const QString& status)> onStatusChanged;
    std::function<void(int code, const QString& message)> onError;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    // The copy (the clipboard's, the selection's, a drag's): the selection's
    // text, and HTML that names only the pictures the view showed, by their
    // files.
    QMimeData* createMimeDataFromSelection() const override;
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    // What the page's document is handed for a resource: a picture of the
    // help folder decoded within the bounds, bytes of another file of the
    // folder, or nothing.
    QVariant resourceFor(int type, const QUrl& name);
    // Shows the tip of the link under the pointer as plain text.
    bool showTip(const QHelpEvent* e);
    // textCut: the text was cut before it became html.
    bool showPage(const QString& path, const QString& html, bool textCut = false);
    static void mendLongText(QTextDocument* doc);
    // Reads the style sheets the page links and imports, within what the
    // page's style elements left of the budget, and gives doc each as the
    // view is handed it; puts what each holds into sheets once for each
    // time the view reads it.
    // Returns a notice for each sheet that could not be read.
    QStringList takeStyleSheets(QTextDocument* doc, const HelpText::PageShape& shape,
                                HelpText::StyleBudget* budget, QVector<HelpText::SheetRules>* sheets);
    // Asks doc for every picture it shows, so that each is decoded (or
    // refused) before the page is shown.
    static void takePictures(QTextDocument* doc);
    QVariant picture(const QString& path);
    // The deepest nesting of tables in the document.
    static int tableDepth(QTextDocument* doc);
    void reportUnreadable(const QString& path, HelpFiles::ReadError why);
    QString localPath(const QUrl& url) const;

    QString m_folder;
    QString m_current;
    QStringList m_missing;
    int m_pictures = 0; // pictures the page on show has asked for
    // The page's pictures by file (its canonical path): each decoded once,
    // a null picture for one that could not be, or was not, decoded.
    QHash<QString, QPixmap> m_decoded;
    // The pictures the page was given, by the address they were asked for,
    // with the file each came from.
    QHash<QUrl, QString> m_given;
    qint64 m_picturePixels = 0; // the pixels of those decoded
    int m_picturesLeftOut = 0;  // files not decoded for the page's bound
};
