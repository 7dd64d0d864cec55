// An opener on PATH in place of the desktop's, for the tests of the
// commands that hand a file to it: it records how many arguments it was
// given and then each of them, one a line, and ends with the given code
// (3: the desktop has no program for the file). Or no opener at all: a
// PATH on which none is found. The old PATH comes back with it.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

class StandInOpener {
public:
    explicit StandInOpener(const QString& dir, int exitCode = 0, bool present = true)
        : m_record(dir + "/opened.txt"), m_oldPath(qgetenv("PATH"))
    {
        const QString bin = dir + "/bin";
        QDir().mkpath(bin);
        QFile::remove(bin + "/xdg-open");
        QFile::remove(m_record);
        if (present) {
            QFile f(bin + "/xdg-open");
            f.open(QIODevice::WriteOnly);
            f.write(QString("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\nexit %2\n")
                        .arg(m_record)
                        .arg(exitCode)
                        .toUtf8());
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", present ? bin.toUtf8() + ":" + m_oldPath : bin.toUtf8());
    }
    ~StandInOpener() { qputenv("PATH", m_oldPath); }
    StandInOpener(const StandInOpener&) = delete;
    StandInOpener& operator=(const StandInOpener&) = delete;

    // What the opener recorded: the number of its arguments, then each one;
    // empty until it has run.
    QStringList given() const
    {
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString m_record;
    QByteArray m_oldPath;
};
