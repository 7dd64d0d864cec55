// The local folders of a tree download, from the one the tree goes into
// down to the one being filled. Each is held open from the moment it is
// made (or found): a folder is made inside its parent's descriptor, under
// a name no other program knows, opened there without following a link,
// and only then given its name by a rename that never replaces, so the
// folder held is the one made; what goes inside it (its
// files' partial files, its subfolders) is made relative to that
// descriptor, never by its path again. Another program that renames a
// folder of the walk and puts a link (or another folder) in its place
// therefore never gets a file of the download written where the link
// leads; the walk sees that its folder is no longer under its name and
// stops, saying so. A tree upload holds the folders it reads the same way,
// taking each one it lists (Hold) instead of making it.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include <sys/types.h>

class FTPWalkFolders {
public:
    FTPWalkFolders() = default;
    ~FTPWalkFolders() { Clear(); }
    FTPWalkFolders(const FTPWalkFolders&) = delete;
    FTPWalkFolders& operator=(const FTPWalkFolders&) = delete;

    // The folder the tree goes into, the person's choice, opened by its
    // path (ending with a separator). False with why when it cannot be.
    bool Begin(const QString& path, QString& why);
    // Makes the folder name inside the innermost one held, or takes the
    // folder that is there, and holds it. False with why (a whole error
    // text) when it cannot be made, is a link or anything but a folder, or
    // another program put something under its name as it was made.
    bool Enter(const QString& name, QString& why);
    // Holds the folder name inside the innermost one without making it: the
    // folder a walk listed there, known by its device and inode (path: as
    // the texts name it). A link is followed only when throughLink (one
    // stood there when the walk listed the folder). False, with errno set,
    // when it cannot be opened, or ESTALE when what stands under the name
    // is not that folder.
    bool Hold(const QByteArray& name, const QString& path, bool throughLink, dev_t dev, ino_t ino);
    // Lets the innermost folder go (the walk climbs back to its parent).
    void Leave();
    void Clear();
    bool Active() const { return !m_Levels.empty(); }
    // The innermost folder's descriptor (-1 when none is held) and its path
    // as the walk named it, ending with a separator.
    int Innermost() const { return m_Levels.empty() ? -1 : m_Levels.back().fd; }
    // The descriptor of the folder the tree goes into (-1 when none is held).
    int Outermost() const { return m_Levels.empty() ? -1 : m_Levels.front().fd; }
    QString InnermostPath() const { return m_Levels.empty() ? QString() : m_Levels.back().path; }
    // Every folder the walk made or entered still stands under its name in
    // its parent; otherwise false with why.
    bool Intact(QString& why) const;
    // The first folder held that no longer stands under its name (as the
    // texts name it, without a separator at its end); empty when all do.
    QString Replaced() const;

private:
    struct Level {
        int fd = -1;
        QByteArray name; // in the parent
        QString path;    // as the texts name it, ending with a separator
        dev_t dev = 0;
        ino_t ino = 0;
        bool throughLink = false; // reached through a link that stood under the name
    };
    std::vector<Level> m_Levels;
};
