/*
 * Shows the help in one window at a time, and can unpack a folder volume into a temporary help
 * folder. Run and RunSearch differ only in the callable they hand to open, which closes visible
 * viewers, copies the engine's settings into a new one and shows it before calling it. Place and
 * size travel between windows through the DocurioGlobals values, while page texts live in the
 * engine's cache. VVInitialize redirects HelpFolder, which open reads afresh for each window.
 */
#include "help/DocurioEngine.h"

#include "help/DocurioGlobals.h"
#include "help/DocurioViewer.h"
#include "help/HelpPictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

DocurioEngine::DocurioEngine(const QString& helpFolder, QPoint mainWindowTopLeft)
{
    AutoSet = false;
    DocurioGlobals::DQWinWidth = 800;
    DocurioGlobals::DQWinHeight = 400;
    // A main window at (100, 50) puts the help window's left edge at 180 and its top at 130.
    DocurioGlobals::DQWinTop = mainWindowTopLeft.y() + 80;
    DocurioGlobals::DQWinLeft = mainWindowTopLeft.x() + 80;
    IconCategory = &_x_bookblue();
    IconCategoryOpen = &_x_bookblueopen();
    IconPage = &_x_docwhite();
    FontName = QStringLiteral("Arial");
    AltFont = QStringLiteral("Helvetica");
    FontSize = 11;
    UseFullTextSearch = true;
    ShowSearchHighlights = true;
    ShowPrintButton = false;
    UseVirtualVolume = false;
    if (UseVirtualVolume)
        VVInitialize(QStringLiteral("DocurioGuide.vv"));
    else
        HelpFolder = helpFolder;
    HomePage = QStringLiteral("ZN7Utility.html");
    HelpTitle = QStringLiteral("ZN7 Utility Help");
    CreditsAddress = QStringLiteral("https://www.dorventa.com/");
}

DocurioEngine::~DocurioEngine()
{
    // The QPointer is null if the window is already gone, so the delete then does nothing. This
    // runs before m_cache is destroyed, to which the viewer holds a pointer.
    delete m_viewer;
}

void DocurioEngine::closeViewers()
{
    // Searches the application's windows rather than m_viewer, which a static method cannot reach;
    // hidden viewers are left alone.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<DocurioViewer*>(w); v && v->isVisible())
            v->close();
}

template <typename Open> void DocurioEngine::open(Open openFirst)
{
    // Must come before the geometry is read below, since closing a window stores its place and
    // size for the next one.
    closeViewers();
    auto* v = new DocurioViewer();
    // Cleared first, so that after a start error viewer() returns null and not the previous
    // window.
    m_viewer = nullptr;
    v->UseFullTextSearch = UseFullTextSearch;
    v->ShowSearchHighlights = ShowSearchHighlights;
    v->ShowPrintButton = ShowPrintButton;
    v->UseVirtualVolume = UseVirtualVolume;
    v->IconCategory = IconCategory;
    v->IconCategoryOpen = IconCategoryOpen;
    v->IconPage = IconPage;
    v->FontName = FontName;
    v->AltFont = AltFont;
    v->FontSize = FontSize;
    if (!PrintSettings.isEmpty())
        v->PrintSettings = PrintSettings;
    v->HelpFolder = HelpFolder;
    v->TextCache = &m_cache;
    v->CreditsAddress = CreditsAddress;
    v->setWindowTitle(HelpTitle);
    // With no help folder the path stays empty; joining the bare file name would make it relative
    // to the working directory.
    v->HomePage = HelpFolder.isEmpty() ? QString() : QDir(HelpFolder).filePath(HomePage);
    v->CustomizeHelp();
    if (v->StartError) {
        // Closing keeps the place and size it was made with for the next one.
        v->close();
        return;
    }
    m_viewer = v;
    v->show();
    openFirst(v);
    if (!AutoSet)
        v->setGeometry(int(DocurioGlobals::DQWinLeft), int(DocurioGlobals::DQWinTop),
                       int(DocurioGlobals::DQWinWidth), int(DocurioGlobals::DQWinHeight));
}

void DocurioEngine::Run(const QString& page)
{
    open([&page](DocurioViewer* v) { v->OpenPage(page); });
}

void DocurioEngine::RunSearch(const QString& term)
{
    open([&term](DocurioViewer* v) { v->OpenSearch(term); });
}

void DocurioEngine::RunScript(const QString&) {}

void DocurioGlobals::RunScript(const QString& script)
{
    if (Docurio)
        Docurio->RunScript(script);
}

bool DocurioEngine::VVInitialize(const QString& fileName)
{
    const QString volume = QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
    const bool isVolume = QFileInfo(volume).isDir();
    // A missing volume also empties HelpFolder, whereas a failed mkdir below leaves the former
    // folder in use.
    if (!isVolume) {
        closeViewers();
        HelpFolder.clear();
    }
    const QDate today = QDate::currentDate();
    const QTime now = QTime::currentTime();
    // The numbers are not padded: day 45 at 9:05:07 gives Help45957.
    const QString name = QStringLiteral("Help%1%2%3%4")
                             .arg(today.dayOfYear())
                             .arg(now.hour())
                             .arg(now.minute())
                             .arg(now.second());
    const QString folder = QDir(QDir::tempPath()).filePath(name);
    // A folder someone else made under that name is not used.
    const QString failed = QStringLiteral(
        "A temporary help folder for extracting the VirtualVolume files could not be created.");
    // mkdir also fails when the folder already exists.
    if (!isVolume || !QDir().mkdir(folder)) {
        DocurioGlobals::DQError(failed);
        return false;
    }
    HelpFolder = folder;
    const QFileInfoList items =
        QDir(volume).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Results are not collected: a failed item reports its own error, the others are still copied,
    // and true is returned.
    for (const QFileInfo& item : items)
        VVExtract(item.absoluteFilePath(), QDir(folder).filePath(item.fileName()));
    return true;
}

bool DocurioEngine::VVExtract(const QString& source, const QString& destination)
{
    const QString copyFailed =
        QStringLiteral("One or more VirtualVolume files could not be copied to the temporary "
                       "help folder.");
    const QFileInfo info(source);
    // Links are refused, so the copy takes in nothing from outside the volume's tree through one.
    if (!info.exists() || info.isSymLink()) {
        DocurioGlobals::DQError(copyFailed);
        return false;
    }
    if (info.isDir()) {
        if (!QDir().mkdir(destination)) {
            DocurioGlobals::DQError(QStringLiteral("A temporary help folder for extracting the "
                                                   "VirtualVolume files could not be created."));
            return false;
        }
        const QFileInfoList items =
            QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo& item : items)
            VVExtract(item.absoluteFilePath(), QDir(destination).filePath(item.fileName()));
        return true;
    }
    // QFile::copy never overwrites, so an existing destination counts as a failure.
    if (!QFileInfo(QFileInfo(destination).absolutePath()).isDir()
        || !QFile::copy(source, destination)) {
        DocurioGlobals::DQError(copyFailed);
        return false;
    }
    return true;
}

DocurioViewer* DocurioEngine::viewer() const { return m_viewer; }
