// The radio clock window in the whole program: the main window opened and
// connected to the simulated radio (Test Communications found its clock
// module, so "Set ZN7 Time..." is on), its clock standing still where a
// test puts it, and a time zone of the test's own when it asks for one.
// Buttons and tabs are pressed with the mouse, as a person presses them.
#pragma once

#include "clock/SetTime.h"
#include "support/Presses.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <ctime>

class ClockTest : public ProgramFixture {
public:
    QPointer<SetTime> clockWindow;

    void SetUp() override
    {
        ProgramFixture::SetUp();
        m_tz = qgetenv("TZ");
        open();
        useTcp();
        testCommunications();
        ASSERT_TRUE(w->SetZN7TimeButton->isEnabled());
        sim.setClockManual(true);
        sim.clearLog();
    }
    void TearDown() override
    {
        if (clockWindow)
            delete clockWindow.data();
        ProgramFixture::TearDown();
        if (m_tz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_tz);
        tzset();
    }

    // Local time for the rest of the test: a POSIX zone such as "IST-5:30".
    static void timeZone(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

    static void click(QAbstractButton* button) { Presses::click(button); }
    void showTab(int index) { Presses::showTab(w->TabPanel1, index); }
    void testCommunications() { Presses::testCommunications(*w); }
    // The link to the simulator's pty in place of the network one.
    void switchToPty()
    {
        if (w->NetworkCB->isChecked())
            click(w->NetworkCB);
        usePty();
        QTest::qWait(500); // the radio check that choosing the port starts
        testCommunications();
    }
    void openClock()
    {
        showTab(2);
        click(w->SetZN7TimeButton);
        clockWindow = SetTime::existing();
        ASSERT_TRUE(clockWindow);
    }
    // Until the window shows a radio time and offers OK and Apply.
    bool waitForRead(int ms = 5000)
    {
        return TestEnv::waitUntil(
            [&] { return clockWindow && clockWindow->OKButton->isEnabled()
                         && !clockWindow->Q9Time->text().isEmpty(); },
            ms);
    }
    // Until the window shows this radio time.
    bool waitForShown(const QString& time, int ms = 5000)
    {
        return TestEnv::waitUntil([&] { return clockWindow && clockWindow->Q9Time->text() == time; }, ms);
    }
    // Until the radio has acted on everything that reached it: nothing new
    // heard for a while (the paced link delivers the last taps late).
    void untilQuiet()
    {
        int last = -1;
        while (last != int(sim.commands().size())) {
            last = int(sim.commands().size());
            QTest::qWait(150);
        }
    }
    QString target() const
    {
        return QTime(clockWindow->mHr, clockWindow->mMin, clockWindow->mSec).toString("hh:mm:ss");
    }
    // The commands heard since index `from`, the clock's reads left out.
    QList<QByteArray> heardSince(int from) const
    {
        QList<QByteArray> out;
        const QList<QByteArray> all = sim.commands();
        for (int i = from; i < all.size(); ++i)
            if (all[i] != "DS;")
                out << all[i];
        return out;
    }

private:
    QByteArray m_tz;
};
