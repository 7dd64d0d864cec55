// A main window opened the way the program opens it, in a private home and
// preferences folder, with a help folder, a scripted prompter and the serial
// port list under the test's control; helpers to seed and read the
// preferences file.
#pragma once

#include "app/core/Globals.h"
#include "app/core/MOSSEasyPrefs.h"
#include "app/MenuBar1.h"
#include "app/core/RevisionedFilename.h"
#include "link/RadioState.h"
#include "link/PortList.h"
#include "mainwindow/TerminalPrefs.h"
#include "mainwindow/Window1.h"
#include "support/FreshProgram.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        home = FreshProgram::start(tmp.path(), &helpFolder);
        Terminal::m_dwIdleTimeout = 0;
        Terminal::m_termStyle.clear();
    }

    void TearDown() override
    {
        w.reset();
        FreshProgram::finish();
    }

    // Creates the window and runs its opening, then shows it (as main() does).
    void open()
    {
        w = std::make_unique<Window1>();
        w->Event_Open();
        w->show();
        QCoreApplication::processEvents();
    }

    // Closes the window through the window system's close (closeEvent).
    void quit()
    {
        w->close();
        QCoreApplication::processEvents();
    }

    // A second run in the same process: fresh module state, same files.
    void restart()
    {
        w.reset();
        Globals::resetForTests();
        Globals::appHelpFolder = helpFolder;
        MOSSEasyPrefs::resetForTests();
        Terminal::m_dwIdleTimeout = 0;
        Terminal::m_termStyle.clear();
        open();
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

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir tmp;
    QString home;
    QString helpFolder;
    ScriptedPrompter prompter;
    std::unique_ptr<Window1> w;
};
