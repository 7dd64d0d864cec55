// What the shipped help pages say the program shows, against what the
// program shows: every example a page gives of text on the screen (an
// escaped byte, a mark, a message) and what a page says a menu does are
// produced here by the program itself and looked for in the page as a
// person reads it, so that a change of either is seen.
#include "HexImages.h"
#include "ViewerFixture.h"
#include "app/MessageWindow.h"
#include "editors/CWMemoryEdit.h"
#include "editors/EditorField.h"
#include "firmware/core/FirmwareDownload.h"
#include "help/HelpCanvas.h"
#include "help/core/HelpText.h"
#include "mainwindow/StandInOpener.h"
#include "support/ProgramFixture.h"
#include "support/WithoutFileOverride.h"
#include "terminal/CommandTesterPage.h"
#include "terminal/core/Terminal.h"
#include "app/MenuBar1.h"
#include "app/WindowKit.h"
#include "config/BannerWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QSerialPort>

#include <sys/stat.h>

namespace {

// A shipped page as the help window shows it: its text, every run of
// white space one blank.
QString pageText(const QString& name)
{
    QFile f(TestEnv::sourceDir() + "/Help/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(f.readAll()));
    return HelpText::collapseBlanks(doc.toPlainText().replace(QChar::Nbsp, ' '));
}

// The text of a page's section, from its heading to the next heading.
QString section(const QString& name, const QString& heading)
{
    QFile f(TestEnv::sourceDir() + "/Help/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(f.readAll()));
    QString out;
    bool in = false;
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next()) {
        if (b.blockFormat().headingLevel() > 0) {
            if (in)
                break;
            in = b.text().trimmed() == heading;
            continue;
        }
        if (in)
            out += b.text() + ' ';
    }
    return HelpText::collapseBlanks(out);
}

TEST(ShippedPages, TheCommandTesterPageShowsBytesAndUnaskedOutputAsTheTabDoes)
{
    const QString page = pageText("CommandTesterTab.htm");
    ASSERT_FALSE(page.isEmpty());
    // The escapes the page names, as the tab writes them.
    for (const char* byte : {"\r", "\n", "<"}) {
        const QString shown = Terminal::Visible(QByteArray(byte));
        EXPECT_TRUE(page.contains(shown)) << shown.toStdString();
    }
    EXPECT_FALSE(page.contains("\\x"));

    // The page's example of output no command asked for: "AI0;" and a
    // carriage return, as the tab's echo area shows them.
    QWidget window;
    QLineEdit field(&window);
    QPlainTextEdit area(&window);
    QPushButton clear(&window);
    QLabel status(&window);
    const QStringList macros(16, QString());
    CommandTesterPageControls c;
    c.window = &window;
    c.TesterField = &field;
    c.TesterTermField = &area;
    c.ClearTextButton = &clear;
    c.DisplayStatus = &status;
    c.mCommandMacroCommandText = &macros;
    CommandTesterPage tester(c);
    tester.ShowReceived([] { return QByteArray("AI0;\r"); });
    const QString line = area.toPlainText().section('\n', -1);
    EXPECT_TRUE(line.startsWith(CommandTesterPage::kUnasked)) << line.toStdString();
    EXPECT_TRUE(page.contains(line)) << line.toStdString();
}

class ShippedPagesOnTheRadio : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        open();
        findRadio(Route::Tcp, false);
        sim.clearLog();
    }
    void TearDown() override
    {
        delete MyMsgBoxWin::existing();
        ProgramFixture::TearDown();
    }
};

TEST_F(ShippedPagesOnTheRadio, TheCommandTesterPageShowsALateReplyAsTheTabDoes)
{
    // The page's example: the rest of RVM's answer comes after the
    // command's time is up.
    zn7sim::FaultRule split;
    split.kind = zn7sim::FaultRule::Split;
    split.match = "^RVM;$";
    split.splitAt = {4};
    split.delayMs = CommandTesterPage::kExchangeMs + 1500;
    sim.addFault(split);
    showPage(Window1::CommandTesterPage);
    QTest::keyClicks(w->TesterField, "RVM;");
    auto echo = [&] { return w->TesterTermField->toPlainText(); };
    ASSERT_TRUE(TestEnv::waitUntil([&] { return echo().contains("<late>") && echo().endsWith(';'); },
                                   CommandTesterPage::kExchangeMs + 6000))
        << echo().toStdString();
    const QString line = echo().section('\n', -1);
    EXPECT_TRUE(line.contains("<late>")) << line.toStdString();
    EXPECT_TRUE(pageText("CommandTesterTab.htm").contains(line)) << line.toStdString();
}

