// One FTP client session: the server and log-in, the remote and local
// directories, the control connection (FTPCommandSocket), the data connection
// (FTPDataSocket), the time-out (FTPConnectionTimer) and the reporting object
// (FTPStatusClass). The sockets and the timer know nothing of the session:
// it tells them what to do and hears from them by their signals. A caller
// sets the options as one value (Options), names its files and folders,
// and calls one public starter, which returns at once; the private step
// engine then calls the operation's step method with each complete server
// reply until the operation ends through the reporting object. Widget-free:
// the firmware fetch, the console driver zn7ftp and the tests drive it
// alike.
//
// How to add an operation
// -----------------------
// 1. Give it its own source file (FTPSessionDownload.cpp, FTPSessionUpload.cpp
//    ...); declare its starter among the public operations and its step
//    method among the private step methods.
// 2. Add its enumerator to SessionType and one row
//    {SessionType::X, &FTPSessionClass::ExecuteXSteps} to the dispatch table
//    in FTPStepEngine.cpp.
// 3. Starter on a logged-on session:
//        if (!BeginLoggedOnOperation(SessionType::X)) return;
//        ...own preparation...
//        NextFTPStep("START", "NOOP", "status text");   // nothing after it
//    A whole-session starter calls StartWholeSession(SessionType::X, "status") and
//    its step method begins with `if (WholeSessionLogonStep(reply, code,
//    [this] { first own step })) return;`.
// 4. The step method receives only complete replies (the engine reads
//    multi-line replies as RFC 959 says, and swallows late replies that an
//    earlier operation still owed), so it needs no reply filter. Shape:
//        if (StepIs("PASV") || ...) { if (DataPreludeStep(line, code, next)) return; }
//        else if (StepIs("RETR")) { ... } else UnknownStepEnding();
//    Error endings go through ErrorEnding(line); success through
//    SucceedOperation(text) (logged-on) or the QUIT step (whole session).
// 5. Transfers: StartDataPrelude() picks PASV or PORT (listening before PORT
//    goes out); the data socket does the rest. After the final transfer
//    reply, TransferEndStep() ends the operation only once the data
//    connection has closed as well (bounded by the time-out).
#pragma once

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPDirListLine.h"
#include "ftp/FTPDirectoryClass.h"
#include "ftp/FTPUploadFile.h"
#include "ftp/FTPWalkFolders.h"

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class FTPCommandSocket;
class FTPConnectionTimer;
class FTPStatusClass;

// Tests that check the engine's own state reach it through this peer.
struct FTPSessionTestPeer;

class FTPSessionClass {
    friend struct FTPSessionTestPeer;

public:
    // The operation a session runs; its step method is chosen by it.
    enum class SessionType {
        None,
        AbortTransfer, ChangeDir, ParentDir, GetWorkingDir, Logon, Logoff, GetSystemInfo, GetStatus,
        SITECommand, DirectCommand,
        GetDirList, GetDirListImmediate, GetFile, GetSingleFile, RestartGetSingleFile, GetDir,
        GetDirImmediate,
        PutFile, PutSingleFile, RestartPutSingleFile, PutDir, PutDirImmediate,
        DeleteFile, DeleteSingleFile, DeleteDir, DeleteDirImmediate, RemoveDir, MakeDir, RenameFile,
        RenameSingleFile, ChmodSingleFile,
    };

    // Bounds on what the server sends (memory stays flat whatever it does).
    static constexpr int kMaxReplyLineBytes = 8192;
    static constexpr int kMaxReplyLines = 1000;
    static constexpr qint64 kMaxListingBytes = 16 * 1024 * 1024;
    // The largest file a download takes unless the caller sets a bound of
    // its own (MaxDownloadBytes); a longer one ends the operation.
    static constexpr qint64 kDefaultMaxDownloadBytes = qint64(4) * 1024 * 1024 * 1024;
    // How deep a recursive download or delete goes below its top directory.
    static constexpr int kMaxWalkDepth = 64;

    FTPSessionClass();
    explicit FTPSessionClass(const QString& name);
    virtual ~FTPSessionClass();
    FTPSessionClass(const FTPSessionClass&) = delete;
    FTPSessionClass& operator=(const FTPSessionClass&) = delete;

