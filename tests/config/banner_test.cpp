// The power-on banner editor against the simulated radio: what it reads and
// shows, the exact write commands, the limits, and a radio that does not
// keep what it is sent.
#include "SimRadio.h"

#include "app/MyMsgBoxWin.h"
#include "app/ProgressWheel.h"
#include "config/BannerWindow.h"
#include "support/ScriptedPrompter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace configtest;

namespace {

struct Banner : SimRadio {
    QPointer<BannerWindow> win;
    ScriptedPrompter prompter;

    void TearDown() override
    {
        delete win.data();
        delete MyMsgBoxWin::existing();
        SimRadio::TearDown();
    }
    // Opens the window (which reads the banner) and shows it.
    BannerWindow* open()
    {
        win = BannerWindow::instance();
        win->show();
        return win;
    }
    QString shownMessage() const
    {
        MyMsgBoxWin* m = MyMsgBoxWin::existing();
        return m && m->isVisible() ? m->MyMsgBoxText->text() : QString();
    }
    bool closed() const { return !win || !win->isVisible(); }
};

} // namespace

TEST_F(Banner, ReadsAndShowsTheBanner)
{
    const struct {
        QByteArray area; // bytes from 0xE0
        const char* shown;
    } cases[] = {
        {QByteArray("AB\0XYZ", 6), "AB"},
        {QByteArray("\xFF" "ABC", 4), ""},
        {QByteArray("\0ABC", 4), ""},
        {QByteArray("ABCDEFGHIJKLMNOPQRSTUVWX"), "ABCDEFGHIJKLMNOPQRSTUV"}, // 22 read, 0xF6 not
        {QByteArray("CQ\xFF" "DX", 5), "CQ"},
        {QByteArray("CQ DE 73-X\0", 11), "CQ DE 73-X"}, // shown as the radio holds it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        sim.writeEeprom(0x83, 0xE0, c.area);
        sim.clearLog();
        open();
        EXPECT_EQ(win->EditField1->text(), QString(c.shown));
        EXPECT_TRUE(win->EditField1->isVisible());
        EXPECT_FALSE(win->ProgressWheel1->isVisible());
        EXPECT_EQ(sim.commands(), QList<QByteArray>{"ER83E01687;"});
        win->PushButton1->click(); // Cancel writes nothing
        EXPECT_TRUE(closed());
        // Closed is gone: the next one reads the radio afresh.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(BannerWindow::existing(), nullptr);
    }
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(Banner, WritesExactCommandsAndReadsThemBack)
{
    sim.writeEeprom(0x83, 0xE0, QByteArray(23, 'Z'));
    const QByteArray serialBytes = sim.eepromRange(0x83, 0xF7, 9);
    struct Case {
        const char* typed;
        QList<QByteArray> ew;
        QByteArray stored; // bytes from 0xE0 afterwards
    };
    const QByteArray full = "ABCDEFGHIJKLMNOPQRSTUV";
    const Case cases[] = {
        {"CQ", {"EW83E201009A;", "EW83E002435107;"}, QByteArray("CQ\0", 3)},
        {"A B", {"EW83E3010099;", "EW83E003412042F7;"}, QByteArray("A B\0", 4)},
        {"", {"EW83E001FF9D;"}, QByteArray("\xFF", 1)},
        {"ABCDEFGHIJKLMNOPQRSTUV",
         {"EW83F6010086;",
          "EW83E016" + full.toHex().toUpper()
              + QByteArray::number((0x100 - (0x83 + 0xE0 + 22 + [&] {
                                        int s = 0;
                                        for (char ch : full)
                                            s += ch;
                                        return s;
                                    }()) % 256) % 256,
                                   16)
                    .rightJustified(2, '0')
                    .toUpper()
              + ";"},
         full + QByteArray(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        open();
        win->EditField1->setText(QString(c.typed).toLower()); // shown in upper case
        EXPECT_EQ(win->EditField1->text(), QString(c.typed));
        sim.clearLog();
        sim.clearEepromWriteCounts();
        win->SaveButton->click();
        EXPECT_EQ(writes(), c.ew);
        EXPECT_EQ(sim.eepromRange(0x83, 0xE0, c.stored.size()), c.stored);
        EXPECT_TRUE(closed());
        EXPECT_EQ(shownMessage(), QString());
        // Nothing from 0xF7 on (the serial number lives at 0xFA).
        for (int off = 0xF7; off <= 0xFF; ++off)
            EXPECT_EQ(sim.eepromWriteCount(0x83, off), 0u) << off;
        delete win.data();
    }
    EXPECT_EQ(sim.eepromRange(0x83, 0xF7, 9), serialBytes);
}

TEST_F(Banner, RefusesWhenItCannotWrite)
{
    // Not in the main firmware: nothing is sent on opening or on Save.
    Globals::m_FirmwareStatus = "BootLoader";
    sim.writeEeprom(0x83, 0xE0, QByteArray("OLD\0", 4));
    sim.clearLog();
    open();
    EXPECT_EQ(win->EditField1->text(), QString());
    win->EditField1->setText("CQ");
    win->SaveButton->click();
    EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_EQ(shownMessage(), "Unable to write to Q9");
    EXPECT_FALSE(closed());
    EXPECT_EQ(win->EditField1->text(), "CQ");
    delete win.data();

    // A radio that acknowledges but keeps nothing: the window stays open
    // with the text, and the user is told.
    Globals::m_FirmwareStatus = "Main";
    delete MyMsgBoxWin::existing();
    sim.setIgnoreEepromWrites(true);
    open();
    EXPECT_EQ(win->EditField1->text(), "OLD");
    win->EditField1->setText("NEWTEXT");
    win->SaveButton->click();
    EXPECT_EQ(shownMessage(), "Unable to write to Q9");
    EXPECT_FALSE(closed());
    EXPECT_EQ(win->EditField1->text(), "NEWTEXT");
    EXPECT_EQ(sim.eepromRange(0x83, 0xE0, 4), QByteArray("OLD\0", 4));

    // Longer than 22 characters never reaches the radio.
    sim.clearLog();
    EXPECT_FALSE(BannerWindow::WritePowerOnBanner(QString(23, 'A')));
    EXPECT_TRUE(sim.commands().isEmpty());
}

// Read-backs whose answers never come tell nothing: the banner is said to
// be unconfirmed, not refused, and the characters still follow the
// terminator (the radio may hold it); a radio that keeps other bytes is
// still "Unable to write to Q9".
TEST_F(Banner, AReadBackThatNeverComesIsUnconfirmed)
{
    const struct {
        const char* dropped; // read-backs whose replies are lost
        bool keeps;
        QList<QByteArray> ew;
        const char* message;
    } cases[] = {
        {"^ER83E", true, {"EW83E3010099;", "EW83E0034E4557B0;"},
         "The new banner was sent, but could not be confirmed: the ZN7 did not answer when it was "
         "read back."},
        {"^ER83E0", true, {"EW83E3010099;", "EW83E0034E4557B0;"},
         "The new banner was sent, but could not be confirmed: the ZN7 did not answer when it was "
         "read back."},
        {"", false, {"EW83E3010099;"}, "Unable to write to Q9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dropped);
        sim.writeEeprom(0x83, 0xE0, QByteArray("OLDBANNER\0", 10));
        sim.setIgnoreEepromWrites(!c.keeps);
        open();
        win->EditField1->setText("NEW");
        if (*c.dropped) {
            zn7sim::FaultRule lost;
            lost.kind = zn7sim::FaultRule::Drop;
            lost.match = c.dropped;
            sim.addFault(lost);
        }
        sim.clearLog();
        QTest::mouseClick(win->SaveButton, Qt::LeftButton);
        QList<QByteArray> sent;
        for (const QByteArray& w : writes())
            if (!sent.contains(w))
                sent << w;
        EXPECT_EQ(sent, c.ew);
        const bool small = QString(c.message) == "Unable to write to Q9";
        EXPECT_EQ(shownMessage(), small ? QString(c.message) : QString());
        EXPECT_EQ(prompter.messages, small ? QStringList() : QStringList{c.message});
        prompter.messages.clear();
        EXPECT_FALSE(closed());
        EXPECT_EQ(sim.eepromRange(0x83, 0xE0, 4),
                  c.keeps ? QByteArray("NEW\0", 4) : QByteArray("OLDB", 4));
        delete win.data();
        delete MyMsgBoxWin::existing();
        sim.clearFaults();
        sim.setIgnoreEepromWrites(false);
    }
}

TEST_F(Banner, ABannerNotReadIsNotSavedOverUntouched)
{
    // The read's reply lost or spoiled: the field is empty, but the radio's
    // banner is not; a Save of the untouched field must not erase it.
    const zn7sim::FaultRule::Kind faults[] = {zn7sim::FaultRule::Drop,
                                              zn7sim::FaultRule::CorruptChecksum,
                                              zn7sim::FaultRule::Garble};
    for (zn7sim::FaultRule::Kind kind : faults) {
        SCOPED_TRACE(int(kind));
        sim.writeEeprom(0x83, 0xE0, QByteArray("OLD\0", 4));
        zn7sim::FaultRule lost;
        lost.kind = kind;
        lost.match = "^ER83E016";
        lost.times = 1;
        sim.addFault(lost);
        open();
        EXPECT_EQ(win->EditField1->text(), QString());
        EXPECT_EQ(win->EditField1->placeholderText(), "Could not be read from the radio");
        sim.clearLog();
        win->SaveButton->click();
        EXPECT_TRUE(writes().isEmpty());
        EXPECT_TRUE(closed());
        EXPECT_EQ(sim.eepromRange(0x83, 0xE0, 4), QByteArray("OLD\0", 4));
        delete win.data();
        sim.clearFaults();
    }

    // Typed into, it is written, also when the user empties it on purpose.
    const struct {
        const char* typed;
        QByteArray stored;
    } typed[] = {{"cq", QByteArray("CQ\0", 3)}, {"x\b", QByteArray("\xFF", 1)}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        sim.writeEeprom(0x83, 0xE0, QByteArray("OLD\0", 4));
        zn7sim::FaultRule lost;
        lost.kind = zn7sim::FaultRule::Drop;
        lost.match = "^ER83E016";
        lost.times = 1;
        sim.addFault(lost);
        open();
        win->activateWindow();
        win->EditField1->setFocus();
        for (const char* c = t.typed; *c; ++c) {
            if (*c == '\b')
                QTest::keyClick(win->EditField1, Qt::Key_Backspace);
            else
                QTest::keyClicks(win->EditField1, QString(QChar(*c)));
        }
        win->SaveButton->click();
        EXPECT_TRUE(closed());
        EXPECT_EQ(sim.eepromRange(0x83, 0xE0, t.stored.size()), t.stored);
        delete win.data();
    }

    // A banner that was read and is empty is an ordinary text: no mark, and
    // Save writes it again.
    sim.writeEeprom(0x83, 0xE0, QByteArray("\xFF", 1));
    open();
    EXPECT_EQ(win->EditField1->placeholderText(), QString());
    sim.clearLog();
    win->SaveButton->click();
    EXPECT_EQ(writes(), QList<QByteArray>{"EW83E001FF9D;"});
}

TEST_F(Banner, ACloseOrSecondSaveDuringTheWritesWaitsForThem)
{
    enum Act { CloseBox, Escape, CancelButton, ControlS };
    const struct {
        Act act;
        bool keeps; // the radio keeps what it is sent
        bool closedAfter;
    } cases[] = {
        {CloseBox, true, true},      {CloseBox, false, true},  {Escape, true, true},
        {CancelButton, false, true}, {ControlS, true, true},   {ControlS, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.act << " keeps " << c.keeps);
        sim.writeEeprom(0x83, 0xE0, QByteArray("OLD\0", 4));
        sim.setIgnoreEepromWrites(!c.keeps);
        zn7sim::FaultRule slow;
        slow.kind = zn7sim::FaultRule::Delay;
        slow.match = "^EW";
        slow.delayMs = 100;
        sim.addFault(slow);
        open();
        win->EditField1->setText("NEW");
        sim.clearLog();
        // Acts once the first write is out, from the events the save's
        // waits let run.
        bool acted = false, visibleAfterAct = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (acted || !win || writes().isEmpty())
                return;
            acted = true;
            switch (c.act) {
            case CloseBox: win->close(); break;
            case Escape: QTest::keyClick(win->EditField1, Qt::Key_Escape); break;
            case CancelButton: win->PushButton1->click(); break;
            case ControlS: QTest::keyClick(win->EditField1, Qt::Key_S, Qt::ControlModifier); break;
            }
            visibleAfterAct = win && win->isVisible();
        });
        poll.start(1);
        win->SaveButton->click();
        poll.stop();
        ASSERT_TRUE(acted);
        EXPECT_TRUE(visibleAfterAct); // the writes are not left running unseen
        if (c.keeps) {
            EXPECT_EQ(writes(), (QList<QByteArray>{"EW83E3010099;", "EW83E0034E4557B0;"}));
            EXPECT_EQ(sim.eepromRange(0x83, 0xE0, 4), QByteArray("NEW\0", 4));
            EXPECT_EQ(shownMessage(), QString());
        } else {
            EXPECT_EQ(shownMessage(), "Unable to write to Q9");
        }
        EXPECT_EQ(closed(), c.closedAfter);
        delete win.data();
        delete MyMsgBoxWin::existing();
        sim.clearFaults();
    }
}

TEST_F(Banner, KeysAndFieldLimits)
{
    sim.writeEeprom(0x83, 0xE0, QByteArray("HI\0", 3));
    open();
    win->activateWindow();
    win->EditField1->setFocus();
    QTest::keyClicks(win->EditField1, "ab");
    EXPECT_TRUE(win->EditField1->text().startsWith("AB") || win->EditField1->text().endsWith("AB"))
        << win->EditField1->text().toStdString();
    win->EditField1->setText(QString(30, 'x'));
    EXPECT_EQ(win->EditField1->text(), QString(22, 'X'));
    // Typed: letters, digits and blanks only.
    win->EditField1->clear();
    QTest::keyClicks(win->EditField1, "cq dx-/1");
    EXPECT_EQ(win->EditField1->text(), "CQ DX1");

    // Return does not save; Control+V is swallowed; Control+S saves.
    sim.clearLog();
    QTest::keyClick(win->EditField1, Qt::Key_Return);
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_FALSE(closed());
    const QString before = win->EditField1->text();
    QTest::keyClick(win->EditField1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(win->EditField1->text(), before);
    // Control+A selects the whole banner, so typing replaces it.
    win->EditField1->setCursorPosition(2);
    QTest::keyClick(win->EditField1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(win->EditField1->selectedText(), before);
    QTest::keyClicks(win->EditField1, "new");
    EXPECT_EQ(win->EditField1->text(), "NEW");
    QTest::keyClick(win->EditField1, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(writes().size(), 2);
    EXPECT_TRUE(closed());
}

TEST(BannerDecode, RepliesThatAreNotAcceptedGiveNoText)
{
    const QString cmd = "ER83E01687;";
    auto reply = [](const QByteArray& data) {
        int sum = 0x83 + 0xE0 + 22;
        for (char c : data)
            sum += quint8(c);
        return "ER83E016" + QString(data.toHex().toUpper())
            + QString::number((0x100 - sum % 256) % 256, 16).rightJustified(2, '0').toUpper() + ";";
    };
    const QByteArray ab = QByteArray("AB") + QByteArray(20, '\0');
    EXPECT_EQ(BannerWindow::DecodeBanner(cmd, reply(ab)), "AB");
    QString bad = reply(ab);
    bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
    EXPECT_EQ(BannerWindow::DecodeBanner(cmd, bad), "");
    EXPECT_EQ(BannerWindow::DecodeBanner(cmd, reply(ab).replace(2, 2, "84")), "");
    EXPECT_EQ(BannerWindow::DecodeBanner(cmd, ""), "");
}