TEST_F(ShippedPagesOnTheRadio, TheBannerPageQuotesTheMessageOfABannerThatCouldNotBeConfirmed)
{
    // The banner goes to the radio; the answers to its read-back are lost.
    zn7sim::FaultRule lost;
    lost.kind = zn7sim::FaultRule::Drop;
    lost.match = "^ER83E";
    showPage(Window1::ConfigurationPage);
    prompter.onDialog = [&](QDialog* d) {
        auto* banner = qobject_cast<BannerWindow*>(d);
        EXPECT_TRUE(banner);
        if (!banner)
            return int(QDialog::Rejected);
        d->show();
        banner->EditField1->setText("NEW");
        sim.addFault(lost);
        QTest::mouseClick(banner->SaveButton, Qt::LeftButton);
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(w->EditBannerButton, Qt::LeftButton);
    ASSERT_EQ(prompter.messages.size(), 1);
    const QString message = prompter.messages.first();
    EXPECT_TRUE(message.contains("could not be confirmed")) << message.toStdString();
    EXPECT_TRUE(pageText("BannerEditor.htm").contains(message)) << message.toStdString();
}

TEST_F(ShippedPagesOnTheRadio, TheWelcomePageSaysWhatTheWindowMenuHolds)
{
    const QString said = section("ZN7Utility.htm", "The Window menu");
    ASSERT_FALSE(said.isEmpty());
    QMenu* menu = nullptr;
    for (QAction* a : w->menuBar()->actions())
        if (a->text() == "Window")
            menu = a->menu();
    ASSERT_TRUE(menu);
    // Every item of the menu is named.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            EXPECT_TRUE(said.contains(a->text().remove('&'))) << a->text().toStdString();

    // An open window of the utility is listed below them by its title, and
    // choosing it brings it back from being minimised.
    QWidget other;
    other.setWindowTitle("Set ZN7 Time");
    other.resize(200, 100);
    WindowKit::Bring(&other);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.showMinimized();
    w->activateWindow();
    emit menu->aboutToShow();
    const QList<QAction*> items = menu->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    EXPECT_EQ(items.last()->text(), other.windowTitle());
    EXPECT_TRUE(said.contains(other.windowTitle()));
    EXPECT_TRUE(said.contains("each by its title"));
    EXPECT_TRUE(said.contains("also when it is minimised"));
    items.last()->trigger();
    EXPECT_TRUE(TestEnv::waitUntil([&] { return !other.isMinimized(); }, 3000));
    // Closed, it leaves the list.
    other.close();
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
        EXPECT_NE(a->text(), other.windowTitle());
    EXPECT_TRUE(said.contains("leaves the list when you close it"));
}

// ---------------------------------------------------------------------------
// The new firmware notice: when it comes up and what it says over itself.

class ShippedPagesOnTheNotice : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        // The default firmware folder holds a newer MCU image than the
        // simulated radio runs (03.83) when the program starts.
        folder = home + "/Dorventa/ZN7_Firmware/";
        writeFile(folder + "fmcu0390.hex", ":00000001FF\r\n");
        writeFile(folder + "fdsp0284.hex", ":00000001FF\r\n");
        open();
        ASSERT_EQ(Globals::m_FolderPath, folder);
        prompter.messages.clear(); // the opening's word that the system lists no serial port
        prompter.shownOver.clear();
        useTcp();
    }
    void TearDown() override
    {
        delete MyMsgBoxWin::existing();
        ProgramFixture::TearDown();
    }
    // Notices shown since the last look.
    int notices()
    {
        const int n = int(prompter.dialogs.count("MessageWindow"));
        prompter.dialogs.clear();
        return n;
    }
    // A press whose round ends in the new-revision check after a timer.
    int noticesAfter(QPushButton* button)
    {
        notices();
        click(button);
        TestEnv::waitUntil([&] { return prompter.dialogs.contains("MessageWindow"); }, 3000);
        QTest::qWait(300); // and no second one behind it
        return notices();
    }
    QString folder;
};

