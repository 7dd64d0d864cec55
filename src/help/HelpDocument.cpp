#include "help/HelpDocument.h"

#include <QImage>

HelpDocument::HelpDocument(Loader loader, QObject* parent) : QTextDocument(parent), m_loader(std::move(loader)) {}

QPixmap HelpDocument::emptyPicture()
{
    static const QPixmap empty = [] {
        QPixmap p(1, 1);
        p.fill(Qt::transparent);
        return p;
    }();
    return empty;
}

bool HelpDocument::isEmptyPicture(const QVariant& picture)
{
    return picture.userType() == QMetaType::QPixmap
           && qvariant_cast<QPixmap>(picture).cacheKey() == emptyPicture().cacheKey();
}

QVariant HelpDocument::given(int type, const QVariant& answer)
{
    if (type == ImageResource) {
        // Bytes would be decoded by the document's drawing, past every
        // bound, and a null picture would send it to the file's name.
        const bool picture = (answer.userType() == QMetaType::QPixmap && !qvariant_cast<QPixmap>(answer).isNull())
                             || (answer.userType() == QMetaType::QImage && !qvariant_cast<QImage>(answer).isNull());
        return picture ? answer : QVariant(emptyPicture());
    }
    // Given nothing, the document would read the file itself.
    const bool text = answer.userType() == QMetaType::QString || answer.userType() == QMetaType::QByteArray;
    return text ? answer : QVariant(QByteArray(""));
}

QVariant HelpDocument::loadResource(int type, const QUrl& name)
{
    // Never the base class's: it reads what its parent does not give.
    const QVariant answer = given(type, m_loader ? m_loader(type, name) : QVariant());
    // Kept, so that the document asks once for each address and a picture
    // refused stays refused.
    addResource(type, name, answer);
    return answer;
}
