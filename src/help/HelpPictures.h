// The help window's pictures: faces and masks of the drawn toolbar and tab
// buttons, the buttons under the lists, the splitter handle, the Find icon
// and the contents list's row icons. Each getter loads its ".bmp" from the
// program's resources on its earliest call and hands out that same picture
// ever after; a picture that cannot be read is tried again at the next call.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace HelpPictures {

// The picture of that file name ("navback.bmp"); null when it cannot be read.
QPixmap& picture(const QString& fileName);
// The 29 file names.
QStringList fileNames();

// Marks white as transparent (the picture keeps no white pixels).
void makeTransparent(QPixmap& picture);

// Draws face through mask (white transparent, black opaque) into a new
// picture of the face's size: the composed picture of a drawn button.
QPixmap compose(const QPixmap& face, const QPixmap& mask, QSize size);

} // namespace HelpPictures

#define ZN7_HELP_PICTURE(name) \
    inline QPixmap& _x_##name() { return HelpPictures::picture(QStringLiteral(#name ".bmp")); }
ZN7_HELP_PICTURE(navback)
ZN7_HELP_PICTURE(navbackcr)
ZN7_HELP_PICTURE(navbackmask)
ZN7_HELP_PICTURE(navnext)
ZN7_HELP_PICTURE(navnextcr)
ZN7_HELP_PICTURE(navnextmask)
ZN7_HELP_PICTURE(navhistory)
ZN7_HELP_PICTURE(navhistorycr)
ZN7_HELP_PICTURE(navhistorymask)
ZN7_HELP_PICTURE(navhome)
ZN7_HELP_PICTURE(navhomemask)
ZN7_HELP_PICTURE(navprint)
ZN7_HELP_PICTURE(navprintmask)
ZN7_HELP_PICTURE(contentsmask)
ZN7_HELP_PICTURE(navindex)
ZN7_HELP_PICTURE(navindexmask)
ZN7_HELP_PICTURE(navsearch)
ZN7_HELP_PICTURE(navsearchmask)
ZN7_HELP_PICTURE(navlstup)
ZN7_HELP_PICTURE(navlstdown)
ZN7_HELP_PICTURE(navtssmall)
ZN7_HELP_PICTURE(navtslarge)
ZN7_HELP_PICTURE(navlstcoll)
ZN7_HELP_PICTURE(navlstexp)
ZN7_HELP_PICTURE(navfind)
ZN7_HELP_PICTURE(grabber)
ZN7_HELP_PICTURE(bookblue)
ZN7_HELP_PICTURE(bookblueopen)
ZN7_HELP_PICTURE(docwhite)
#undef ZN7_HELP_PICTURE
