// The reporting object of one FTP session: every command sent, reply line,
// step message, success and failure of the session passes through its hooks
// on its way to the activity log and the completion flags a waiting caller
// polls. It reaches the application only through FTPStatusHost, so the FTP
// core needs no window: the main window installs a host over the activity
// log and Globals; the console driver and the tests install their own.
#pragma once

#include <QString>
#include <QtGlobal>

class FTPSessionClass;

// What the status bridge needs of the application. The default host keeps
// the flags and texts itself and writes nothing.
class FTPStatusHost {
public:
    virtual ~FTPStatusHost() = default;

    // Sets the time stamp of the next activity-log line.
    virtual void UpdateTimeStamp() {}
    // Writes one activity-log line; verbose lines only in verbose mode. The
    // application's writer lets pending events run, so any socket or timer
    // event may be handled inside this call.
    virtual void SetStatusText(const QString& text, bool verbose);

    // Completion flags: a caller clears both, starts one operation and waits
    // until FTPDone is up; FTPError then tells a failure.
    virtual bool& FTPDone() { return m_FTPDone; }
    virtual bool& FTPError() { return m_FTPError; }
    // Latch: the first RETR line of the run has been shown as the folder line.
    virtual bool& mRETR() { return m_mRETR; }
    // Name of the file being fetched, shown in the "Copied" line.
    virtual QString FTPFile() const { return m_FTPFile; }
    // The firmware folder, shown in place of the first RETR line.
    virtual QString m_FolderPath() const { return m_Folder; }
    // The firmware server address that names the connecting message.
    virtual QString FirmwareServerAddress() const { return m_Server; }

    QString m_FTPFile;
    QString m_Folder;
    QString m_Server;

private:
    bool m_FTPDone = false;
    bool m_FTPError = false;
    bool m_mRETR = false;
};

class FTPStatusClass {
public:
    explicit FTPStatusClass(FTPSessionClass* session) : Session(session) {}
    virtual ~FTPStatusClass() = default;

    virtual void Error_FTP(const QString& text);
    virtual void Progress_FTP(qint64 byteCount);
    virtual void Successful_FTP(const QString& text);
    virtual void Response_FTP(const QString& text);
    virtual QString FormatBytes(qint64 byteCount) const;
    virtual void Status_FTP(const QString& text);

    // The connecting message that Logon gives for a server address; the
    // bridge always shows it, every other step message only in verbose mode.
    static QString ConnectingMessage(const QString& server);

    // The one host of the process (never null). Installing nullptr brings
    // back the default host.
    static void SetHost(FTPStatusHost* host);
    static FTPStatusHost& Host();

    FTPSessionClass* Session = nullptr;
    // The session's operation sends files (set by the session before each
    // report): its "File Transfer Complete." copied nothing.
    bool Uploading = false;
};
