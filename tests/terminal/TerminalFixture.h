// The whole program with its link on the simulated radio, for the terminal
// and command tester tests: the main window opened as the program opens it,
// its own link (the window's DataIO1) on the simulator over TCP or its pty,
// optionally at wire pace, the radio in its main firmware and its transmit
// buffer held until a test steps it. Helpers read what the output area
// shows in which colour and what the radio heard.
#pragma once

#include "support/Presses.h"
#include "support/ProgramFixture.h"

#include "base/Globals.h"
#include "terminal/TerminalPage.h"
#include "terminal/core/Terminal.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <limits>

struct LinkCase {
    Route route;
    bool paced;
};

inline std::string linkCaseName(const ::testing::TestParamInfo<LinkCase>& info)
{
    return std::string(routeName(info.param.route)) + (info.param.paced ? "_paced" : "");
}

class TerminalFixture : public ProgramFixture {
protected:
    // Opens the program and links its window to the simulator.
    void openOn(Route route, bool paced = false)
    {
        open();
        sim.setPacing(paced);
        sim.setTerminalPaused(true);
        // The radio here sends when a test steps it, as much at once as the
        // test likes: no count it reports is too fast to be sending.
        Terminal::m_fastestCps.fill(std::numeric_limits<double>::infinity());
        if (route == Route::Tcp) {
            ASSERT_TRUE(sim.startTcp());
            Globals::m_Networked = true;
            Globals::m_IP = QStringLiteral("127.0.0.1");
            Globals::m_PortNum = sim.tcpPort();
        } else {
            ASSERT_TRUE(sim.startPty());
            Globals::m_Networked = false;
            w->DataIO1->SerialPort = sim.ptyPath();
            w->DataIO1->Baud = DataIO::codeFor(38400);
        }
        ASSERT_TRUE(w->DataIO1->Open(report));
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        Globals::hasFocus = true;
    }

    // A page in front, chosen by a click on its tab (the Terminal page, 5:
    // the terminal starts in "Main").
    void showPage(int page) { Presses::showTab(w->TabPanel1, page); }
    void showTerminal() { showPage(5); }
    TerminalPage& page() { return *w->terminalPage(); }

    // The radio's replies to the commands that match take their time.
    void delayReplies(const char* match, int ms)
    {
        zn7sim::FaultRule late;
        late.kind = zn7sim::FaultRule::Delay;
        late.match = match;
        late.delayMs = ms;
        sim.addFault(late);
    }

    // Commands the radio heard that begin with prefix, in order.
    QList<QByteArray> heard(const QByteArray& prefix) const
    {
        QList<QByteArray> out;
        for (const QByteArray& c : sim.commands())
            if (c.startsWith(prefix))
                out << c;
        return out;
    }
    // The texts of the "KY" commands heard (filler and end marks left out).
    QString sentTexts() const
    {
        QString out;
        for (const QByteArray& c : heard("KY ")) {
            const QByteArray text = c.mid(3, c.size() - 4);
            if (text != " \x7f" && text != "\x04")
                out += QString::fromLatin1(text);
        }
        return out;
    }

    // The characters an area shows in colour, its line breaks as "\n" (a
    // break has the colour of the block it begins).
    QString shownIn(Terminal::Colour colour) const { return textIn(w->OutputText, colour); }
    static QString textIn(const QPlainTextEdit* area, Terminal::Colour colour)
    {
        QString out;
        for (QTextBlock b = area->document()->begin(); b.isValid(); b = b.next()) {
            if (b != area->document()->begin()
                && b.charFormat().foreground().color().rgba() == colour)
                out += QLatin1Char('\n');
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().foreground().color().rgba() == colour)
                    out += f.text();
            }
        }
        return out;
    }
    QString output() const { return w->OutputText->toPlainText(); }

    bool waitFor(const std::function<bool()>& pred, int ms = 5000)
    {
        return TestEnv::waitUntil(pred, ms);
    }

public:
    // Types into the input area as the user does.
    void type(const QString& text) { QTest::keyClicks(w->InputText, text); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(w->InputText, k, mods);
    }
    // Puts the input area's selection (or caret, when to is -1).
    void select(int from, int to = -1)
    {
        QTextCursor c = w->InputText->textCursor();
        c.setPosition(from);
        if (to >= 0)
            c.setPosition(to, QTextCursor::KeepAnchor);
        w->InputText->setTextCursor(c);
    }

protected:
    // Lets the radio send everything it holds and waits until the terminal
    // has seen it confirmed and has nothing more to send.
    bool drainAll(int ms = 8000)
    {
        return waitFor(
            [&] {
                sim.stepTerminal(64);
                return Terminal::m_strInput.isEmpty()
                       && Terminal::m_cpInputUnsent == Terminal::m_inputText.size()
                       && sim.terminalWaiting().isEmpty();
            },
            ms);
    }
};