    // What a caller sets before an operation: the server and log-in, how
    // the connections are made, and the bounds. Set as one value.
    struct Options {
        QString ServerAddress;
        QString ServerUserID;
        QString ServerPassword;
        qint64 CommandPort = 21;
        bool PassiveMode = true;
        qint64 DataPortStart = 30003;
        qint64 DataPortEnd = 30100;
        // Explicit TLS (AUTH TLS); with RequireProtectedData a server that
        // refuses to protect the data connections (PROT P answered 534)
        // ends the log-on instead of data going in the clear.
        bool FTPS = false;
        bool RequireProtectedData = false;
        // A PEM file of certificate authorities trusted besides the
        // system's, for private servers with certificates of their own.
        QString CACertificateFile;
        qint64 TimeoutMs = 20000;
        // The encoding of names and replies until the log-on has asked the
        // server: after it, names travel in UTF-8 when the server announces
        // it (FEAT) or accepts "OPTS UTF8 ON", unless FixedEncoding keeps
        // this one.
        QStringConverter::Encoding ServerTextEncoding = QStringConverter::Latin1;
        bool FixedEncoding = false;
        QString TransferType = QStringLiteral("I");
        // The largest file a download takes; a longer one ends it.
        qint64 MaxDownloadBytes = kDefaultMaxDownloadBytes;
        qint64 SendBufferSize = 2048;
        // Listings: names only (NLST), and "-a" for hidden entries.
        bool UseNameList = false;
        bool ShowInvisible = false;
        // The mode ChmodSingleFile sets ("644").
        QString ChmodMask;
    };
    void SetOptions(const Options& options);
    Options GetOptions() const;

    // --- Set-up and accessors -------------------------------------------
    void SetLoginInfo(const QString& address, const QString& user, const QString& password);
    void AddFileName(const QString& name);
    void SetLocalDirectoryPathName(const QString& path) { LocalDirectory = path; }
    void SetServerDirectoryPathName(const QString& path) { ServerDirectory = path; }
    QString GetLocalDirectoryPathName() const { return LocalDirectory; }
    QString GetServerDirectoryPathName() const { return ServerDirectory; }
    QString GetNextFileName();
    qint64 GetFileCount() const { return qint64(Files.size()) - 1; }
    void DeleteFileName(const QString& name);
    void NextDataPort();
    void SetTimeoutSeconds(qint64 seconds) { Timeout = seconds * 1000; }
    void SetStatusReporting(bool on);
    void SetServerEncoding(QStringConverter::Encoding encoding) { ServerTextEncoding = encoding; }
    // The encoding names and replies travel in now (see ServerTextEncoding).
    QStringConverter::Encoding NameEncoding() const { return m_Encoding; }
    // Every character of text can be written in the encoding (Latin-1 or
    // UTF-8, the two the session speaks).
    static bool Encodable(const QString& text, QStringConverter::Encoding encoding);
    // The server offered machine listings (MLST in its FEAT reply).
    bool MachineListing() const { return m_MachineListing; }
    void SetLocalFolderItem(const QFileInfo& item);
    void SetDataPortRange(qint64 start, qint64 end);
    void SetCAFile(const QString& path) { CACertificateFile = path; }
    // --- What an operation leaves for its caller --------------------------
    // The listing (GetDirList, StartGetDirList), lines as the server sent
    // them, and the lines the encoding in use could not read, as shown to
    // a person.
    QString DirectoryListing() const { return DirectoryFileList; }
    QStringList UnreadableListing() const { return UnreadableListingLines; }
    // The names still in the file list, and the local walk's paths.
    QStringList FileNames() const { return Files; }
    QStringList PathList() const { return Paths; }
    // The local port the next active data connection listens on.
    qint64 ActiveDataPort() const { return DataPort; }
    // The control connection is open (a logged-on session keeps it).
    bool Connected() const;
    // No connection is left (a whole session drops both at its end).
    bool ConnectionsDropped() const { return CommandSocket.isNull() && DataSocket.isNull(); }
    // Replaces the reporting object (a caller's own subclass).
    void SetStatus(std::unique_ptr<FTPStatusClass> status);
    // The current step of the operation (for the status bridge).
    QString GetCurrentFTPStep() const { return CurrentFTPStep; }
    SessionType GetFTPSessionType() const { return FTPSessionType; }
    // The operation sends files to the server (a file, a list, a resumed
    // file or a folder tree).
    bool IsUpload() const;
    QString GetQuellmarkVersion() const { return QStringLiteral("5.0.0"); }
    double CalcSessionTime() const;
    bool VerifyNoLogin() const;


