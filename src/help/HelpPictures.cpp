#include "help/HelpPictures.h"

#include "app/Pictures.h"

#include <QBitmap>
#include <QHash>
#include <QPainter>

// Resources compiled into a static library need an explicit reference.
static void initHelpPictureResources() { Q_INIT_RESOURCE(HelpPictures); }

namespace HelpPictures {

QStringList fileNames()
{
    return {QStringLiteral("navback.bmp"),      QStringLiteral("navbackcr.bmp"),
            QStringLiteral("navbackmask.bmp"),  QStringLiteral("navnext.bmp"),
            QStringLiteral("navnextcr.bmp"),    QStringLiteral("navnextmask.bmp"),
            QStringLiteral("navhistory.bmp"),   QStringLiteral("navhistorycr.bmp"),
            QStringLiteral("navhistorymask.bmp"), QStringLiteral("navhome.bmp"),
            QStringLiteral("navhomemask.bmp"),  QStringLiteral("navprint.bmp"),
            QStringLiteral("navprintmask.bmp"), QStringLiteral("contentsmask.bmp"),
            QStringLiteral("navindex.bmp"),     QStringLiteral("navindexmask.bmp"),
            QStringLiteral("navsearch.bmp"),    QStringLiteral("navsearchmask.bmp"),
            QStringLiteral("navlstup.bmp"),     QStringLiteral("navlstdown.bmp"),
            QStringLiteral("navtssmall.bmp"),   QStringLiteral("navtslarge.bmp"),
            QStringLiteral("navlstcoll.bmp"),   QStringLiteral("navlstexp.bmp"),
            QStringLiteral("navfind.bmp"),      QStringLiteral("grabber.bmp"),
            QStringLiteral("bookblue.bmp"),     QStringLiteral("bookblueopen.bmp"),
            QStringLiteral("docwhite.bmp")};
}

QPixmap& picture(const QString& fileName)
{
    // Entries are never removed, so a reference stays valid for the run.
    static QHash<QString, QPixmap> held;
    QPixmap& p = held[fileName];
    if (p.isNull()) {
        initHelpPictureResources();
        p.load(Pictures::resourcePath(fileName));
    }
    return p;
}

void makeTransparent(QPixmap& picture)
{
    // Once marked, white is gone: marking again would find none.
    if (picture.isNull() || picture.hasAlpha())
        return;
    picture.setMask(picture.createMaskFromColor(Qt::white, Qt::MaskInColor));
}

QPixmap compose(const QPixmap& face, const QPixmap& mask, QSize size)
{
    if (face.isNull() || size.isEmpty())
        return QPixmap();
    QImage composed(size, QImage::Format_ARGB32);
    composed.fill(Qt::transparent);
    {
        QPainter p(&composed);
        p.drawPixmap(0, 0, face);
    }
    if (!mask.isNull()) {
        // The mask covers its face from the top-left corner; outside it
        // nothing of the face shows.
        QImage m(size, QImage::Format_Grayscale8);
        m.fill(Qt::white);
        QPainter p(&m);
        p.drawImage(0, 0, mask.toImage());
        p.end();
        composed = Pictures::applyMask(composed, m);
    }
    return QPixmap::fromImage(composed);
}

} // namespace HelpPictures
