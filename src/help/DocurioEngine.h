// The help engine: the program's one entry to the built-in help. Every Help
// button and the Help menu call Run with a page of the help folder; Run
// replaces any open help window by a new DocurioViewer with the engine's
// settings, at the place and size the last help window had. The engine
// also keeps the search's page texts between help windows.
#pragma once

#include "help/core/HelpSearch.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>

class DocurioViewer;

class DocurioEngine {
public:
    // Sets the defaults: the help window 800 by 400, 80 pixels right of and
    // below the main window's top-left corner; helpFolder is the program's
    // help folder.
    DocurioEngine(const QString& helpFolder, QPoint mainWindowTopLeft);
    virtual ~DocurioEngine();

    QPixmap* IconCategory = nullptr;
    QPixmap* IconCategoryOpen = nullptr;
    QPixmap* IconPage = nullptr;
    QString FontName;
    QString AltFont;
    QString PrintSettings;
    QString HomePage;
    QString HelpTitle;
    QString HelpFolder;
    bool UseVirtualVolume = false;
    bool AutoSet = false;
    bool UseFullTextSearch = true;
    bool ShowSearchHighlights = true;
    bool ShowPrintButton = false;
    qint64 FontSize = 11;
    // The web page of the credits box.
    QString CreditsAddress;

    // Opens a new help window on the page (a file of the help folder).
    void Run(const QString& page);
    // Opens a new help window on a search for the term.
    void RunSearch(const QString& term);
    // Host hook for script links; nothing in this program.
    virtual void RunScript(const QString& script);

    // The packed help volume. This program keeps it switched off; the
    // volume is a folder of that name beside the program, whose tree is
    // copied into a new temporary folder that becomes the help folder.
    bool VVInitialize(const QString& fileName);
    bool VVExtract(const QString& source, const QString& destination);

    // The help window now open, if any.
    DocurioViewer* viewer() const;
    HelpTextCache& textCache() { return m_cache; }
    // Closes every open help window (each keeps its place and size for the
    // next one); the main window's closing takes the help with it.
    static void closeViewers();

private:
    template <typename Open> void open(Open openFirst);

    QPointer<DocurioViewer> m_viewer;
    HelpTextCache m_cache;
};
