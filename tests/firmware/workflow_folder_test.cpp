// The firmware folder on the Firmware page: the scan and the new-revision
// check over a table of folders and revisions, the folder field, "Default",
// "Browse", "Check Revisions Now" against the simulated radio, and the
// release notes handed to the desktop's opener.
#include "WorkflowFixture.h"

#include "app/MyYesWindow.h"

#include <QTest>
#include <QTimer>

namespace {

// Drives the window's firmware folder controls and checks what they leave behind in labels, flags,
// timers, log lines and recorded dialogs. Each test starts with an open window and an empty images
// folder under the temporary path, puts files in it or in another folder, then calls the window's
// methods or clicks its buttons. Globals::m_FolderPath is the state that test and window share, so
// it must be set before a scan. The scan has to come before the revision check, which compares
// what the scan found with the installed revisions.
struct Folder : Workflow {
    QString folder;
    void SetUp() override
    {
        Workflow::SetUp();
        open();
        folder = tmp.path() + "/images/";
        QDir().mkpath(folder);
        // Assigned after open(), so it replaces whatever path opening the window left in the
        // setting. The trailing slash matters, because file names are appended to the folder
        // directly.
        Globals::m_FolderPath = folder;
    }
    // A name ending with "/" is made as a folder.
    void fill(const QStringList& names)
    {
        // Every file is written from the same hexImage() call, so only the name carries the
        // revision: fmcu0384.hex is expected to show as 03.84.
        for (const QString& n : names) {
            if (n.endsWith('/'))
                QDir().mkpath(folder + n);
            else
                writeFile(folder + n, hexImage());
        }
    }
};

TEST_F(Folder, ScanAndNewRevisionCheckTable)
{
    struct Row {
        const char* what;
        QStringList files;
        const char* status;
        const char* mcuInstalled;
        const char* dspInstalled;
        // Becomes mStartup during the check. The last row expects the log line but no dialog when
        // it is set, which is why logged and notice are separate columns.
        bool startup;
        const char* mcuAvailable;
        const char* dspAvailable;
        bool newMcu, newDsp, sendAllNew, logged, notice;
    };
    // The less obvious rows: FDSP0300.HEX counts despite its capitals and 03.00 beats 02.84, while
    // a .bak ending, a leading x or missing digits rule a name out. Installed "N/A" suppresses
    // both flags even against 09.99. Installed "--" with images present raises both, yet sending
    // all stays disabled while the status is Unknown. In the boot loader with no images, the MCU
    // flag is still raised and the DSP flag is not.
    const Row rows[] = {
        {"empty folder", {}, "Main", "03.83", "02.84", false,
         "missing", "missing", false, false, false, false, false},
        {"newer MCU", {"fmcu0384.hex", "fdsp0284.hex"}, "Main", "03.83", "02.84", false,
         "03.84", "02.84", true, false, true, true, true},
        {"newer DSP", {"fmcu0383.hex", "fdsp0285.hex"}, "Main", "03.83", "02.84", false,
         "03.83", "02.85", false, true, true, true, true},
        {"folder named like an image", {"fmcu0999.hex/", "fmcu0383.hex", "fdsp0284.hex"}, "Main",
         "03.83", "02.84", false, "03.83", "02.84", false, false, false, false, false},
        {"not images", {"fmcu0999.hex.bak", "xfdsp0999.hex", "fmcu.hex", "FDSP0300.HEX"}, "Main",
         "03.83", "02.84", false, "missing", "03.00", false, true, true, true, true},
        {"another model", {"fmcu0999.hex", "fdsp0999.hex"}, "Main", "N/A", "N/A", false,
         "09.99", "09.99", false, false, false, false, false},
        {"radio silent", {"fmcu0100.hex", "fdsp0100.hex"}, "Unknown", "--", "--", false,
         "01.00", "01.00", true, true, false, false, false},
        {"boot loader, nothing local", {}, "BootLoader", "--", "--", false,
         "missing", "missing", true, false, false, false, false},
        {"boot loader with images", {"fmcu0100.hex", "fdsp0100.hex"}, "BootLoader", "--", "--",
         false, "01.00", "01.00", true, true, true, false, false},
        {"while the window opens", {"fmcu0384.hex", "fdsp0284.hex"}, "Main", "03.83", "02.84",
         true, "03.84", "02.84", true, false, true, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Images left from the previous row would otherwise take part in this scan, such as 0384
        // outranking the 0383 expected later.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        fill(r.files);
        prompter.dialogs.clear();
        w->StatusField->clear();
        // Forced off so that the check below proves the calls themselves enable it for the boot
        // loader.
        w->SendZN7Button->setEnabled(false);
        Globals::m_FirmwareStatus = r.status;
        w->MCUinstalledText->setText(r.mcuInstalled);
        w->DSP1installedText->setText(r.dspInstalled);

        w->Checklocalfiles();
        // Set only around the revision check, so the scans run with it off.
        w->mStartup = r.startup;
        w->CheckNewRevisions();
        w->mStartup = false;

        EXPECT_EQ(w->MCUavailableText->text(), r.mcuAvailable);
        EXPECT_EQ(w->DSP1availableText->text(), r.dspAvailable);
        EXPECT_EQ(w->newMCUavailable, r.newMcu);
        EXPECT_EQ(w->newDSP1available, r.newDsp);
        EXPECT_EQ(w->SendZN7AllButton->isEnabled(), r.sendAllNew);
        EXPECT_EQ(logLines().contains("New firmware is available for your ZN7"), r.logged);
        EXPECT_EQ(prompter.dialogs.size(), r.notice ? 1 : 0);
        EXPECT_EQ(w->SendZN7Button->isEnabled(), QString(r.status) == "BootLoader");
        EXPECT_TRUE(w->GetRevButton->isEnabled());
    }
}

TEST_F(Folder, CheckRevisionsNowComparesWhatTheRadioJustSaid)
{
    fill({"fmcu0384.hex", "fdsp0284.hex"});
    useTcp();
    // Connects to the simulator first. The log is cleared afterwards so that the RVM; counts cover
    // only the revision check.
    w->TestCommunicationsButton->click();
    sim.clearLog();
    w->StatusField->clear();
    prompter.dialogs.clear();
    // A stale label the radio check must replace before the comparison.
    w->MCUinstalledText->setText("99.99");

    w->GetRevButton->click();
    // The button is disabled during the check and enabled again at its end, so it serves as the
    // signal that the work is done.
    EXPECT_FALSE(w->GetRevButton->isEnabled());
    ASSERT_TRUE(TestEnv::waitUntil([&] { return w->GetRevButton->isEnabled(); }, 5000));

    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_TRUE(w->newMCUavailable);
    const QString address = "127.0.0.1:" + QString::number(sim.tcpPort());
    EXPECT_EQ(logLines(), (QStringList{"ZN7 MCU revision 03.83. RS-232 via " + address + ".",
                                       "New firmware is available for your ZN7"}));
    EXPECT_EQ(prompter.dialogs, QStringList{"MessageWindow"});
    // One round: the two pairs of answers that agree.
    EXPECT_EQ(sim.commands().count("RVM;"), 4);
    QTest::qWait(400); // no second round follows
    EXPECT_EQ(sim.commands().count("RVM;"), 4);
    EXPECT_EQ(prompter.dialogs.size(), 1);
}

TEST_F(Folder, TypedPaths)
{
    const QString existing = tmp.path() + "/other folder";
    QDir().mkpath(existing);
    writeFile(existing + "/fmcu0150.hex", hexImage());
    const QString missing = tmp.path() + "/new/deeper";
    QStringList asked;
    bool answerYes = false;
    // Plays the user for each dialog. It captures answerYes by reference, so changing that
    // variable later changes the next reply; dialogs of other types are rejected.
    prompter.onDialog = [&](QDialog* d) {
        auto* q = qobject_cast<MyYesWindow*>(d);
        if (!q)
            return int(QDialog::Rejected);
        asked << q->LabelText->text() + "|" + q->LabelText2->text();
        (answerYes ? q->YesButton : q->CancelButton)->click();
        return int(answerYes ? QDialog::Accepted : QDialog::Rejected);
    };
    // Return and Tab are two ways to commit the text, and both must lead to the same folder
    // handling.
    auto type = [&](const QString& text, Qt::Key key = Qt::Key_Return) {
        w->FolderPath->setText(text);
        w->FolderPath->setFocus();
        QTest::keyClick(w->FolderPath, key);
    };

    // An existing folder is taken as it stands, with the separator added.
    type(existing);
    EXPECT_EQ(Globals::m_FolderPath, existing + "/");
    // 01.50 comes from the fmcu0150.hex placed there, which proves that the new folder was
    // scanned.
    EXPECT_EQ(w->MCUavailableText->text(), "01.50");
    EXPECT_TRUE(asked.isEmpty());

    // A missing folder: Cancel keeps the stored one, Yes creates it.
    type(missing, Qt::Key_Tab);
    EXPECT_EQ(asked, QStringList{"The folder path entered does not exist\nDo you want to create "
                                 "this folder?|" + missing});
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(w->FolderPath->text(), existing + "/");
    answerYes = true;
    type(missing);
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_EQ(Globals::m_FolderPath, missing + "/");
    EXPECT_EQ(w->FolderPath->text(), missing + "/");
    // The created folder is empty, so the earlier 01.50 must give way to "missing".
    EXPECT_EQ(w->MCUavailableText->text(), "missing");

    // A relative path is refused and creates nothing.
    asked.clear();
    type("fw");
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(shownMessage(), "Cannot create folder!\nInvalid Path!");
    EXPECT_EQ(Globals::m_FolderPath, missing + "/");
    // Both places are checked because a relative path could be resolved against the working
    // directory or the root.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/fw"));
    EXPECT_FALSE(QFileInfo::exists("/fw"));

    // Return on the stored path, whatever its letter case, only rescans.
    type(missing.toUpper() + "/");
    // No question means the match with the stored path ignores case and is made before any test
    // for existence.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(w->FolderPath->text(), missing + "/");
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(Folder, DefaultAndBrowse)
{
    const QString chosen = tmp.path() + "/picked";
    QDir().mkpath(chosen);

    // One answer per Browse click, in order: an empty string stands for cancel, then the chosen
    // folder.
    prompter.paths = {QString(), chosen};
    w->BrowseButton->click(); // cancelled: nothing changes, the check still runs
    EXPECT_EQ(Globals::m_FolderPath, folder);
    EXPECT_TRUE(w->NewRevisionsTimer->isActive());
    EXPECT_FALSE(w->ZN7RevisionsTimer->isActive());
    w->BrowseButton->click();
    EXPECT_EQ(Globals::m_FolderPath, chosen + "/");
    EXPECT_EQ(w->FolderPath->text(), chosen + "/");

    // Removing the tree first shows that Default creates the folder as well as storing its path.
    QDir(home + "/Dorventa").removeRecursively();
    w->DefaultButton->click();
    EXPECT_EQ(Globals::m_FolderPath, home + "/Dorventa/ZN7_Firmware/");
    EXPECT_TRUE(QFileInfo(home + "/Dorventa/ZN7_Firmware").isDir());
    EXPECT_EQ(prompter.messages,
              QStringList{"The firmware folder path is invalid.  It will be set to the default."});
    EXPECT_TRUE(w->ZN7RevisionsTimer->isActive());
}

TEST_F(Folder, ReleaseNotesGoToTheOpenerAsOneArgument)
{
    // A space, a semicolon and a dollar sign would split or alter the path if it passed through a
    // shell unquoted.
    const QString blanks = tmp.path() + "/fw folder; with $blanks/";
    QDir().mkpath(blanks);
    writeFile(blanks + "ffwnotes.rtf", "{\\rtf1 notes}");
    const QString stubs = tmp.path() + "/bin";
    const QString record = tmp.path() + "/opened.txt";
    writeFile(stubs + "/xdg-open",
              "#!/bin/sh\necho \"$#\" >> '" + record.toUtf8()
                  + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.toUtf8()
                  + "'; done\n");
    QFile::setPermissions(stubs + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner
                                                   | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // Placed first so the stub is found before any installed opener, with the old entries kept for
    // the tools it needs.
    qputenv("PATH", stubs.toUtf8() + ":" + oldPath);

    Globals::m_FolderPath = blanks;
    EXPECT_TRUE(w->ShowReleaseNotes());
    // The opener runs as a separate process, so the test waits for both lines, the count and the
    // path.
    EXPECT_TRUE(TestEnv::waitUntil([&] { return readFile(record).count('\n') >= 2; }, 5000));
    EXPECT_EQ(readFile(record), "1\n" + (blanks + "ffwnotes.rtf\n").toUtf8());

    QFile::remove(blanks + "ffwnotes.rtf");
    EXPECT_FALSE(w->ShowReleaseNotes());
    EXPECT_EQ(prompter.messages, QStringList{"ERROR: File not found! (ffwnotes.rtf)"});
    // The environment belongs to the whole process, so later tests would inherit the stub. The
    // checks above are EXPECT, not ASSERT, so a failed one still reaches this line.
    qputenv("PATH", oldPath);
}

} // namespace
