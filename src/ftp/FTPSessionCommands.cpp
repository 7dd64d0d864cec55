// The operations of a logged-on session that come down to one command and
// its final reply: change directory, working directory, parent directory,
// status, system type, abort, SITE and a command given as free text.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPConnectionTimer.h"

void FTPSessionClass::ChangeDir()
{
    if (!BeginLoggedOnOperation(SessionType::ChangeDir, {GetServerDirectoryPathName()}))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"),
                QStringLiteral("Send Change Directory Command"));
}

// The shape every one-command operation shares: START sends the command,
// its step waits for the accepted final reply.
void FTPSessionClass::oneCommandSteps(const QString& line, qint64 code, const char* step,
                                      const QString& command, const QString& message,
                                      const std::function<bool(qint64)>& accepted,
                                      const QString& successText)
{
    if (StepIs("START"))
        NextFTPStep(QLatin1String(step), command, message);
    else
        finalReplySteps(line, code, step, accepted, successText);
}

// The same for a command that names a server path: a relative one is
// named in full from the working directory the server reports.
void FTPSessionClass::pathCommandSteps(const QString& line, qint64 code, const char* step,
                                       const QString& verb, const QString& name,
                                       const QString& messagePrefix, const QString& messageSuffix,
                                       const std::function<bool(qint64)>& accepted,
                                       const QString& successText)
{
    const auto send = [&] {
        const QString path = serverPath(name);
        NextFTPStep(QLatin1String(step), verb + path, messagePrefix + path + messageSuffix);
    };
    if (StepIs("START"))
        whereThen({name}, send);
    else if (!whereStep(line, code, send))
        finalReplySteps(line, code, step, accepted, successText);
}

// The command's step: its final reply ends the operation.
void FTPSessionClass::finalReplySteps(const QString& line, qint64 code, const char* step,
                                      const std::function<bool(qint64)>& accepted,
                                      const QString& successText)
{
    if (!StepIs(step))
        UnknownStepEnding();
    else if (accepted(code))
        SucceedOperation(successText);
    else
        ErrorEnding(line);
}

void FTPSessionClass::ExecuteChangeDirSteps(const QString& line, qint64 code)
{
    pathCommandSteps(line, code, "CWD", QStringLiteral("CWD "), GetServerDirectoryPathName(),
                     QStringLiteral("Change directory to: "), QString(), [](qint64 c) { return c == 250; },
                     QStringLiteral("Directory Change Complete."));
}

void FTPSessionClass::GetWorkingDir()
{
    if (!BeginLoggedOnOperation(SessionType::GetWorkingDir))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"),
                QStringLiteral("Send Print Working Directory Command"));
}

void FTPSessionClass::ExecuteGetWorkingDirSteps(const QString& line, qint64 code)
{
    oneCommandSteps(line, code, "PWD", QStringLiteral("PWD"),
                    QStringLiteral("Get working directory."), [](qint64 c) { return c == 257; },
                    QStringLiteral("The working directory has been transferred."));
}

void FTPSessionClass::ParentDir()
{
    if (!BeginLoggedOnOperation(SessionType::ParentDir))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::ExecuteParentDirSteps(const QString& line, qint64 code)
{
    oneCommandSteps(line, code, "CDUP", QStringLiteral("CDUP"),
                    QStringLiteral("Changing to parent directory."), [](qint64 c) { return c == 250; },
                    QStringLiteral("Directory Change Complete."));
}

void FTPSessionClass::GetStatus()
{
    if (!BeginLoggedOnOperation(SessionType::GetStatus))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::GetSystemInfo()
{
    if (!BeginLoggedOnOperation(SessionType::GetSystemInfo))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

// Status and system type: the data-connection set-up, then the command.
void FTPSessionClass::informationSteps(const QString& line, qint64 code, const char* step,
                                       const char* command, const char* message, qint64 accepted)
{
    if (StepIs("START")) {
        StartDataPrelude();
    } else if (DataPreludeStep(line, code, [this] {
                   NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QString());
               })) {
    } else if (StepIs("NEXT")) {
        if (code == 200)
            NextFTPStep(QLatin1String(step), QLatin1String(command), QLatin1String(message));
        else
            ErrorEnding(line);
    } else if (StepIs(step)) {
        if (code == accepted)
            SucceedOperation(QStringLiteral("System information received."));
        else if (code != 150 && code != 125)
            ErrorEnding(line);
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecuteStatusSteps(const QString& line, qint64 code)
{
    informationSteps(line, code, "STATUS", "STAT", "Get System Status", 211);
}

void FTPSessionClass::ExecuteSystemInfoSteps(const QString& line, qint64 code)
{
    informationSteps(line, code, "SYSTEM", "SYST", "Get system information.", 215);
}

// The abort ends our side of a running transfer at once (the data
// connection and any unfinished local file are dropped when it starts); the
// reply that the interrupted command still owed is read and dropped, so the
// abort ends on the reply to ABOR itself.
void FTPSessionClass::AbortTransfer()
{
    if (!BeginLoggedOnOperation(SessionType::AbortTransfer))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::ExecuteAbortTransferSteps(const QString& line, qint64 code)
{
    oneCommandSteps(line, code, "ABORT", QStringLiteral("ABOR"),
                    QStringLiteral("Aborting File Transfer"),
                    [](qint64 c) { return c == 225 || c == 226; }, QStringLiteral("Transfer Aborted"));
}

void FTPSessionClass::SITECommand(const QString& text)
{
    if (!BeginLoggedOnOperation(SessionType::SITECommand, {text}))
        return;
    DirectCommand = text;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::DirectCommandOp(const QString& text)
{
    if (!BeginLoggedOnOperation(SessionType::DirectCommand, {text}))
        return;
    DirectCommand = text;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

namespace {
QString commandMessage(const QString& text)
{
    return FTPSessionClass::IsPasswordCommand(text) ? QStringLiteral("PASS") : text;
}
} // namespace

void FTPSessionClass::ExecuteSITESteps(const QString& line, qint64 code)
{
    oneCommandSteps(line, code, "DONE", QStringLiteral("SITE ") + DirectCommand,
                    commandMessage(DirectCommand), [](qint64 c) { return c == 200; },
                    QStringLiteral("FTP SITE command complete"));
}

void FTPSessionClass::ExecuteDirectCommandSteps(const QString& line, qint64 code)
{
    oneCommandSteps(line, code, "DONE", DirectCommand, commandMessage(DirectCommand),
                    [](qint64 c) { return QString::number(c).startsWith('2'); },
                    QStringLiteral("FTP Direct Command complete"));
}
