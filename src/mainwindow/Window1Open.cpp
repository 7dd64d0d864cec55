// The main window's opening: the start-up sequence of the whole program.
#include "mainwindow/Window1.h"

#include "app/AppHooks.h"
#include "base/Globals.h"
#include "base/MOSSEasyPrefs.h"
#include "app/MenuBar1.h"
#include "app/Prompter.h"
#include "firmware/PortPage.h"
#include "firmware/core/FirmwareFolderScan.h"
#include "mainwindow/MainWindowSettings.h"
#include "link/DataIO.h"
#include "link/PortList.h"
#include "terminal/core/Terminal.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

namespace {
const QString kHelpMarker = QStringLiteral("License.rtf");

bool equalsIgnoringCase(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Whether the title strip of a window at rect can be reached on some screen:
// a saved position from another desktop must not leave the window unreachable.
bool onSomeScreen(const QRect& rect)
{
    const QRect strip(rect.x(), rect.y(), rect.width(), 30);
    const int needed = qMin(rect.width(), 100);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect seen = screen->availableGeometry().intersected(strip);
        if (seen.width() >= needed && seen.height() >= 10)
            return true;
    }
    return false;
}
} // namespace

void Window1::Event_Open()
{
    OpenControls();

    qApp->setQuitOnLastWindowClosed(true);
    App::AutoQuit = true;
    mStartup = true;
    setWindowTitle(QStringLiteral("Dorventa ZN7 Utility Revision ") + App::ShortVersion());
    initKeycodes();

    if (Globals::appHelpFolder.isEmpty()
        || !QFileInfo::exists(QDir(Globals::appHelpFolder).filePath(kHelpMarker))) {
        // Off every screen until the message and the quit; the start-up flag
        // stays raised, so nothing is read, created, opened or stored.
        QRect r = geometry();
        r.moveTop(10000);
        setGeometry(r);
        killTimer->setSingleShot(true);
        killTimer->start();
        return;
    }

    MOSSEasyPrefs::InitPrefFile(MainWindowSettings::kPrefsFileName);
    readSettings();

    initMorse();

    // Default folders, created at every start; a saved path stays in force.
    const QString home = QDir::homePath();
    if (!home.isEmpty()) {
        QDir homeDir(home);
        homeDir.mkdir(QStringLiteral("Dorventa"));
        QDir maker(homeDir.filePath(QStringLiteral("Dorventa")));
        maker.mkdir(QStringLiteral("ZN7_Firmware"));
        if (Globals::m_FolderPath.isEmpty())
            Globals::m_FolderPath =
                QDir(maker.filePath(QStringLiteral("ZN7_Firmware"))).absolutePath() + '/';
        maker.mkdir(QStringLiteral("ZN7_Configuration"));
        if (Globals::m_ConfigFolderPath.isEmpty())
            Globals::m_ConfigFolderPath =
                QDir(maker.filePath(QStringLiteral("ZN7_Configuration"))).absolutePath() + '/';
    }
    FolderPath->setText(FirmwareFolderScan::DisplayPath(Globals::m_FolderPath));

    Globals::SetStatusText(QStringLiteral("Dorventa ZN7 Utility for Linux Revision ")
                           + App::ShortVersion());

    const bool linkChosen = chooseAndOpenLink();

    // Push buttons are laid out 20 pixels high and shown 30 high.
    for (QPushButton* b : centralWidget()->findChildren<QPushButton*>())
        b->resize(b->width(), 30);

    if (!Globals::m_Networked)
        SerialPortMenu->setCurrentIndex(m_Port); // -1 shows no selection
    Checklocalfiles();

    if (linkChosen) {
        // The radio is asked over an open link only: a port that did not
        // open has said why (its box and its log line), and a radio that
        // was never asked is not called silent.
        if (DataIO1->IsOpen())
            CheckZN7Revisions();
        CheckNewRevisions();
        const qint64 tab = Globals::m_TabPanel;
        TabPanel1->setCurrentIndex(tab >= 0 && tab < TabPanel1->count() ? int(tab) : 0);
    } else {
        TabPanel1->setCurrentIndex(PortPage);
    }
    // Showing the page already in front raises no change; the kept tab is
    // the one shown all the same (the closing stores it, the shortcuts read it).
    Globals::m_TabPanel = TabPanel1->currentIndex();

    mStartup = false;
    m_openingCompleted = true;
}