    // --- The 227 reply (PASV) ---------------------------------------------
    static qint64 CalculatePassivePort(const QString& reply);
    static QString CalculatePassiveAddress(const QString& reply);

    // --- Paths and local files ------------------------------------------
    QString GetDirFromPath(const QString& path) const;
    QString UpOneLocalDirectory(const QString& path) const;
    static QString GetFileFromPath(const QString& path);
    // The first folder of path that does not exist; empty when it does.
    static QString MissingFolder(const QString& path);
    qint64 GetCurrentDirectoryIndex(const QString& name) const;
    void DeleteLocalFile(const QString& name);
    void DeleteLocalFile(const QFileInfo& item);
    // A name from outside that may become a file in the local folder, or
    // be joined to a server directory: one path element, not "." or "..",
    // no control characters (a leading "-" is kept).
    static bool IsSafeLocalName(const QString& name);

    // --- Listing lines ----------------------------------------------------
    static FTPParsedDirListLineClass ParseDirListLine(const QString& line);
    static FTPParsedDirListLineClass ParseMachineListLine(const QString& line);
    static QString Squeeze(const QString& text, const QString& characters);
    // Bytes as text for a person: what reads as UTF-8 as it is, every other
    // byte (and every control character) as \xNN.
    static QString EscapedBytes(const QByteArray& raw);

    // --- Ending -------------------------------------------------------------
    void EndFTPSession(const QString& message);
    void CancelFTPSession(const QString& message);
    static bool SuccessfulMessage(const QString& text);
    // The text is a command that sends a password ("PASS" and a blank).
    static bool IsPasswordCommand(const QString& text);

    // The lines naming what the listings filed so far left out, not yet
    // reported (the walk reports them once a listing has been filed).
    const QStringList& PendingLeftOut() const { return m_LeftOutLines; }
    // Once PROT P has been accepted the data connections are protected too.
    bool DataProtected() const { return m_DataProtected; }
    // True while an operation runs (started and not yet ended).
    bool OperationActive() const { return m_OperationActive; }

    // --- Log-on, log-off and the one-command operations -----------------
    void Logon();
    void Logoff();
    void ChangeDir();
    void GetWorkingDir();
    void ParentDir();
    void GetStatus();
    void GetSystemInfo();
    void AbortTransfer();
    void SITECommand(const QString& text);
    void DirectCommandOp(const QString& text); // the operation named DirectCommand

    // --- Listing and single-file download on a logged-on session ----------
    void GetDirList();
    void GetSingleFile();

    // --- Operations added by later files go here ------------------------
    // Downloads (FTPSessionDownload.cpp): whole-session download of the
    // file list, restarted single-file download, recursive directory
    // download on a logged-on session and as a whole session.
    void StartGetFile();
    void RestartGetSingleFile();
    void GetDir();
    void StartGetDir();
    // Listing as a whole session (FTPSessionListing.cpp).
    void StartGetDirList();
    // The size a "213 N" reply to SIZE gives (the whole number N begins
    // with); -1 when the line is not of that form.
    static qint64 SizeReplyValue(const QString& line);
    // The modification time a "213" reply to MDTM gives (digits, with a
    // fraction where the server gives one), empty when the line is not of
    // that form; and such a time as a person reads it.
    static QString ModificationReplyValue(const QString& line);
    static QString ShownModificationTime(const QString& modified);
    // A server directory and a name in it, joined by one "/".
    static QString JoinServerPath(const QString& directory, const QString& name);
    // The directory a 257 reply names: the text between its first double
    // quote and the closing one, a doubled quote standing for one.
    static QString QuotedPath(const QString& reply);
    // The one form in which server paths are compared: runs of "/" as one,
    // no "/" at the end ("/" itself stays "/").
    static QString NormalServerPath(const QString& path);

    // Upload (FTPSessionUpload.cpp): one file or every file of the list,
    // a resumed upload, and a local folder tree, on a logged-on session
    // (PutSingleFile, RestartPutSingleFile, PutDir) or in a session of its
    // own (StartPutFile, StartPutDir).
    void PutSingleFile();
    void StartPutFile();
    void RestartPutSingleFile();
    void PutDir();
    void StartPutDir();
    // The local folder walk: appends the entries of the item at path to the
    // path list (Files and Paths); false when it ended the operation.
    bool GetFiles(const QString& prefix, const QString& path);
    void AddFile(const QFileInfo& item) { FileFolderItems.append(item); }
    QFileInfo GetNextFolderItem();

