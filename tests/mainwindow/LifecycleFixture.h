// The main window's opening, settings and closing: the whole program
// (ProgramFixture) and helpers to seed and read the preferences file.
#pragma once

#include "app/MenuBar1.h"
#include "base/Globals.h"
#include "base/MOSSEasyPrefs.h"
#include "base/RevisionedFilename.h"
#include "link/RadioState.h"
#include "terminal/core/Terminal.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QStandardPaths>
#include <QTest>

class Lifecycle : public ProgramFixture {
protected:
    // Closes the window through the window system's close (closeEvent).
    void quit()
    {
        w->close();
        QCoreApplication::processEvents();
    }

    QString prefsPath() const { return home + "/.config/.ZN7UtilPrefs"; }

    // Seeds the preferences file with key/value pairs.
    void seedPrefs(const QList<QPair<QString, QString>>& pairs)
    {
        QByteArray out;
        for (const auto& p : pairs)
            out += p.first.toUtf8() + '\n' + p.second.toUtf8() + '\n';
        writeFile(prefsPath(), out);
    }

    QStringList prefsLines() const
    {
        QFile f(prefsPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString all = QString::fromUtf8(f.readAll());
        if (all.endsWith('\n'))
            all.chop(1);
        return all.split('\n');
    }

    // The value stored for key in the file, or a null string.
    QString prefValue(const QString& key) const
    {
        const QStringList lines = prefsLines();
        for (int i = 0; i + 1 < lines.size(); i += 2)
            if (lines.at(i) == key)
                return lines.at(i + 1);
        return QString();
    }
};
