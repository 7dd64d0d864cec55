// Command macros from a preferences file edited outside the program: the
// program starts with them, the person presses their buttons on the Command
// Tester page, and only what the macro editor would have let a person enter
// reaches the radio (no control characters; no longer than its field takes).
// A stored macro that breaks those rules is not used, and the activity log
// says which and why.
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"

#include "editors/core/MacroRecords.h"

#include <QPushButton>

namespace {

using StoredMacros = ProgramFixture;

TEST_F(StoredMacros, OnlyMacrosWithinTheEditorsRulesReachTheRadio)
{
    const QByteArray longest = QByteArray("ID;").repeated(40); // 120: macro 1-8's field full
    const struct {
        int macro; // 1-16
        QByteArray label;
        QByteArray command;
        QByteArray sent; // what the radio hears; empty: nothing
        const char* why; // the log's reason when it is not used
    } cases[] = {
        {1, "ZERO", QByteArray("ID;\0FA;", 7), "", "it holds a control character"},
        {2, "TAB", "ID;\tID;", "", "it holds a control character"},
        {3, "ESC", "\x1b" "ID;", "", "it holds a control character"},
        {4, "LONG", QByteArray(100000, 'A'), "", "it is longer than 120 characters"},
        {5, "FULL", longest, longest, nullptr},
        {6, "TOO", longest + "I", "", "it is longer than 120 characters"},
        {9, "HUGE", QByteArray(100000, 'A'), "", "it is longer than 32767 characters"},
        {10, "MANY", QByteArray("ID;").repeated(50), QByteArray("ID;").repeated(50), nullptr},
        {11, "ID", "ID;", "ID;", nullptr},
        {12, "CTL\x01", "RVD;", "RVD;", nullptr}, // its label is not used, its command is
    };
    // Pressed after each: the radio hears it last, so whatever the press
    // before it wrote has arrived when it has.
    QByteArray prefs = "Macro16Command\nRVM;\n";
    for (const auto& c : cases) {
        prefs += "Macro" + QByteArray::number(c.macro) + "Button\n" + c.label + '\n';
        prefs += "Macro" + QByteArray::number(c.macro) + "Command\n" + c.command + '\n';
    }
    writeFile(home + "/.config/.ZN7UtilPrefs", prefs);
    open();
    findRadio(Route::Tcp, false);
    showPage(Window1::CommandTesterPage);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.macro);
        QPushButton* button = w->CommandMacroButton[size_t(c.macro - 1)];
        const bool labelKept = MacroRecords::RuleBroken(QString::fromLatin1(c.label), c.macro - 1,
                                                        false)
                                   .isEmpty();
        EXPECT_EQ(button->text(), labelKept ? QString::fromLatin1(c.label)
                                            : "Macro " + QString::number(c.macro));
        const QString line = QString("The stored command of macro %1 was not used: %2.")
                                 .arg(c.macro)
                                 .arg(c.why ? c.why : "");
        EXPECT_EQ(logLines().contains(line), c.why != nullptr) << log().toStdString();

        sim.clearLog();
        ASSERT_TRUE(button->isEnabled());
        click(button);
        click(w->CommandMacroButton[15]);
        ASSERT_TRUE(TestEnv::waitUntil(
            [&] { return !sim.commands().isEmpty() && sim.commands().last() == "RVM;"; }, 10000));
        QList<QByteArray> heard = sim.commands();
        heard.removeLast();
        QByteArray all;
        for (const QByteArray& h : heard)
            all += h;
        EXPECT_EQ(all, c.sent);
    }
    EXPECT_TRUE(logLines().contains("The stored label of macro 12 was not used: it holds a "
                                    "control character."));
}

} // namespace