    // File management (FTPSessionFiles.cpp).
    void DeleteSingleFile();
    void StartDeleteFile();
    void DeleteDir();
    void StartDeleteDir();
    void RenameSingleFile();
    void StartRenameFile();
    void ChmodSingleFile();
    void MakeDir();
    void RemoveDir();

private:
    // Building blocks of the operations (see "How to add an operation").
    // names: the names the operation will send, refused before anything
    // is sent when the encoding in use cannot carry them.
    bool BeginLoggedOnOperation(SessionType type, const QStringList& names = {});
    void StartWholeSession(SessionType type, const QString& status);
    bool WholeSessionLogonStep(const QString& line, qint64 code,
                               const std::function<void()>& firstOwnStep);
    bool StepIs(const char* step) const;
    void ErrorEnding(const QString& line, char separator = '\n');
    QString ErrorEndingText(const QString& line, char separator = '\n') const;
    // A download ended early by the server, the connections or the clock:
    // a line that says which file it was and what became of what arrived
    // (wherever: the partial file named where it now stands); empty when no
    // download's local file is open.
    QString DownloadStopped(bool wherever = false) const;
    void UnknownStepEnding();
    void SucceedOperation(const QString& text);
    // The prelude's steps are prefix + "PASV", "NOTPASV" and "PORT", so an
    // operation that sets up data connections for several purposes tells
    // them apart ("NEXTPASV" for a file, "NEXTSUBPASV" for a listing ...).
    void StartDataPrelude(const char* prefix = "");
    bool DataPreludeStep(const QString& line, qint64 code, const std::function<void()>& next,
                         const char* prefix = "");
    void TransferEndStep(const QString& successText, const std::function<bool()>& onSuccess = {});
    // True when the server has closed the data connection of the transfer;
    // otherwise the step runs again (with code 200) once it has.
    bool AwaitDataClose();

    bool SocketsActive();
    QString BuildPortString() const;
    void CalcSetPassivePort(const QString& reply);
    void SetPassivePort(qint64 port);
    // The TLS set-up a data connection copies from the control connection.
    QSslConfiguration TlsConfiguration() const;
    // The size the server announced for the binary download under way
    // (SIZE, or the walk's listing); -1 when none is known or the transfer
    // is in ASCII, whose line ends change the count.
    qint64 AnnouncedDownloadBytes() const;

    // --- Step engine ----------------------------------------------------
    void NextFTPStep(const QString& step, const QString& command, const QString& message);
    void ParseCommandBuffer();
    void ParseCommandBuffer(qint64 code);
    void ResetConnectionTimer();

    // --- Step methods (called by the engine only) -------------------------
    void ExecuteGetFileSteps(const QString& line, qint64 code);
    void ExecuteRestartGetSingleFileSteps(const QString& line, qint64 code);
    void ExecuteGetDirImmediateSteps(const QString& line, qint64 code);
    void ExecuteGetDirSteps(const QString& line, qint64 code);
    void ExecuteGetDirListSteps(const QString& line, qint64 code);
    void ExecuteLogonSteps(const QString& line, qint64 code);
    void ExecuteLogoffSteps(const QString& line, qint64 code);
    void ExecuteChangeDirSteps(const QString& line, qint64 code);
    void ExecuteGetWorkingDirSteps(const QString& line, qint64 code);
    void ExecuteParentDirSteps(const QString& line, qint64 code);
    void ExecuteStatusSteps(const QString& line, qint64 code);
    void ExecuteSystemInfoSteps(const QString& line, qint64 code);
    void ExecuteAbortTransferSteps(const QString& line, qint64 code);
    void ExecuteSITESteps(const QString& line, qint64 code);
    void ExecuteDirectCommandSteps(const QString& line, qint64 code);
    void ExecuteGetDirListImmediateSteps(const QString& line, qint64 code);
    void ExecuteGetSingleFileSteps(const QString& line, qint64 code);
    void ExecutePutSingleFileSteps(const QString& line, qint64 code);
    void ExecutePutFileSteps(const QString& line, qint64 code);
    void ExecuteRestartPutSingleFileSteps(const QString& line, qint64 code);
    void ExecutePutDirImmediateSteps(const QString& line, qint64 code);
    void ExecutePutDirSteps(const QString& line, qint64 code);
    void ExecuteDeleteSingleFileSteps(const QString& line, qint64 code);
    void ExecuteDeleteFileSteps(const QString& line, qint64 code);
    void ExecuteDeleteDirImmediateSteps(const QString& line, qint64 code);
    void ExecuteDeleteDirSteps(const QString& line, qint64 code);
    void ExecuteRenameSingleFileSteps(const QString& line, qint64 code);
    void ExecuteRenameFileSteps(const QString& line, qint64 code);
    void ExecuteChmodSingleFileSteps(const QString& line, qint64 code);
    void ExecuteMakeDirSteps(const QString& line, qint64 code);
    void ExecuteRemoveDirSteps(const QString& line, qint64 code);

