// The text document of the help's page view, and of every copy made of it:
// a document that reads nothing by itself. Qt's text document asks for the
// pictures and style sheets a page names, and where it is given nothing it
// reads the file by its name itself, wherever it lies (a picture's drawing
// loads it straight from disk). Here every resource comes from the loader
// the document is made with, and is kept for the document's life; a picture
// the loader does not give is an empty picture, which nothing loads again.
#pragma once

#include <QPixmap>
#include <QTextDocument>
#include <functional>

class HelpDocument : public QTextDocument {
public:
    // The loader gets the resource's type and its address, resolved against
    // the document's base; what it does not give (an invalid value, or for a
    // picture anything but a picture) is not given.
    using Loader = std::function<QVariant(int type, const QUrl& name)>;

    explicit HelpDocument(Loader loader, QObject* parent = nullptr);

    // What a picture that is not given is: transparent, one pixel, shared.
    static QPixmap emptyPicture();
    // Whether a picture the document was handed is that empty one.
    static bool isEmptyPicture(const QVariant& picture);
    // An answer as a document may be handed it: a picture for a picture
    // (the empty one for anything else), an empty text for any other kind
    // not given.
    static QVariant given(int type, const QVariant& answer);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    Loader m_loader;
};
