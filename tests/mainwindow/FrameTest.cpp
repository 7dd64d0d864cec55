// The window's non-visual controls and properties at construction, and the
// activity-log line that every report of the program passes through.
#include "Window1Fixture.h"

#include "app/DialogResults.h"
#include "base/Globals.h"
#include "support/TestEnv.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSerialPort>
#include <QTcpSocket>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTimer>

// Each row pairs a timer with the name, period, single-shot flag and running state the window must
// give it. A timer added to the window needs a row here and a higher count in the check below the
// loop, which looks at direct children only.
TEST(Window1Frame, OnlyTheKeyboardTimerRunsAfterConstruction)
{
    Window1 w;
    struct TimerRow {
        QTimer* timer;
        const char* name;
        int period;
        bool singleShot;
        bool running;
    };
    const TimerRow rows[] = {
        {w.TerminalTimer, "TerminalTimer", 500, false, false},
        {w.TerminalKeyboardTimer, "TerminalKeyboardTimer", 25, false, true},
        {w.FTPTimer, "FTPTimer", 250, true, false},
        {w.NewRevisionsTimer, "NewRevisionsTimer", 250, true, false},
        {w.ZN7RevisionsTimer, "ZN7RevisionsTimer", 250, true, false},
        {w.SendAllTimer, "SendAllTimer", 250, true, false},
        {w.SendNewTimer, "SendNewTimer", 250, true, false},
        {w.killTimer, "killTimer", 250, true, false},
        {w.TerminalTBtimer, "TerminalTBtimer", 250, false, false},
    };
    for (const TimerRow& r : rows) {
        SCOPED_TRACE(r.name);
        // The lines after this one dereference the pointer, so a missing timer ends the test here.
        ASSERT_NE(r.timer, nullptr);
        EXPECT_EQ(r.timer->objectName(), r.name);
        EXPECT_EQ(r.timer->interval(), r.period);
        EXPECT_EQ(r.timer->isSingleShot(), r.singleShot);
        EXPECT_EQ(r.timer->isActive(), r.running);
    }
    // No other timer of the window's own.
    EXPECT_EQ(w.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly).size(), 9);

    // The spies are attached after construction, so only ticks from here on are counted.
    QSignalSpy keyboard(w.TerminalKeyboardTimer, &QTimer::timeout);
    QSignalSpy ftp(w.FTPTimer, &QTimer::timeout);
    // The keyboard timer ticks on its own (however late a busy machine
    // lets it); the FTP timer, not started, never does meanwhile.
    EXPECT_TRUE(TestEnv::waitUntil([&] { return keyboard.count() >= 3; }, 10000));
    EXPECT_EQ(ftp.count(), 0);
    // Three keyboard ticks may take only some 75 ms, less than FTPTimer's 250 ms period, so a
    // count of zero would not prove by itself that it was never started. This check does.
    EXPECT_FALSE(w.FTPTimer->isActive());
}