    // --- What the sockets and the timer tell the session (their signals) ---
    void CommandDataReceived(const QByteArray& bytes);
    void CommandConnectionFailed(const QString& reason);
    void CommandConnectionEncrypted();
    void DataConnectionClosed();
    // A walk's listing has arrived whole (recursive download and delete):
    // it is filed into the directory nodes, or kept to check the machine
    // listing that follows it against.
    void FileWalkListing(const QByteArray& listing);
    // A listing has arrived whole (listing operations): each line is read
    // on its own into DirectoryFileList or UnreadableListingLines.
    void ListingArrived(const QByteArray& listing);
    void FileWalkListingText(const QString& listing);
    // Reports why a TLS peer was not trusted (the handshake then fails).
    void TlsRefused(const QString& why);
    void ConnectionTimedOut();
    void DataProgress(qint64 bytes);
    // The status object, told what the operation is before each report.
    FTPStatusClass* status();
    // The data connection's next transfer, as the session's state says.
    FTPDataSocket::Setup dataSetup() const;
    // Names the file of the next transfer to the data connection.
    bool nameDataFile(const QString& name);
    FTPConnectionTimer* connectionTimer();
    // The size the server announced for the download under way (-1: none),
    // told to the data connection too, which stops at anything longer.
    void expectBytes(qint64 bytes);

    // --- State: the options as set (Options), the operation's inputs and
    // what it keeps ------------------------------------------------------
    QString ServerAddress;
    QString ServerUserID;
    QString ServerPassword;
    QString ServerDirectory;
    QString LocalDirectory;
    QStringList Files;
    QByteArray Buffer; // received control text not yet cut into lines
    qint64 SendBufferSize = 2048;
    qint64 BytesReceived = 0;
    qint64 CurrentDirectoryIndex = 0;
    qint64 CurrentFileIndex = 0;
    QString DirectoryFileList;
    // The lines of the last listing that the encoding in use cannot read
    // (left out of DirectoryFileList), as shown to a person.
    QStringList UnreadableListingLines;
    QVector<FTPDirectoryClass> DirList;
    bool NT = false;
    QStringList Paths;
    qint64 DataPortStart = 30003;
    qint64 DataPortEnd = 30100;
    qint64 DataPort = 30003;
    qint64 Timeout = 20000;
    bool UseNameList = false;
    QString ChmodMask;
    // The encoding of names and replies until the log-on has asked the
    // server: after it, names travel in UTF-8 when the server announces it
    // (FEAT) or accepts "OPTS UTF8 ON", unless FixedEncoding keeps this one.
    QStringConverter::Encoding ServerTextEncoding = QStringConverter::Latin1;
    bool FixedEncoding = false;
    bool ShowInvisible = false;
    qint64 CommandPort = 21;
    qint64 PassivePort = 0;
    bool IgnoreCancel = false;
    QByteArray QuellmarkCRLF = QByteArrayLiteral("\r\n");
    std::unique_ptr<FTPStatusClass> FTPStatusInstance;
    SessionType FTPSessionType = SessionType::None;
    QString FileDelimiter = QStringLiteral("/");
    qint64 FileCount = 0;
    QString DeleteDirectory;
    QPointer<FTPDataSocket> DataSocket;
    QString CurrentWorkingDirectory;
    QString CurrentFTPStep;
    QPointer<FTPConnectionTimer> ConnectionTimer;
    QPointer<FTPCommandSocket> CommandSocket;
    QString ID;
    bool PassiveMode = true;
    QString FTPTransferType = QStringLiteral("I");
    QVector<QFileInfo> FileFolderItems;
    double SessionStartTime = 0;
    qint64 RestartByteCount = 0;
    QString DirectCommand;
    bool FTPS = false;
    // A PEM file of certificate authorities trusted besides the system's,
    // for private servers with certificates of their own.
    QString CACertificateFile;
    qint64 MaxDownloadBytes = kDefaultMaxDownloadBytes;
    // With FTPS: a server that refuses to protect the data connections
    // (PROT P answered 534) ends the log-on instead of data going in the
    // clear.
    bool RequireProtectedData = false;