// Every setting of the preferences file into the window, Globals and the
// terminal, in the table's order, with what each group sets off.
void Window1::readSettings()
{
    using namespace MainWindowSettings;
    m_Port = -1;
    for (QStringList* list : {&mCommandMacroButtonText, &mCommandMacroCommandText,
                              &mCWmemoriesButtonText, &mCWmemoriesCommandText,
                              &mRTTYmemoriesButtonText, &mRTTYmemoriesCommandText,
                              &mPSKmemoriesButtonText, &mPSKmemoriesCommandText})
        list->clear();

    for (const Row& row : Rows())
        ReadRow(*this, row);

    MenuBar1& menus = MenuBar1::instance();
    menus.ViewVerboseLogging->setChecked(Globals::m_Verbose);
    // The box's handler sets the Port page's controls for the link kind; a
    // value the box already has raises no toggle, so run it then too.
    const bool networkUnchanged = NetworkCB->isChecked() == Globals::m_Networked;
    NetworkCB->setChecked(Globals::m_Networked);
    if (networkUnchanged)
        NetworkCB_Action();
    IPField->setText(Globals::m_IP);
    PortNumField->setText(QString::number(Globals::m_PortNum));

    Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    menus.ViewAdvancedMode->setChecked(Globals::m_AdvancedMode);
    menus.ViewTrace->setChecked(Globals::m_TraceMode);
    SetAdvancedControls(Globals::m_AdvancedMode);

    for (int i = 0; i < 16; ++i)
        CommandMacroButton[i]->setText(mCommandMacroButtonText.value(i));

    if (!onSomeScreen(geometry()))
        _WindowSettodefaultposition_Action();

    applyTerminalSettings();
}

void Window1::applyTerminalSettings()
{
    const QString style = Terminal::m_termStyle;
    int bold = -1, italic = -1; // -1: leave as created
    if (equalsIgnoringCase(style, "Regular"))
        bold = italic = 0;
    else if (equalsIgnoringCase(style, "Bold"))
        bold = 1, italic = 0;
    else if (equalsIgnoringCase(style, "Italic"))
        bold = 0, italic = 1;
    else if (equalsIgnoringCase(style, "Bold Italic"))
        bold = italic = 1;
    for (QPlainTextEdit* area : {OutputText, InputText}) {
        QFont f = area->font();
        if (bold >= 0)
            f.setBold(bold == 1);
        if (italic >= 0)
            f.setItalic(italic == 1);
        area->setFont(f);
    }

    const QStringList* captions = &mPSKmemoriesButtonText;
    if (m_DataMode == 0) {
        CWButton->setChecked(true);
        captions = &mCWmemoriesButtonText;
    } else if (m_DataMode == 1) {
        RTTYButton->setChecked(true);
        captions = &mRTTYmemoriesButtonText;
    } else {
        PSKButton->setChecked(true);
    }
    CWModeText->setVisible(m_DataMode == 0);
    for (int i = 0; i < 16; ++i)
        MemButton[i]->setText(captions->value(i));
}

// Lists the serial ports, picks the saved one (or, in network mode, the
// adapter; in serial mode with the device box ticked, the typed device) and
// opens the link. True when a link was chosen, so the radio is asked for.
bool Window1::chooseAndOpenLink()
{
    const QStringList ports = PortList::names();
    const int n = int(ports.size());
    DataIO1->RequestToSend = false;
    SerialPortMenu->clear();
    for (int j = 0; j < n; ++j) {
        SerialPortMenu->addItem(ports.at(j), j);
        if (ports.at(j).compare(m_PortName, Qt::CaseInsensitive) == 0)
            m_Port = j; // the last match wins
    }

    // The typed device is opened as the Port page opens it, whether or not
    // the system lists it (a pseudo-terminal, a /dev/serial/by-id/ name).
    if (!Globals::m_Networked && Globals::m_PortCheck && !Globals::m_PortField.isEmpty()) {
        PortField->setText(Globals::m_PortField);
        PortCheck->setChecked(true);
        m_portPage->OpenTypedDevice(Globals::m_PortField);
        return true;
    }

    if (n == 0 && !Globals::m_Networked) {
        QApplication::beep();
        Prompter::instance().message(
            QStringLiteral("System has no serial ports!  No way to communicate with ZN7!"), this);
    }

    if (m_Port < 0) {
        if (!Globals::m_Networked)
            return false;
        m_Port = 0;
    }
    // The adapter link needs no serial port, so network mode goes on
    // without one.
    if (n > 0 && equalsIgnoringCase(ports.value(m_Port), "modem"))
        return true;

    PortField->setText(Globals::m_PortField);
    PortCheck->setChecked(Globals::m_PortCheck);
    DataIO1->SerialPort = ports.value(m_Port);

    if (!m_portPage->OpenLink(QStringLiteral("Error opening serial port"), true)) {
        if (Globals::m_Networked)
            m_Port = -1; // the link has told the user already
    }
    return m_Port >= 0;
}

void Window1::killTimer_Action()
{
    Prompter::instance().message(QStringLiteral("ERROR: The HELP folder must be in the\n"
                                                "same location as the ZN7 Utility app."),
                                 this);
    QCoreApplication::quit();
}
