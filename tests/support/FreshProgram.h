// The program's module state as at a fresh start, in a private home and
// preferences folder with a help folder that passes the start-up check, the
// View marks off and the serial-port list under the test's control. For test
// areas that build a whole main window (they link its libraries).
#pragma once

#include "app/core/Globals.h"
#include "app/core/MOSSEasyPrefs.h"
#include "app/MenuBar1.h"
#include "app/core/RevisionedFilename.h"
#include "link/RadioState.h"
#include "link/PortList.h"

#include <QAction>
#include <QDir>
#include <QFile>

namespace FreshProgram {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Points HOME and XDG_CONFIG_HOME under root, makes root/Help with its
// licence file, and resets every module the main window reads. Returns the
// new home folder.
inline QString start(const QString& root, QString* helpFolder = nullptr)
{
    const QString home = root + "/home";
    QDir().mkpath(home + "/.config");
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    const QString help = root + "/Help";
    QDir().mkpath(help);
    writeFile(help + "/License.rtf", "{\\rtf1 licence}");
    if (helpFolder)
        *helpFolder = help;

    Globals::resetForTests();
    Globals::appHelpFolder = help;
    MOSSEasyPrefs::resetForTests();
    RadioState::m_strOptionModules.clear();
    RevisionedFilename::m_mstrPath.clear();
    RevisionedFilename::m_dstrPath.clear();
    RevisionedFilename::m_strpath.clear();
    for (QAction* a : {MenuBar1::instance().ViewVerboseLogging, MenuBar1::instance().ViewTrace,
                       MenuBar1::instance().ViewAdvancedMode})
        a->setChecked(false);
    PortList::replaceSystemPorts({});
    PortList::clearExtras();
    return home;
}

// Gives the real serial-port list back.
inline void finish()
{
    PortList::useSystemPorts();
    PortList::clearExtras();
}

} // namespace FreshProgram