    void init();
    void makeConnections();
    void connectCommandSocket();
    void dropSockets();
    void report(const QString& response, const QString& status, bool withStatus);
    // A status line of the session's own (the password never in it).
    void statusLine(const QString& text);
    QString scrub(QString text) const;
    QString decode(const QByteArray& bytes) const;
    void handleLine(const QString& line);
    void deliver(const QString& line, qint64 code);
    void dispatch(const QString& line, qint64 code);
    void dispatchSynthetic(const QString& line, qint64 code);
    void failControlStream(const QString& message);
    void startTls();
    void oneCommandSteps(const QString& line, qint64 code, const char* step,
                         const QString& command, const QString& message,
                         const std::function<bool(qint64)>& accepted, const QString& successText);
    void finalReplySteps(const QString& line, qint64 code, const char* step,
                         const std::function<bool(qint64)>& accepted, const QString& successText);
    void pathCommandSteps(const QString& line, qint64 code, const char* step, const QString& verb,
                          const QString& name, const QString& messagePrefix, const QString& messageSuffix,
                          const std::function<bool(qint64)>& accepted, const QString& successText);
    void settleOperation();
    void informationSteps(const QString& line, qint64 code, const char* step,
                          const char* command, const char* message, qint64 accepted);
    bool logonRow(const QString& line, qint64 code,
                  const std::function<void()>& loggedOn);
    void askFeatures();
    void logonRefused(const QString& line);
    void endFeatures(const std::function<void()>& loggedOn);
    // Every name can be written in the encoding in use; otherwise the
    // operation ends naming the first that cannot, and nothing is sent.
    bool namesSendable(const QStringList& names);
    QString encodingName() const;
    // Whole-session walks: a relative start folder is made absolute against
    // the folder the log-on left the session in, before the walk begins.
    void resolveStart(const std::function<void()>& next);
    bool resolveStartStep(const QString& line, qint64 code, const std::function<void()>& next);
    // Every name goes to the server as a full path: a relative one is
    // joined to the working folder the server reports (PWD), asked once
    // per operation, so "~" or any other name is a plain folder name to
    // every command alike.
    void whereThen(const QStringList& names, const std::function<void()>& next);
    bool whereStep(const QString& line, qint64 code, const std::function<void()>& next);
    QString serverPath(const QString& name) const;
    // A PWD answer read into an absolute path in normal form; otherwise the
    // operation ends saying the server's folder could not be read.
    bool readWorkingDirectory(const QString& line, qint64 code, QString& directory);
    // Walks: entries left out are reported (at the end of each listing) and
    // counted; a walk that left any out ends as failed.
    void leaveOut(const QString& what, const QString& name);
    void recordLeftOut(const QString& line);
    // The folder, or one below it, holds an entry left out.
    bool holdsLeftOut(const QString& folder) const;
    void reportLeftOut();
    bool endIfLeftOut(const QString& operation);
    void fileWalkLines(const QStringList& lines, bool machine);
    void fileWalkEntry(FTPParsedDirListLineClass entry);
    bool tooLongHere(bool folder, const QString& name);
    void checkMachineListingEnd();
    // The second listing of a directory on a server that offers MLSD, once
    // its LIST has been kept for the check; false when none is due.
    bool startMachineListing();
    // A download is whole only when as many bytes arrived as the server
    // announced (SIZE, or the walk's listing); otherwise the operation ends
    // and the partial file stays beside the old one.
    bool downloadWhole();
    // Downloads and listings (FTPSessionDownload.cpp, FTPSessionListing.cpp).
    void transferCommandStep(const QString& line, qint64 code, const char* endStep);
    void downloadCommandStep(const QString& line, qint64 code);
    bool commitDownload();
    bool sameServerFile();
    void asciiListingType();
    void startSingleDownload(SessionType type);
    void singleDownloadSteps(const QString& line, qint64 code, bool restart);
    bool fileSteps(const QString& line, qint64 code, bool restart,
                   const std::function<void()>& fileDone);
    bool listingSteps(const QString& line, qint64 code, const std::function<void()>& listed);
    bool walkSteps(const QString& line, qint64 code, const std::function<void()>& walkDone);
    void beginWalk();
    void walkNextSubdirectory(const std::function<void()>& walkDone);
    bool beginWalkFolders();
    bool makeWalkFolder(const QString& name);
    bool walkFoldersIntact();
    void walkListed();
    void listWalkDirectory();
    bool machineListingStep(const QString& line, qint64 code, const std::function<void()>& listed);
    // The node named exactly path, -1 when none (recursive download and delete).
    qint64 walkNodeIndex(const QString& path) const;
    void sendQuit();
    bool quitStep(const QString& successText);