TEST_F(ShippedPagesOnTheNotice, TheNoticeComesUpWhenThePagesSay)
{
    const QString notice = pageText("NewFirmware.htm");
    const QString tab = section("FirmwareTab.htm", "Firmware Revisions");
    ASSERT_FALSE(notice.isEmpty());
    ASSERT_FALSE(tab.isEmpty());

    // Test Communications: the log line and the button, no notice.
    pressTestCommunications();
    ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
    closeMessageWindow();
    EXPECT_EQ(notices(), 0);
    EXPECT_TRUE(logLines().contains("New firmware is available for your ZN7"));
    EXPECT_TRUE(w->SendZN7AllButton->isEnabled());
    for (const QString& page : {notice, tab}) {
        EXPECT_FALSE(page.contains("When the radio answers"));
        EXPECT_TRUE(page.contains("after Test Communications it shows no notice")
                    || page.contains("after Test Communications it does not"))
            << page.toStdString();
        EXPECT_TRUE(page.contains("New firmware is available for your ZN7"));
    }

    // The presses the pages name each bring it up once.
    showPage(Window1::FirmwarePage);
    for (QPushButton* b : {w->GetRevButton, w->DefaultButton, w->BrowseButton}) {
        SCOPED_TRACE(b->text().toStdString());
        if (b == w->BrowseButton)
            prompter.paths.push_back(folder);
        EXPECT_EQ(noticesAfter(b), 1);
        EXPECT_TRUE(notice.contains(b->text())) << b->text().toStdString();
        EXPECT_TRUE(tab.contains(b->text())) << b->text().toStdString();
    }

    // A copy from the server that brings a newer image brings it up too.
    const QString served = tmp.path() + "/server/ZN7/firmware/";
    writeFile(served + "fmcu0391.hex", HexImages::mcuHex(HexImages::randomBytes(128, 5)));
    FirmwareDownload::m_ServerAddress = startFtp(tmp.path() + "/server");
    ASSERT_FALSE(FirmwareDownload::m_ServerAddress.isEmpty());
    notices();
    click(w->CopyNewFilesButton);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 30000))
        << log().toStdString();
    EXPECT_EQ(w->MCUavailableText->text(), "03.91");
    EXPECT_EQ(notices(), 1);
    EXPECT_TRUE(notice.contains(w->CopyNewFilesButton->text()));
    EXPECT_TRUE(tab.contains(w->CopyNewFilesButton->text()));
}

// What "View Release Notes" has to say (no notes, or nothing on the
// desktop that opens them) comes over the notice, where the person is.
TEST_F(ShippedPagesOnTheNotice, WhatViewReleaseNotesSaysComesOverTheNotice)
{
    pressTestCommunications();
    closeMessageWindow();
    const StandInOpener noViewer(tmp.path(), 3); // the desktop has no program for the notes
    QStringList shownOver;
    prompter.onDialog = [&](QDialog* d) {
        auto* n = qobject_cast<MessageWindow*>(d);
        EXPECT_TRUE(n);
        if (!n)
            return int(QDialog::Rejected);
        // Shown as the program shows it: modal.
        n->setWindowModality(Qt::ApplicationModal);
        n->show();
        QTest::mouseClick(n->PushButton1, Qt::LeftButton); // no notes in the folder
        writeFile(folder + "ffwnotes.rtf", "{\\rtf1 notes}");
        QTest::mouseClick(n->PushButton1, Qt::LeftButton);
        TestEnv::waitUntil([] { return MyMsgBoxWin::existing() && MyMsgBoxWin::existing()->isVisible(); },
                           5000);
        MyMsgBoxWin* box = MyMsgBoxWin::existing();
        shownOver << (box && box->isVisible() ? box->parentWidget()->objectName() : QString());
        EXPECT_TRUE(n->isVisible()) << "the notice stays open";
        return int(QDialog::Rejected);
    };
    showPage(Window1::FirmwarePage);
    click(w->GetRevButton);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !prompter.dialogs.isEmpty(); }, 3000));
    EXPECT_EQ(prompter.messages, QStringList{"ERROR: File not found! (ffwnotes.rtf)"});
    EXPECT_EQ(prompter.shownOver, QStringList{"MessageWindow"});
    EXPECT_EQ(shownOver, QStringList{"MessageWindow"});
    const QString page = pageText("NewFirmware.htm");
    EXPECT_TRUE(page.contains(prompter.messages.value(0)));
    EXPECT_TRUE(page.contains("a message over the notice says so"));
}

