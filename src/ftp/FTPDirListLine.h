// One parsed line of a full directory listing (LIST): the entry's name and
// kind and, as far as the line gives them, size, date, time and permission
// letters. Made by FTPSessionClass::ParseDirListLine, which reads the Unix
// form (a month name among the fields) and the DOS form. A Unix symbolic
// link is marked IsLink besides IsDir and IsFile (it may lead to either);
// its Name is the link's own, without the arrow and the target.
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
    QString ModTime;
    QString ModDate;
    QString Permissions;
};