    // Upload and file management (FTPSessionUpload.cpp, FTPSessionFiles.cpp).
    enum class PathEntry { File, Folder, Climb };
    // What the folder walk found for an entry of the path list: its kind,
    // and for a file or folder its name in its folder, its device and inode
    // (of what a link there led to), and whether a link stood there.
    struct PathItem {
        PathEntry kind = PathEntry::File;
        QByteArray name;
        dev_t dev = 0;
        ino_t ino = 0;
        bool throughLink = false;
    };
    struct LocalWalk;
    bool walkFolder(const QString& path, const PathItem& folder, LocalWalk& walk);
    void appendPathEntry(const PathItem& item, const QString& text, const QString& path);
    bool startWalk();
    // The replay of a folder upload, on its local side: the folder of the
    // entry held, or the file of the entry opened and checked (one that is
    // not what the walk listed is named and left out: false). False as
    // well when a folder held no longer is, which ends the upload.
    bool holdUploadFolder(int index);
    bool openListedFile(int index);
    void nameIfOutside(const QString& link, int held);
    bool uploadFoldersIntact();
    void endOnChangedFolder(const QString& folder, int error);
    // A single-file upload: the server file named in the record kept on
    // the local file, and a resumed upload's choice between going on and
    // starting again.
    QString uploadRecordTarget() const;
    void resumeOrStartOver();
    // The why of a resume that must start over because the server's copy is
    // no longer what the cut-off upload left (atCut: what the record keeps
    // of it); empty when it goes on, after a line where that cannot be told.
    QString serverCopyChanged(const FTPPartialFile::ServerFile& atCut);
    // A single-file upload that has begun the server's copy (its record is
    // kept) and then fails: before the operation ends with message, the
    // server is asked what it kept (once its final reply to STOR has come),
    // and the record keeps that for a resume.
    void noteServerCopyThenEnd(const QString& message);
    bool cutSteps(const QString& line, qint64 code);
    void endAfterCut();
    // The data connection of the transfer failed (message says how).
    void dataTransferFailed(const QString& message);
    // A tree upload ended by a file it was sending: where the broken copy
    // stands on the server and what of the tree the server holds.
    QString treeFileStopped() const;
    QString treeHolds(qint64 broken) const;
    bool putStorStep(const QString& line, qint64 code, const std::function<void()>& fileDone);
    void storNextFile();
    bool putDirTransferStep(const QString& line, qint64 code, const std::function<void()>& treeDone);
    bool logonAndEnterStep(const QString& line, qint64 code, const std::function<void()>& next);
    void nextNameOrQuit(const std::function<void()>& again);
    bool typeThenPreludeStep(const QString& line, qint64 code);
    bool whereFirstStep(const QString& line, qint64 code, const QStringList& names);
    bool deleteFileStep(const QString& line, qint64 code, const std::function<void()>& deleted);
    bool renameStep(const QString& line, qint64 code, const std::function<void()>& renamed);
    bool deleteTreeStep(const QString& line, qint64 code, const std::function<void()>& topRemoved);
    bool refuseTreeDelete();
    void prepareTreeDelete();
    // The server reports a working directory the walk did not expect
    // (expected: where it meant to be).
    void endWithLostWorkingDirectory(const QString& expected);
    QString inTheTree() const;
    void askSystemForTreeDelete();
    // SYST answered by a server on which "\" is a plain character of names:
    // it says UNIX, and its greeting did not name Windows.
    bool plainlyUnix(const QString& line, qint64 code) const;
    // Uploads: before the first name goes out, a server that is not plainly
    // Unix (SYST) gets none of the names holding "\": each is left out and
    // named, and the upload ends as failed.
    void backslashCheckThen(const std::function<void()>& next);
    bool backslashCheckStep(const QString& line, qint64 code, const std::function<void()>& next);
    QVector<PathItem> m_PathItems; // beside Files and Paths: what each entry is
    // Folder upload: the local folders from the one being sent down to the
    // one being read, each held open, from the walk to the end of the
    // replay; the file opened for the next STOR; how many files the server
    // has confirmed, and the server directory the tree goes into.
    FTPWalkFolders m_UploadFolders;
    std::unique_ptr<FTPUploadFile> m_ListedUpload;
    qint64 m_UploadFilesSent = 0;
    QString m_UploadTop;
    bool m_DirJustMade = false;      // a CWD refused after its MKD is not retried
    // Single-file upload: the record of the file being sent was kept on it
    // (the server's copy has begun from it); once it is cut off, the text
    // the upload ends with, its local file and what the server kept.
    bool m_UploadRecordKept = false;
    QString m_CutEnding;
    std::unique_ptr<FTPUploadFile> m_CutFile;
    FTPPartialFile::ServerFile m_CutServer;
    // Folder upload: the server directories from the start one down to the
    // one being filled, and the one the next PWD must report.
    QStringList m_UploadPlaces;
    QString m_UploadExpected;
    bool m_EnterAfterPrelude = false; // recursive delete: CWD into the next subdirectory

