// The editors on the whole program: the main window opened, linked to the
// simulated radio (instantly over TCP, or paced at the wire rate on a
// 9600 bit/s pty) and told by Test Communications that the radio runs its
// main firmware; helpers to reach into an editor while its transfer runs.
#pragma once

#include "SimHelpers.h"
#include "app/MyMsgBoxWin.h"
#include "support/NextMenu.h"
#include "support/ProgramFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace editortest {

class EditorFixture : public ProgramFixture, public ::testing::WithParamInterface<Link> {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        open();
        const Link& l = GetParam();
        findRadio(l.route, l.paced, l.route == Route::Pty ? l.bps : 9600);
        sim.clearLog();
        sim.clearEepromWriteCounts();
    }
    void TearDown() override
    {
        qDeleteAll(m_pollers.children()); // their tasks refer to the test's own variables
        ProgramFixture::TearDown();
    }

    QList<QByteArray> commandsStarting(const char* prefix) const
    {
        return editortest::commandsStarting(sim, prefix);
    }
    int writesOnPage(int page) const { return editortest::writesOnPage(sim, page); }

    // Runs f once, from inside the running transfer's waits, as soon as
    // running() holds (a click or a close the user makes meanwhile). An
    // instant radio may answer before any wait lets a timer run: the tests
    // slow its replies down for this. The poll ends with the test at the
    // latest.
    void whenRunning(const std::function<bool()>& running, const std::function<void()>& f)
    {
        auto* t = new QTimer(&m_pollers);
        t->setInterval(10);
        QObject::connect(t, &QTimer::timeout, [t, running, f] {
            if (!running())
                return;
            t->stop();
            t->deleteLater();
            f();
        });
        t->start();
    }

    // Opens the context menu of field by a context click, lets inspect()
    // look at it and picks the item with the text pick (empty: dismisses).
    static void contextMenu(QWidget* field, const std::function<void(QMenu*)>& inspect,
                            const QString& pick)
    {
        NextMenu menu(pick, inspect);
        QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(field, &ev);
        EXPECT_TRUE(menu.shown());
    }
    static QStringList items(QMenu* m, bool enabledOnly)
    {
        QStringList out;
        for (QAction* a : m->actions()) {
            if (a->isSeparator())
                out << (enabledOnly ? QString() : QStringLiteral("-"));
            else if (!enabledOnly || a->isEnabled())
                out << a->text();
        }
        out.removeAll(QString());
        return out;
    }
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private:
    QObject m_pollers;
};

} // namespace editortest
