#include "mainwindow/Window1.h"

#include "base/Globals.h"
#include "calibration/CalibrationPage.h"
#include "clock/ClockPage.h"
#include "config/ConfigPage.h"
#include "editors/EditorLaunchers.h"
#include "firmware/FirmwarePage.h"
#include "firmware/PortPage.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "mainwindow/FieldEvents.h"
#include "mainwindow/EdgeLocks.h"
#include "terminal/CommandTesterPage.h"
#include "terminal/TerminalPage.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {
Window1* g_window = nullptr;
}

Window1* Window1::instance() { return g_window; }

Window1::Window1(QWidget* parent) : QMainWindow(parent)
{
    g_window = this;
    installMenuBar();
    buildFrame();
    buildNonVisualControls();
    applyTabOrder();
    fitCaptions();
    m_locks->relayout();

    // Every report of the program reaches the activity log through here.
    Globals::StatusSink sink;
    sink.updateTimeStamp = [this] { UpdateTimeStamp(); };
    sink.appendLine = [this] { SetStatus(); };
    sink.scrollAndRepaint = [this] {
        QScrollBar* bar = StatusField->verticalScrollBar();
        bar->setValue(bar->maximum());
        repaint();
    };
    Globals::setStatusSink(sink);

    connectHandlers();
}

Window1::~Window1()
{
    // The pages go before the controls they work on: from here on no event
    // or signal of a control may reach one. (Deleting a window still on
    // show hides it, and the field with the focus loses it then.)
    qDeleteAll(findChildren<FieldEvents*>());
    const auto parts = findChildren<QObject*>();
    for (QObject* part : parts)
        part->disconnect(this);
    LinkState::instance().disconnect(this);
    LinkOpening::install({});
    LinkOpening::installSenser({});
    LinkOpening::installChooser({});
    // The pages end before the link they use: a page still waiting on the
    // radio (the terminal's poll) finishes that exchange on the link as it
    // goes. Last made, first ended.
    m_terminalPage.reset();
    m_testerPage.reset();
    m_clockPage.reset();
    m_calibrationPage.reset();
    m_editorLaunchers.reset();
    m_configPage.reset();
    m_portPage.reset();
    m_firmwarePage.reset();
    Globals::clearStatusSink();
    if (DataIO::hasInstance() && &DataIO::instance() == DataIO1)
        DataIO::setInstance(nullptr);
    delete DataIO1;
    DataIO1 = nullptr;
    if (g_window == this)
        g_window = nullptr;
}

// ---------------------------------------------------------------------------
// Handler wiring. The window connects its own controls; each page's controls
// are handed to its area's page object and connected in the page's own file
// (Window1<Page>.cpp): add one attach call per page below.
void Window1::connectHandlers()
{
    connectLayoutHandlers();
    connectLifecycleHandlers();
    attachFirmwarePage();
    attachPortPage(); // shows what it finds on the Firmware page
    attachConfigPage();
    attachEditorLaunchers();
    attachCalibrationPage();
    attachClockPage();
    attachTerminalPages();
}

// Controls' Open events, in the order the controls are created.
void Window1::OpenControls()
{
    // --- Port page controls (their Open handlers belong to the port area)
    SerialPortMenu_Open();
    PortCheck_Open();
    PortField_Open();
    // --- Firmware page
    StatusField_Open();
    // --- Command Tester page
    StaticText19_Open();
    TesterField_Open();
    // --- window
    DisplayStatus_Open();
}

void Window1::StaticText19_Open()
{
    StaticText19->move(StaticText19->x(), StaticText19->y() + 5);
}

void Window1::TesterField_Open()
{
    TesterField->move(TesterField->x(), TesterField->y() + 5);
}

// ---------------------------------------------------------------------------
// Activity-log line.
void Window1::UpdateTimeStamp()
{
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Globals::mTIMESTAMP = now.right(8) + QLatin1Char(' ');
}

void Window1::SetStatus()
{
    UpdateTimeStamp();

    // An entry of several lines (a load's "Loaded ... revision" and the
    // radio's answer under it) is as many lines of the log, each with its
    // time, as every line of the log is read by its time.
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    QString lines;
    for (const QString& line : Globals::m_StatusMsg.split(lineEnd))
        lines += Globals::mTIMESTAMP + line + QLatin1Char('\n');

    // Appended with a cursor of our own at the end, in the log's default
    // style, so a selection the user is making stays untouched.
    QTextCursor end(StatusField->document());
    end.movePosition(QTextCursor::End);
    end.insertText(lines, QTextCharFormat());

    // The line that holds the end of the text goes eight lines below the top
    // (no wrapping here, so one block is one line and the scroll bar counts
    // lines); the bar keeps it within the text.
    const int endLine = StatusField->document()->lastBlock().blockNumber();
    StatusField->verticalScrollBar()->setValue(qMax(0, endLine - 8));
    StatusField->repaint();
}