// ---------------------------------------------------------------------------
// The Connecting page: the boxes of a port that cannot be opened, and the
// title while the boot loader answers.

class ShippedPagesOnThePort : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        open();
        prompter.messages.clear();
    }
};

TEST_F(ShippedPagesOnThePort, TheConnectingPageQuotesWhyAPortDidNotOpen)
{
    const QString page = section("Connecting.htm", "When the port cannot be opened");
    ASSERT_FALSE(page.isEmpty());
    ASSERT_TRUE(sim.startPty(tmp.path() + "/ttyZN7"));
    const QString there = sim.ptyLink();
    const QString device = sim.ptyPath();
    // What the box says below its first line, for the page's device.
    auto said = [&](const QString& path) {
        if (prompter.messages.size() != 1)
            return QString("boxes: ") + prompter.messages.join(" | ");
        const QString box = prompter.messages[0];
        prompter.messages.clear();
        return box.section('\n', 1).replace(path, "/dev/ttyUSB0");
    };

    // Not plugged in.
    const QString gone = tmp.path() + "/ttyUSB0";
    typeDevice(gone);
    const QString missing = said(gone);
    EXPECT_TRUE(missing.startsWith("There is no /dev/ttyUSB0")) << missing.toStdString();
    EXPECT_TRUE(page.contains(missing)) << missing.toStdString();

    // Refused: a device of the group dialout that this user is not in.
    ASSERT_EQ(QProcess::execute("chown", {"nobody:dialout", device}), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0660), 0);
    {
        WithoutFileOverride notRoot;
        ASSERT_TRUE(notRoot.ok());
        typeDevice(there);
    }
    const QString refused = said(there);
    EXPECT_TRUE(refused.contains("dialout")) << refused.toStdString();
    EXPECT_TRUE(page.contains(refused)) << refused.toStdString();
    EXPECT_FALSE(missing.contains("dialout"));
    ASSERT_EQ(QProcess::execute("chown", {"root:tty", device}), 0);

    // Held by another program.
    QSerialPort other;
    other.setPortName(there);
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    w->PortCheck->setChecked(false);
    typeDevice(there);
    const QString held = said(there);
    EXPECT_TRUE(held.startsWith("Another program is using /dev/ttyUSB0")) << held.toStdString();
    EXPECT_TRUE(page.contains(held)) << held.toStdString();
    other.close();

    // And the page's word that Test Communications opens it once it can.
    EXPECT_TRUE(pageText("Connecting.htm").contains("Test Communications opens the port you chose "
                                                    "whenever it is not open"));
    pressTestCommunications();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
}

TEST_F(ShippedPagesOnTheRadio, TheBootLoadersTitleSaysTheSerialNumberIsNotKnown)
{
    // A program that read no serial number since it started.
    restart();
    sim.setMode(zn7sim::Mode::Boot);
    useTcp();
    pressTestCommunications();
    ASSERT_EQ(Globals::m_FirmwareStatus, "BootLoader");
    const QString title = w->windowTitle();
    EXPECT_TRUE(title.contains(" - S/N unknown on ")) << title.toStdString();
    EXPECT_TRUE(pageText("Connecting.htm").contains("\"S/N unknown\""));
}

// ---------------------------------------------------------------------------
// Saving the CW memories from the Configuration tab: what the person sees
// there and what the page says of it.

