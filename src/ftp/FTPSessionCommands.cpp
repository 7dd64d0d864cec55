// The operations of a logged-on session that come down to one command and
// its final reply: change directory, working directory, parent directory,
// status, system type, abort, SITE and a command given as free text.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPConnectionTimer.h"

void FTPSessionClass::ChangeDir()
{
    if (!BeginLoggedOnOperation(QStringLiteral("ChangeDir")))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"),
                QStringLiteral("Send Change Directory Command"));
}

void FTPSessionClass::ExecuteChangeDirSteps(const QString& line, qint64 code)
{
    if (StepIs("START")) {
        NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + GetServerDirectoryPathName(),
                    QStringLiteral("Change directory to: ") + GetServerDirectoryPathName());
    } else if (StepIs("CWD")) {
        if (code == 250)
            SucceedOperation(QStringLiteral("Directory Change Complete."));
        else
            ErrorEnding(line);
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::GetWorkingDir()
{
    if (!BeginLoggedOnOperation(QStringLiteral("GetWorkingDir")))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"),
                QStringLiteral("Send Print Working Directory Command"));
}

void FTPSessionClass::ExecuteGetWorkingDirSteps(const QString& line, qint64 code)
{
    if (StepIs("START")) {
        NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"),
                    QStringLiteral("Get working directory for "));
    } else if (StepIs("PWD")) {
        if (code == 257)
            SucceedOperation(QStringLiteral("The working directory has been transferred."));
        else
            ErrorEnding(line);
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ParentDir()
{
    if (!BeginLoggedOnOperation(QStringLiteral("ParentDir")))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::ExecuteParentDirSteps(const QString& line, qint64 code)
{
    if (StepIs("START")) {
        NextFTPStep(QStringLiteral("CDUP"), QStringLiteral("CDUP"),
                    QStringLiteral("Changing to parent directory."));
    } else if (StepIs("CDUP")) {
        if (code == 250)
            SucceedOperation(QStringLiteral("Directory Change Complete."));
        else
            ErrorEnding(line);
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::GetStatus()
{
    if (!BeginLoggedOnOperation(QStringLiteral("GetStatus")))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::GetSystemInfo()
{
    if (!BeginLoggedOnOperation(QStringLiteral("GetSystemInfo")))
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
    if (!BeginLoggedOnOperation(QStringLiteral("AbortTransfer")))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::ExecuteAbortTransferSteps(const QString& line, qint64 code)
{
    if (StepIs("START")) {
        NextFTPStep(QStringLiteral("ABORT"), QStringLiteral("ABOR"),
                    QStringLiteral("Aborting File Transfer"));
    } else if (StepIs("ABORT")) {
        if (code == 225 || code == 226)
            SucceedOperation(QStringLiteral("Transfer Aborted"));
        else
            ErrorEnding(line);
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::SITECommand(const QString& text)
{
    if (!BeginLoggedOnOperation(QStringLiteral("SITECommand")))
        return;
    DirectCommand = text;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::DirectCommandOp(const QString& text)
{
    if (!BeginLoggedOnOperation(QStringLiteral("DirectCommand")))
        return;
    DirectCommand = text;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

namespace {
QString commandMessage(const QString& text)
{
    return text.contains(QLatin1String("PASS"), Qt::CaseInsensitive) ? QStringLiteral("PASS") : text;
}
} // namespace

void FTPSessionClass::ExecuteSITESteps(const QString& line, qint64 code)
{
    if (StepIs("START")) {
        NextFTPStep(QStringLiteral("DONE"), QStringLiteral("SITE ") + DirectCommand,
                    commandMessage(DirectCommand));
    } else if (StepIs("DONE")) {
        if (code == 200)
            SucceedOperation(QStringLiteral("FTP SITE command complete"));
        else
            ErrorEnding(line);
    } else {
        UnknownStepEnding();
    }
}

void FTPSessionClass::ExecuteDirectCommandSteps(const QString& line, qint64 code)
{
    if (StepIs("START")) {
        NextFTPStep(QStringLiteral("DONE"), DirectCommand, commandMessage(DirectCommand));
    } else if (StepIs("DONE")) {
        if (QString::number(code).startsWith('2'))
            SucceedOperation(QStringLiteral("FTP Direct Command complete"));
        else
            ErrorEnding(line);
    } else {
        UnknownStepEnding();
    }
}
