// The firmware fetch over the built-in FTP client (FTPTimer's action, which
// nothing starts: the test calls it) against a real FTP server on loopback,
// with the simulated radio answering the query afterwards: newer images
// fetched, checked and shown, a corrupt one never kept, the count of what
// was kept, the radio's labels; a server that is down.
#include "WorkflowFixture.h"

#include "firmware/core/FirmwareDownload.h"

#include <QTimer>

namespace {
enum class Radio { Tcp, PacedPty };

struct FtpFetch : DownloadWorkflow, ::testing::WithParamInterface<Radio> {
    void connectRadio(Radio r)
    {
        if (r == Radio::Tcp) {
            useTcp();
        } else {
            sim.setSpeed(19200);
            sim.setPacing(true); // every byte at the wire rate
            usePty();
        }
        w->TestCommunicationsButton->click();
        ASSERT_EQ(w->MCUinstalledText->text(), "03.83");
        w->StatusField->clear();
        prompter.messages.clear();
    }
};
} // namespace

TEST_P(FtpFetch, NewerImagesArriveCheckedAndTheLabelsFollow)
{
    connectRadio(GetParam());
    local("fmcu0244.hex");
    local("fdsp0120.hex");
    w->Checklocalfiles();
    serve("fmcu0243.hex");
    serve("fmcu0245.hex", imageFor("fmcu0245.hex") + "\r\n");
    serve("fdsp0130.hex", ":0400000001020304F2\r\n:04000400"); // cut off mid-record
    serve("ffwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(startServer());
    const QString url = FirmwareDownload::m_ServerAddress;
    Globals::m_Verbose = true;

    w->FTPTimer_Action();

    EXPECT_FALSE(w->FTPTimer->isActive());
    EXPECT_EQ(folderEntries(),
              (QStringList{"fdsp0120.hex", "ffwnotes.rtf", "fmcu0244.hex", "fmcu0245.hex"}));
    EXPECT_EQ(readFile(folder + "fmcu0245.hex"), imageFor("fmcu0245.hex") + "\r\n");
    const QStringList lines = logLines();
    EXPECT_EQ(lines.first(), "Connecting to " + url + ". Please be patient, this takes a few seconds.");
    EXPECT_TRUE(lines.contains("\"fmcu0245.hex\" verification succeeded"));
    EXPECT_EQ(lines.count("\"fdsp0130.hex\" verification failed"), 3);
    EXPECT_TRUE(lines.contains("Unable to copy file \"fdsp0130.hex\""));
    EXPECT_TRUE(lines.contains("Copied 2 files from Dorventa to \"" + folder + "\""))
        << lines.join('\n').toStdString();
    const QString link = GetParam() == Radio::Tcp
                             ? QStringLiteral("RS-232 via 127.0.0.1:%1.").arg(sim.tcpPort())
                             : QStringLiteral("RS-232 speed 19200 bps.");
    EXPECT_TRUE(lines.contains("ZN7 MCU revision 03.83. " + link)) << lines.join('\n').toStdString();
    EXPECT_EQ(w->MCUavailableText->text(), "02.45");
    EXPECT_EQ(w->DSP1availableText->text(), "01.20"); // the corrupt one is no candidate
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_EQ(w->DSP1installedText->text(), "02.84");
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
    EXPECT_TRUE(sim.commands().size() > 0); // the radio was asked again
    // The log-off's answer arrives once events run.
    EXPECT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Radios, FtpFetch, ::testing::Values(Radio::Tcp, Radio::PacedPty),
                         [](const ::testing::TestParamInfo<Radio>& i) {
                             return std::string(i.param == Radio::Tcp ? "Tcp" : "PacedPty");
                         });

// The server is down: the box, and no radio query; nothing newer with a
// silent radio: the folder's line, then the radio's.
TEST_F(FtpFetch, ServerDownAndRadioSilent)
{
    connectRadio(Radio::Tcp);
    local("fmcu0245.hex");
    w->Checklocalfiles();
    FirmwareDownload::m_ServerAddress = "ftp://127.0.0.1:1"; // nothing listens there
    sim.clearLog();
    w->FTPTimer_Action();
    EXPECT_EQ(prompter.messages, QStringList{"Logon to Dorventa FTP server failed"});
    EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());

    serve("fmcu0245.hex");
    ASSERT_TRUE(startServer());
    sim.setMode(zn7sim::Mode::Silent);
    w->StatusField->clear();
    w->FTPTimer_Action();
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("Your folder has the most recent ZN7 firmware files from Dorventa."));
    EXPECT_TRUE(lines.contains("ZN7 is not responding.")) << lines.join('\n').toStdString();
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_EQ(w->DSP1installedText->text(), "--");
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
    EXPECT_EQ(folderEntries(), QStringList{"fmcu0245.hex"});
}
