// One parsed line of a directory listing: the entry's name and kind and, as
// far as the line gives them, size, date, time and permission letters. Made
// by FTPSessionClass::ParseDirListLine from a LIST line (the Unix form, a
// month name among the fields, or the DOS form) and by
// FTPSessionClass::ParseMachineListLine from an MLSD line (RFC 3659). The
// name is taken by its position in the line, every blank in it kept: in the
// Unix form it is the rest of the line after the date and time and the one
// blank that separates them. A Unix symbolic link is marked IsLink besides
// IsDir and IsFile (it may lead to either); its Name is the link's own,
// without the arrow and the target (LinkText keeps both).
#pragma once

#include <QString>
#include <QtGlobal>

class FTPParsedDirListLineClass {
public:
    QString Name;
    bool IsDir = false;
    bool IsFile = false;
    bool IsLink = false;
    qint64 Size = 0;
    // Size holds the entry's size as the line states it (a field of digits
    // only, or an MLSD size fact).
    bool HasSize = false;
    QString ModTime;
    QString ModDate;
    QString Permissions;
    // A link's text after the date: its name, " -> " and its target.
    QString LinkText;
    // The line should name an entry, but no name can be found in it by its
    // form: it is reported, never guessed at. An empty line, a "total" line
    // and the MLSD entries of the directory itself and its parent name no
    // entry and are not unreadable.
    bool Unreadable = false;
};