TEST_F(ShippedPagesOnTheRadio, TheCwMemoriesPageSaysWhereASaveIsReported)
{
    showPage(Window1::ConfigurationPage);
    click(w->EditCWMemoriesButton);
    CWMemoryEdit* ed = CWMemoryEdit::existing();
    ASSERT_TRUE(ed);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return ed->SaveButton->isEnabled(); }, 20000));
    ed->CWmemfield[0]->setText("CQ TEST");
    w->StatusField->clear();
    click(ed->SaveButton);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !CWMemoryEdit::existing(); }, 20000));
    const QString page = section("EditCWMemories.htm", "Saving");
    // The tab shows no status line; the activity log names what was written.
    EXPECT_FALSE(w->DisplayStatus->isVisible());
    EXPECT_FALSE(page.contains("status line shows")) << page.toStdString();
    EXPECT_EQ(logLines(), QStringList{"CW memory M1 written to the ZN7"});
    EXPECT_TRUE(page.contains(logLines().value(0))) << page.toStdString();
}

// ---------------------------------------------------------------------------
// The Terminal page: RTTY and PSK31 sending switches itself off after the
// idle time-out.

TEST_F(ShippedPagesOnTheRadio, TheTerminalPageSaysSendingSwitchesItselfOff)
{
    Terminal::m_dwIdleTimeout = 300;
    showPage(Window1::TerminalPage);
    for (QAbstractButton* mode : std::initializer_list<QAbstractButton*>{w->RTTYButton, w->PSKButton}) {
        SCOPED_TRACE(mode->text().toStdString());
        click(mode);
        click(w->TransmitButton);
        ASSERT_EQ(w->TransmitButton->text(), "Stop");
        ASSERT_TRUE(TestEnv::waitUntil([&] { return w->TransmitButton->text() != "Stop"; }, 10000));
        const QString caption = w->TransmitButton->text();
        EXPECT_TRUE(pageText("Terminal.htm")
                        .contains("switches sending off: the button reads " + caption + " again"))
            << caption.toStdString();
    }
}

// ---------------------------------------------------------------------------
// The help window over the shipped pages: the index and the search as the
// page on using the help says.

class ShippedHelpWindow : public EngineTest {
protected:
    void SetUp() override { startEngine(TestEnv::sourceDir() + "/Help", QPoint(40, 30)); }
    static QString shown(DocurioViewer* v) { return QFileInfo(v->HelpView->currentFile()).fileName(); }
};

TEST_F(ShippedHelpWindow, IndexAndSearchDoWhatTheHelpPageSays)
{
    const QString page = pageText("HelpWindow.htm");
    engine->Run(TestEnv::sourceDir() + "/Help/HelpWindow.htm");
    DocurioViewer* v = engine->viewer();
    ASSERT_TRUE(v);

    // The index: the start of a topic typed chooses it, Return opens it.
    click(v->BtnIndex);
    typeInto(v->IndexField, "dialo");
    const auto chosen = v->IndexList->selectedItems();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first()->text(0), "dialout group");
    EXPECT_EQ(shown(v), "HelpWindow.htm");
    QTest::keyClick(v->IndexField, Qt::Key_Return);
    EXPECT_EQ(shown(v), "Connecting.htm");
    EXPECT_TRUE(page.contains("the list jumps to the first topic that begins so and chooses it; "
                              "Return opens it"));

    // The search: the words found are marked as the page writes them.
    click(v->BtnSearch);
    typeInto(v->SearchField, "rs232 server");
    QTest::keyClick(v->SearchField, Qt::Key_Return);
    QTreeWidgetItem* hit = nullptr;
    for (int i = 0; i < v->SearchList->topLevelItemCount(); ++i)
        if (v->SearchList->topLevelItem(i)->text(0).contains("Command Tester"))
            hit = v->SearchList->topLevelItem(i);
    ASSERT_TRUE(hit);
    clickRow(v->SearchList, hit);
    EXPECT_EQ(shown(v), "CommandTesterTab.htm");
    const QStringList marks = marked(v->HelpView);
    ASSERT_FALSE(marks.isEmpty());
    for (const QString& m : marks)
        EXPECT_EQ(HelpText::collapseBlanks(m), "RS232 Server") << m.toStdString();
    EXPECT_TRUE(page.contains("marked as the page writes them"));
}

} // namespace
