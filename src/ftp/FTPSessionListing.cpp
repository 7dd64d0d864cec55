// Directory listing: the listing of the server's working directory (LIST,
// or NLST for names only) into DirectoryFileList, on a logged-on session
// and as a whole session of its own; the filing of a walk's listings into
// its directory nodes; and the server-path helpers that listings and the
// walks share.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPDataSocket.h"

#include <QStringDecoder>

#include <utility>

#include <unistd.h>

QString FTPSessionClass::JoinServerPath(const QString& directory, const QString& name)
{
    return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

QString FTPSessionClass::NormalServerPath(const QString& path)
{
    QString normal;
    normal.reserve(path.size());
    for (const QChar c : path)
        if (c != '/' || !normal.endsWith('/'))
            normal += c;
    if (normal.size() > 1 && normal.endsWith('/'))
        normal.chop(1);
    return normal;
}

QString FTPSessionClass::QuotedPath(const QString& reply)
{
    const qsizetype open = reply.indexOf('"');
    if (open < 0)
        return QString();
    QString path;
    for (qsizetype i = open + 1; i < reply.size(); ++i) {
        if (reply.at(i) != '"') {
            path += reply.at(i);
        } else if (i + 1 < reply.size() && reply.at(i + 1) == '"') {
            path += '"';
            ++i;
        } else {
            break;
        }
    }
    return path;
}

void FTPSessionClass::GetDirList()
{
    if (!BeginLoggedOnOperation(SessionType::GetDirListImmediate))
        return;
    DirectoryFileList.clear();
    UnreadableListingLines.clear();
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::ExecuteGetDirListImmediateSteps(const QString& line, qint64 code)
{
    if (StepIs("START"))
        StartDataPrelude();
    else if (!listingSteps(line, code, [this] {
                 SucceedOperation(QStringLiteral("The file list has been transferred."));
             }))
        UnknownStepEnding();
}

// From the data connection to the end of the listing; listed() runs once the
// server has confirmed the listing and closed the data connection.
bool FTPSessionClass::listingSteps(const QString& line, qint64 code,
                                   const std::function<void()>& listed)
{
    if (DataPreludeStep(line, code, [this] {
            NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QString());
        }))
        return true;
    if (StepIs("NEXT")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"), QString());
        else
            ErrorEnding(line);
    } else if (StepIs("PWD")) {
        if (code != 257) {
            ErrorEnding(line);
            return true;
        }
        CurrentWorkingDirectory = QuotedPath(line);
        QString command = UseNameList ? QStringLiteral("NLST") : QStringLiteral("LIST");
        if (ShowInvisible)
            command += QStringLiteral(" -a");
        NextFTPStep(QStringLiteral("LIST"), command,
                    QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
    } else if (StepIs("LIST")) {
        transferCommandStep(line, code, "LISTEND");
    } else if (StepIs("LISTEND")) {
        if (code != 200)
            ErrorEnding(line);
        else if (AwaitDataClose())
            listed();
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::StartGetDirList()
{
    DirectoryFileList.clear();
    UnreadableListingLines.clear();
    StartWholeSession(SessionType::GetDirList,
                      QStringLiteral("Start Get Directory List Sequence"));
}

void FTPSessionClass::ExecuteGetDirListSteps(const QString& line, qint64 code)
{
    if (!logonAndEnterStep(line, code, [this] { asciiListingType(); })
        && !typeThenPreludeStep(line, code) && !listingSteps(line, code, [this] { sendQuit(); })
        && !quitStep(QStringLiteral("The file list has been transferred.")))
        UnknownStepEnding();
}

// Whole sessions list their first directory in ASCII: "TYPE A", whose 200
// starts the data connection of the listing (typeThenPreludeStep).
void FTPSessionClass::asciiListingType()
{
    NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE A"),
                QStringLiteral("Change transfer type to ASCII."));
}

// The end of a whole session: QUIT, and any reply to it ends the session
// with its success text, which closes both connections.
void FTPSessionClass::sendQuit()
{
    NextFTPStep(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
}

bool FTPSessionClass::quitStep(const QString& successText)
{
    if (!StepIs("QUIT"))
        return false;
    if (CommandSocket)
        Buffer += CommandSocket->readAll();
    EndFTPSession(successText);
    return true;
}

// --- The listings of a walk -----------------------------------------------
//
// Each listing of a recursive download or delete is filed into the node of
// the directory it lists. Every entry the walk cannot take is left out with
// a line that names it (reported once the listing has been filed, counted,
// and the walk then ends as failed): a line that names no entry clearly, a
// name the encoding cannot read, a name that is no single path element, a
// link (a download never follows one; a delete removes the link itself),
// what is neither a file nor a folder, and, in a delete on a server that may
// take "\" for a separator, a name holding one.

namespace {
// A name or line as a report shows it: control characters as "?".
QString shown(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = '?';
    return text;
}

bool isDeleteWalk(FTPSessionClass::SessionType type)
{
    return type == FTPSessionClass::SessionType::DeleteDir
           || type == FTPSessionClass::SessionType::DeleteDirImmediate;
}
} // namespace

void FTPSessionClass::leaveOut(const QString& what, const QString& name)
{
    recordLeftOut(what + shown(JoinServerPath(CurrentWorkingDirectory, name)));
}

void FTPSessionClass::recordLeftOut(const QString& line)
{
    m_LeftOutLines << line;
    if (!m_LeftOutFolders.contains(CurrentWorkingDirectory))
        m_LeftOutFolders << CurrentWorkingDirectory;
}

bool FTPSessionClass::holdsLeftOut(const QString& folder) const
{
    const QString below = folder.endsWith('/') ? folder : folder + '/';
    for (const QString& f : m_LeftOutFolders)
        if (f == folder || f.startsWith(below))
            return true;
    return false;
}

// Said by the walk once a listing has been filed, not while it is: a status
// line lets events run.
void FTPSessionClass::reportLeftOut()
{
    for (const QString& line : std::exchange(m_LeftOutLines, QStringList())) {
        ++m_LeftOutCount;
        statusLine(line);
    }
}

bool FTPSessionClass::endIfLeftOut(const QString& operation)
{
    reportLeftOut();
    if (m_LeftOutCount == 0)
        return false;
    EndFTPSession(QStringLiteral("Error: %1 %2 left out of the %3, each named above.")
                      .arg(m_LeftOutCount)
                      .arg(m_LeftOutCount == 1 ? QStringLiteral("entry was") : QStringLiteral("entries were"))
                      .arg(operation));
    return true;
}

// Lines end with LF (a CR before it is dropped); a CR anywhere else is part
// of a name, which is then left out. Each line is read in the encoding in
// use on its own, so one name it cannot read costs only that entry.
void FTPSessionClass::FileWalkListing(const QByteArray& listing)
{
    QStringList lines;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        QStringDecoder decoder(m_Encoding);
        const QString text = decoder.decode(line);
        if (decoder.hasError()) {
            if (m_ListingPass != ListingPass::Check)
                recordLeftOut(QStringLiteral("Left out a listing line the server's encoding (") + encodingName()
                              + QStringLiteral(") cannot read: ") + EscapedBytes(line));
            continue;
        }
        lines << text;
    }
    fileWalkLines(lines, m_ListingPass == ListingPass::Machine);
}

QString FTPSessionClass::EscapedBytes(const QByteArray& raw)
{
    QString shown;
    for (qsizetype i = 0; i < raw.size();) {
        const uchar lead = uchar(raw.at(i));
        const int length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
                                             : lead >= 0xf0 && lead < 0xf5 ? 4 : 0;
        if (length > 0 && i + length <= raw.size()) {
            QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            const QString piece = utf8.decode(raw.mid(i, length));
            if (!utf8.hasError() && !(length == 1 && (lead < 0x20 || lead == 0x7f))) {
                shown += piece;
                i += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
        ++i;
    }
    return shown;
}

void FTPSessionClass::ListingArrived(const QByteArray& listing)
{
    QStringList lines;
    UnreadableListingLines.clear();
    for (const QByteArray& line : listing.split('\n')) {
        QStringDecoder decoder(m_Encoding);
        const QString text = decoder.decode(line);
        if (decoder.hasError())
            UnreadableListingLines << QStringLiteral("Left out a listing line the server's encoding (")
                                          + encodingName() + QStringLiteral(") cannot read: ")
                                          + EscapedBytes(line.endsWith('\r') ? line.chopped(1) : line);
        else
            lines << text;
    }
    DirectoryFileList = lines.join('\n');
}

void FTPSessionClass::FileWalkListingText(const QString& listing)
{
    QStringList lines = listing.split('\n');
    for (QString& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    fileWalkLines(lines, m_ListingPass == ListingPass::Machine);
}

void FTPSessionClass::fileWalkLines(const QStringList& lines, bool machine)
{
    if (CurrentDirectoryIndex < 0 || CurrentDirectoryIndex >= DirList.size()) {
        EndFTPSession(QStringLiteral("Error: No remote directory to file the list into."));
        return;
    }
    if (m_ListingPass == ListingPass::Check) {
        m_CheckKinds.clear();
        m_CheckLinks.clear();
        for (const QString& line : lines) {
            const FTPParsedDirListLineClass e = ParseDirListLine(line);
            if (e.Unreadable || e.Name.isEmpty())
                continue;
            if (e.IsLink)
                m_CheckLinks << e.LinkText;
            else
                m_CheckKinds.insert(e.Name, e.IsDir ? 'd' : e.IsFile ? 'f' : 'o');
        }
        return;
    }
    // A link's text in the LIST kept for the check: the MLSD name followed
    // by its arrow (a server may show a link in MLSD as what it points at).
    const auto takeLink = [this](const QString& name) {
        for (int i = 0; i < m_CheckLinks.size(); ++i) {
            const QString& text = m_CheckLinks.at(i);
            if (text == name || text.startsWith(name + QLatin1String(" -> "))) {
                m_CheckLinks.removeAt(i);
                return true;
            }
        }
        return false;
    };
    for (const QString& line : lines) {
        FTPParsedDirListLineClass e = machine ? ParseMachineListLine(line) : ParseDirListLine(line);
        if (e.Unreadable) {
            recordLeftOut(QStringLiteral("Left out a listing line that names no entry clearly: ")
                          + shown(line));
            continue;
        }
        if (e.Name.isEmpty())
            continue;
        if (machine) {
            // Only what both listings agree on is used.
            if (e.IsLink) {
                takeLink(e.Name);
            } else if (m_CheckKinds.contains(e.Name)) {
                const char kind = m_CheckKinds.take(e.Name);
                if (!(kind == 'd' && e.IsDir) && !(kind == 'f' && e.IsFile)
                    && !(kind == 'o' && !e.IsDir && !e.IsFile)) {
                    leaveOut(QStringLiteral("Left out an entry the server lists as two different kinds: "),
                             e.Name);
                    continue;
                }
            } else if (takeLink(e.Name)) {
                e.IsLink = e.IsDir = e.IsFile = true;
            } else {
                leaveOut(QStringLiteral("Left out an entry missing from the server's other listing: "),
                         e.Name);
                continue;
            }
        }
        fileWalkEntry(e);
    }
    if (machine)
        checkMachineListingEnd();
}

// What the LIST named and the MLSD did not.
void FTPSessionClass::checkMachineListingEnd()
{
    for (auto it = m_CheckKinds.cbegin(); it != m_CheckKinds.cend(); ++it)
        if (it.key() != QLatin1String(".") && it.key() != QLatin1String(".."))
            leaveOut(QStringLiteral("Left out an entry missing from the server's machine listing: "),
                     it.key());
    m_CheckKinds.clear();
    // A link the MLSD left out (one that leads nowhere, say): a delete
    // still removes it by the name its LIST line gives.
    for (const QString& text : std::exchange(m_CheckLinks, QStringList())) {
        FTPParsedDirListLineClass e;
        e.Name = text.left(text.indexOf(QLatin1String(" -> ")));
        e.IsLink = e.IsDir = e.IsFile = true;
        fileWalkEntry(e);
    }
}

void FTPSessionClass::fileWalkEntry(FTPParsedDirListLineClass e)
{
    const bool deleting = isDeleteWalk(FTPSessionType);
    FTPDirectoryClass& node = DirList[int(CurrentDirectoryIndex)];
    const QString& name = e.Name;
    // The directory itself and its parent, as "LIST -a" shows them.
    if (e.IsDir && !e.IsLink && (name == QLatin1String(".") || name == QLatin1String("..")))
        return;
    if (!IsSafeLocalName(name)) {
        // Not joined to the directory: the name itself is the news.
        recordLeftOut(QStringLiteral("Left out a name that is no single file or folder name, in ")
                      + shown(CurrentWorkingDirectory) + QStringLiteral(": \"") + shown(name) + '"');
        return;
    }
    if (deleting && !m_ServerIsUnix && name.contains('\\')) {
        leaveOut(QStringLiteral("Left out a name holding \"\\\", which this server may read as a "
                                "folder separator: "),
                 name);
        return;
    }
    if (!deleting && !e.IsLink && (e.IsDir || e.IsFile) && tooLongHere(e.IsDir, name))
        return;
    if (e.IsLink) {
        // Never followed: what it points at may lie outside the tree.
        if (deleting)
            node.AddFile(name);
        else
            leaveOut(QStringLiteral("Left out a link: "), name);
    } else if (e.IsDir) {
        const QString path = JoinServerPath(CurrentWorkingDirectory, name);
        const QString parent = node.GetName();
        node.AddSubDirectory(path);
        DirList.append(FTPDirectoryClass(path, parent));
    } else if (e.IsFile) {
        node.AddFile(name, e.HasSize ? e.Size : -1);
    } else {
        leaveOut(QStringLiteral("Left out what is neither a file nor a folder: "), name);
    }
}

// A download walk leaves out a file or folder whose name (or, for a file,
// its partial file's name) the local disk cannot hold, and goes on.
bool FTPSessionClass::tooLongHere(bool folder, const QString& name)
{
    const long most = m_WalkFolders.Active() ? ::fpathconf(m_WalkFolders.Innermost(), _PC_NAME_MAX) : -1;
    const qsizetype bytes = QFile::encodeName(name).size();
    const qsizetype partBytes = QFile::encodeName(FTPPartialFile::PartialPath(name)).size();
    if (most <= 0 || (bytes <= most && (folder || partBytes <= most)))
        return false;
    const QString what = folder ? QStringLiteral("Left out a folder whose name is longer than the local disk "
                                                 "allows (%1 bytes, at most %2): ").arg(bytes).arg(most)
                         : bytes > most ? QStringLiteral("Left out a file whose name is longer than the local disk "
                                                         "allows (%1 bytes, at most %2): ").arg(bytes).arg(most)
                                        : QStringLiteral("Left out a file whose partial file's name would be longer "
                                                         "than the local disk allows (%1 bytes, at most %2): ")
                                              .arg(partBytes)
                                              .arg(most);
    leaveOut(what, name);
    return true;
}

// Whole-session walks: the folder the log-on left the session in is asked
// for only when the start folder is relative.
void FTPSessionClass::resolveStart(const std::function<void()>& next)
{
    ServerDirectory = NormalServerPath(ServerDirectory);
    if (ServerDirectory.isEmpty() || ServerDirectory.startsWith('/')) {
        next();
        return;
    }
    NextFTPStep(QStringLiteral("STARTPWD"), QStringLiteral("PWD"),
                QStringLiteral("Get the log-on directory, to find ") + ServerDirectory);
}

bool FTPSessionClass::resolveStartStep(const QString& line, qint64 code,
                                       const std::function<void()>& next)
{
    if (!StepIs("STARTPWD"))
        return false;
    QString home;
    if (!readWorkingDirectory(line, code, home))
        return true;
    ServerDirectory = NormalServerPath(JoinServerPath(home, ServerDirectory));
    next();
    return true;
}

void FTPSessionClass::whereThen(const QStringList& names, const std::function<void()>& next)
{
    bool relative = false;
    for (const QString& name : names)
        relative = relative || !name.startsWith('/');
    if (!relative || !m_Where.isEmpty()) {
        next();
        return;
    }
    NextFTPStep(QStringLiteral("WHERE"), QStringLiteral("PWD"),
                QStringLiteral("Get the working directory, to name the path in full."));
}

bool FTPSessionClass::whereStep(const QString& line, qint64 code, const std::function<void()>& next)
{
    if (!StepIs("WHERE"))
        return false;
    if (readWorkingDirectory(line, code, m_Where))
        next();
    return true;
}

QString FTPSessionClass::serverPath(const QString& name) const
{
    if (name.isEmpty() || name.startsWith('/') || m_Where.isEmpty())
        return name;
    return JoinServerPath(m_Where, name);
}

// Only a quoted absolute path names a folder that full paths can be built
// from: a relative one, a drive letter or an unquoted answer does not.
bool FTPSessionClass::readWorkingDirectory(const QString& line, qint64 code, QString& directory)
{
    if (code != 257) {
        ErrorEnding(line);
        return false;
    }
    const QString path = QuotedPath(line);
    if (!line.contains('"') || !path.startsWith('/')) {
        EndFTPSession(QStringLiteral("Error: The server's working directory could not be read from its "
                                     "answer to PWD (")
                      + line + QStringLiteral("): a full path in double quotes was expected."));
        return false;
    }
    directory = NormalServerPath(path);
    return true;
}

bool FTPSessionClass::startMachineListing()
{
    if (m_ListingPass != ListingPass::Check)
        return false;
    m_ListingPass = ListingPass::Machine;
    if (!PassiveMode)
        NextDataPort();
    StartDataPrelude("MLSD");
    return true;
}