    bool m_OperationActive = false;
    QString m_Where; // the working folder full paths are built from; empty: not asked yet
    QString m_RemoteName; // the full server path of the file being fetched
    QStringConverter::Encoding m_Encoding = QStringConverter::Latin1;
    bool m_MachineListing = false;
    bool m_FeaturesUtf8 = false;
    bool m_ServerIsUnix = false; // SYST said UNIX: "\" is a plain character of names
    bool m_GreetingWindows = false; // the greeting named a Windows server
    // Uploads: the entries of the path list (or names of the file list)
    // holding "\", sent only to a server that is plainly Unix.
    QVector<QPair<int, QString>> m_BackslashEntries; // index, local path
    qint64 m_LogonStarted = 0;   // ms since the epoch, for a 120 greeting's wait
    // Walks: the entries left out so far and the lines still to report.
    qint64 m_LeftOutCount = 0;
    QStringList m_LeftOutLines;
    QStringList m_LeftOutFolders;
    // A walk on a server with MLSD lists each directory twice: LIST first,
    // kept here (the kind of each plain entry, the text of each link), then
    // MLSD, whose entries are used only where both agree.
    enum class ListingPass { Files, Check, Machine };
    ListingPass m_ListingPass = ListingPass::Files;
    QHash<QString, char> m_CheckKinds;
    QStringList m_CheckLinks;
    // The size the server announced for the download under way; -1 unknown.
    qint64 m_ExpectedBytes = -1;
    int m_ParseDepth = 0;
    bool m_DataProtected = false;
    bool m_AwaitingDataClose = false;
    // Final replies the server still owes for commands written on this
    // control connection, and how many of those belong to operations that
    // have ended (those replies are read and dropped, never dispatched).
    qint64 m_PendingReplies = 0;
    qint64 m_StaleReplies = 0;
    // RFC 959 multi-line reply being read: its code, its lines so far.
    QString m_MultiLineCode;
    QStringList m_ReplyLines;
    QString m_LastReply;
    // Recursive download and delete: depth of the directory being walked
    // below the top one (0); the download's path the server must report
    // after a CDUP.
    int m_WalkDepth = 0;
    QString m_WalkParent;
    // Recursive download: the local folders from the one the tree goes
    // into down to the one being filled, each held open.
    FTPWalkFolders m_WalkFolders;
    // Downloads: what the server said of the file being fetched (SIZE and
    // MDTM), kept with its partial file.
    FTPPartialFile::ServerFile m_ServerFile;
};