TEST(Window1Frame, PropertiesAndLinkStartAsDesigned)
{
    // These two are statics that outlive a window, so they are set to known values before it is
    // built and put back at the end for later tests in the same process.
    DialogResults::m_ChoicePressed = 0;
    DialogResults::m_MyYesWindowResponse = false;
    Window1 w;
    EXPECT_EQ(Window1::instance(), &w);
    EXPECT_TRUE(w.mStartup);
    EXPECT_EQ(w.m_Port, 0);
    EXPECT_TRUE(w.mCommandMacroButtonText.isEmpty());
    EXPECT_TRUE(w.mPSKmemoriesCommandText.isEmpty());
    EXPECT_EQ(w.m_DataMode, 0);
    EXPECT_FALSE(w.mEditingMacros);

    // The dialogs' answers and the window's names for them are one variable.
    DialogResults::m_ChoicePressed = 1;
    // Each flag is written through one name and read through the other. Were the window's member a
    // copy, it would still hold 0 here.
    EXPECT_EQ(w.m_ChoicePressed, 1);
    w.m_MyYesWindowResponse = true;
    EXPECT_TRUE(DialogResults::m_MyYesWindowResponse);
    DialogResults::m_ChoicePressed = 0;
    DialogResults::m_MyYesWindowResponse = false;

    ASSERT_NE(w.DataIO1, nullptr);
    // The addresses are compared: the global instance must be the very object the window holds,
    // not an equal one.
    EXPECT_EQ(&DataIO::instance(), w.DataIO1);
    EXPECT_EQ(w.DataIO1->serialPort(), w.Serial1);
    EXPECT_EQ(w.DataIO1->socket(), w.NetworkSocket);
    EXPECT_EQ(w.DataIO1->Baud, 0);
    EXPECT_FALSE(w.DataIO1->RequestToSend);
    EXPECT_FALSE(w.Serial1->isOpen());
    // The serial port object already carries its speed while closed, though DataIO1's own Baud is
    // still 0.
    EXPECT_EQ(w.Serial1->baudRate(), 38400);
    EXPECT_EQ(w.NetworkSocket->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(w.MyShell->state(), QProcess::NotRunning);
}

TEST(Window1Frame, LinkAndLogWriterAreReleasedWithTheWindow)
{
    {
        // The inner block destroys the window before the checks that follow it.
        Window1 w;
        EXPECT_TRUE(DataIO::hasInstance());
    }
    EXPECT_FALSE(DataIO::hasInstance());
    EXPECT_EQ(Window1::instance(), nullptr);
    // With no window the writer falls back to stderr; nothing dangles.
    Globals::SetStatusText("after the window");
    EXPECT_EQ(Globals::m_StatusMsg, "after the window");
}

TEST_F(Window1Test, ActivityLogLinesCarryTheTimeAndEndWithALineEnd)
{
    Globals::SetStatusText("Opening port /dev/ttyUSB0");
    // Markup has to come out letter for letter, so the log must not read it as rich text.
    Globals::SetStatusText("<b>not bold</b> & raw");
    Globals::SetStatusText("");                       // ignored altogether
    Globals::SetStatusText("detail only", true);      // verbose logging is off

    const QString log = w->StatusField->toPlainText();
    const QStringList lines = log.split('\n');
    // Two messages are written, each with a line end, so the split gives two lines and an empty
    // tail. Had the empty or the verbose message been logged, there would be more.
    ASSERT_EQ(lines.size(), 3) << log.toStdString();
    const QRegularExpression stamped("^\\d\\d:\\d\\d:\\d\\d (.*)$");
    const auto first = stamped.match(lines[0]);
    ASSERT_TRUE(first.hasMatch());
    EXPECT_EQ(first.captured(1), "Opening port /dev/ttyUSB0");
    EXPECT_EQ(stamped.match(lines[1]).captured(1), "<b>not bold</b> & raw");
    EXPECT_EQ(lines[2], ""); // every line ends with its own line end
    EXPECT_TRUE(Globals::mTIMESTAMP.contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d $")));
    EXPECT_EQ(lines[0].left(9), lines[0].left(9).trimmed() + ' ');
}

TEST_F(Window1Test, ActivityLogKeepsTheNewestLineInView)
{
    // The log's page is brought to the front and the event loop runs briefly, so that the log is
    // laid out before positions are measured.
    w->TabPanel1->setCurrentIndex(Window1::FirmwarePage);
    QTest::qWait(20);
    QPlainTextEdit* log = w->StatusField;
    // A QPlainTextEdit scrolls vertically by lines, not pixels, so this value is the index of the
    // top line.
    auto firstVisible = [&] { return log->verticalScrollBar()->value(); };
    auto newestVisible = [&] {
        // The text ends with a line end, which leaves an empty last block. The newest message is
        // therefore in the block before it.
        const QTextBlock last = log->document()->lastBlock().previous();
        const QRect cursor = log->cursorRect(QTextCursor(last));
        return log->viewport()->rect().contains(cursor);
    };

    // These loops set the message and call SetStatus directly; the last loop goes through
    // Globals::SetStatusText, so both ways in must keep the view at the end.
    for (int i = 1; i <= 5; ++i) {
        Globals::m_StatusMsg = QString("line %1").arg(i);
        w->SetStatus();
    }
    EXPECT_EQ(firstVisible(), 0);
    EXPECT_TRUE(newestVisible());

    for (int i = 6; i <= 60; ++i) {
        Globals::m_StatusMsg = QString("line %1").arg(i);
        w->SetStatus();
        ASSERT_TRUE(newestVisible()) << i;
    }
    EXPECT_GT(firstVisible(), 40);
    // The line writer reads the message and leaves it alone.
    EXPECT_EQ(Globals::m_StatusMsg, "line 60");

    for (int i = 61; i <= 80; ++i)
        Globals::SetStatusText(QString("line %1").arg(i));
    EXPECT_TRUE(newestVisible());
    // 80 messages plus the empty block after the last line end make 81, so no old line was
    // dropped.
    EXPECT_EQ(log->document()->blockCount(), 81);
}
