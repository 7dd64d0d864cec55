// The FTP tests that check the session's own state (the walk's directory
// nodes, the reply buffer, the step engine) reach it through this peer,
// the one friend of FTPSessionClass; callers of the session never do.
#pragma once

#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPSessionClass.h"

struct FTPSessionTestPeer {
    static QVector<FTPDirectoryClass>& DirList(FTPSessionClass& s) { return s.DirList; }
    static qint64& CurrentDirectoryIndex(FTPSessionClass& s) { return s.CurrentDirectoryIndex; }
    static QString& CurrentWorkingDirectory(FTPSessionClass& s) { return s.CurrentWorkingDirectory; }
    static FTPSessionClass::SessionType& Type(FTPSessionClass& s) { return s.FTPSessionType; }
    static QStringList& Files(FTPSessionClass& s) { return s.Files; }
    static QStringList& Paths(FTPSessionClass& s) { return s.Paths; }
    static qint64& DataPort(FTPSessionClass& s) { return s.DataPort; }
    static QString& LocalDirectory(FTPSessionClass& s) { return s.LocalDirectory; }
    static QString& FileDelimiter(FTPSessionClass& s) { return s.FileDelimiter; }
    static QByteArray& Buffer(FTPSessionClass& s) { return s.Buffer; }
    static qint64 RestartByteCount(const FTPSessionClass& s) { return s.RestartByteCount; }
    // Final replies the server still owes for commands already sent.
    static qint64 PendingReplies(const FTPSessionClass& s) { return s.m_PendingReplies; }
    static FTPCommandSocket* CommandSocket(FTPSessionClass& s) { return s.CommandSocket.data(); }
    static void NextFTPStep(FTPSessionClass& s, const QString& step, const QString& command, const QString& message)
    {
        s.NextFTPStep(step, command, message);
    }
    static void CommandDataReceived(FTPSessionClass& s, const QByteArray& bytes) { s.CommandDataReceived(bytes); }
    // A walk's listing as its data connection hands it over.
    static void WalkListing(FTPSessionClass& s, const QString& listing) { s.FileWalkListingText(listing); }
};
