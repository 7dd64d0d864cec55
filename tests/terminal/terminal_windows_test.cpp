// The terminal's three windows on the whole program: the memories editor,
// the options window and the font window, their controls, texts and results
// as tables; memories of a mode that is not the current one; and options,
// memories and font kept across a restart through the preferences.
#include "TerminalFixture.h"

#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "help/DocurioViewer.h"
#include "help/HelpPageView.h"
#include "editors/EditorField.h"
#include "terminal/CommandMacroWin.h"
#include "terminal/FontPanel.h"
#include "terminal/termOptionsWin.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QRadioButton>

using namespace Terminal;

namespace {

// One row of a table for checkControls. The name is the object name that findChild looks up, and
// the rectangle is in the coordinates of the whole window, not of the control's parent.
struct Control {
    const char* name;
    QRect rect;
    const char* text;
};

// Checks each control's place and text, and that the window shows no menu
// bar and its push buttons are 30 pixels high.
void checkControls(QWidget* window, std::initializer_list<Control> controls)
{
    // findChildren searches the whole tree below the window, so a menu bar nested inside another
    // widget would be found too.
    EXPECT_EQ(window->findChildren<QMenuBar*>().size(), 0);
    for (const Control& c : controls) {
        QWidget* w = window->findChild<QWidget*>(c.name);
        // An ASSERT in a helper leaves only the helper: the remaining rows go unchecked, but the
        // calling test carries on with its next statement.
        ASSERT_TRUE(w) << c.name;
        // mapTo turns the position into window coordinates, so a control placed inside another
        // widget is compared on the same scale as one placed straight on the window.
        EXPECT_EQ(QRect(w->mapTo(window, QPoint(0, 0)), w->size()), c.rect) << c.name;
        QString text;
        // Where the text comes from depends on the kind of widget. A kind not named here, such as
        // a QListWidget, leaves the string empty, which is why the tables give "" for lists.
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        else if (auto* f = qobject_cast<QLineEdit*>(w))
            text = f->text();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
}

using Presses::click;

// The person's ways with a field and a list: its text replaced by selecting
// it all and typing, a press on a row.
void retype(QLineEdit* field, const QString& text)
{
    // Control+A selects the old text, so the first key typed replaces it. The focus comes first
    // because the keys are meant for this field.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // An empty string would send no key at all and leave the old text merely selected, so clearing
    // a field needs the Delete key.
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
}
// The row must be scrolled into view first: a row below the visible part, such as row 16 of the
// sizes, has its rectangle outside the viewport and the press would miss it. The press goes to the
// viewport because visualItemRect answers in its coordinates.
void pressRow(QListWidget* list, int row)
{
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
}

// Common ground for the window tests: the terminal is open over the TCP route with its three sets
// of memories filled with known texts and CW chosen. A test that changes memories, options or
// fonts starts from this state.
class Windows : public TerminalFixture {
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        openOn(Route::Tcp);
        showPage(5);
        // Captions and texts differ by mode and by row, so a mix-up shows in the value itself:
        // index 4 holds "cw5", "rtty5" or "psk5", and "CW TEXT 5 " and so on. The trailing space
        // belongs to the text and is compared with it.
        for (int i = 0; i < 16; ++i) {
            w->mCWmemoriesButtonText[i] = QStringLiteral("cw%1").arg(i + 1);
            w->mCWmemoriesCommandText[i] = QStringLiteral("CW TEXT %1 ").arg(i + 1);
            w->mRTTYmemoriesButtonText[i] = QStringLiteral("rtty%1").arg(i + 1);
            w->mRTTYmemoriesCommandText[i] = QStringLiteral("RTTY TEXT %1 ").arg(i + 1);
            w->mPSKmemoriesButtonText[i] = QStringLiteral("psk%1").arg(i + 1);
            w->mPSKmemoriesCommandText[i] = QStringLiteral("PSK TEXT %1 ").arg(i + 1);
        }
        // The arrays were written directly, behind the window's back. Choosing the mode afterwards
        // brings the captions of the memory buttons in line with them.
        w->CWButton->click();
    }
    void TearDown() override
    {
        // Both globals may point at objects that belong to a test: the font list is a member of
        // the fixture, the help engine a local of the test body. They are cleared here as well, so
        // a test left early by an ASSERT hands no dangling pointer to the next one.
        FontPanel::setInstalledFontsForTests(nullptr);
        DocurioGlobals::Docurio = nullptr;
        TerminalFixture::TearDown();
    }
    // Chooses the mode first, since the editor takes the memories of the mode chosen when it
    // opens. If an editor is already open, the one returned is that editor with its old rows, not
    // a new one.
    CommandMacroWin* editMemories(QRadioButton* mode)
    {
        click(mode);
        click(w->EditMemoriesButton);
        return CommandMacroWin::existing();
    }
    QStringList captions() const
    {
        QStringList out;
        for (QPushButton* b : w->MemButton)
            out << b->text();
        return out;
    }
    // Qt carries out deferred deletions from a running event loop or when they are asked for by
    // type, as here. Without the second step a closed window could still exist while the test goes
    // on.
    void closeAndSettle(QWidget* window)
    {
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// ---------------------------------------------------------------------------
// Memories editor

TEST_F(Windows, MemoriesEditorAsBuilt)
{
    CommandMacroWin* e = editMemories(w->PSKButton);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle(), "Edit PSK31 Memories");
    EXPECT_EQ(e->size(), QSize(594, 527));
    // The editor opens at a fixed offset from the main window, so the expected place is worked out
    // from wherever that window stands.
    EXPECT_EQ(e->pos(), w->pos() + QPoint(3, 80));
    checkControls(e, {{"StaticText1", {20, 14, 89, 20}, "Button Label"},
                      {"StaticText2", {129, 14, 80, 20}, "Text to Send"},
                      {"PushButton1", {382, 492, 90, 30}, "Save"},
                      {"PushButton2", {484, 492, 90, 30}, "Cancel"},
                      {"Label1", {382, 13, 192, 20}, "Edit PSK31 Memories"}});
    for (int i = 0; i < 16; ++i) {
        // Rows are 28 pixels apart, except that those from index 10 on sit one pixel higher: row 9
        // starts at 39 + 252 = 291 and row 10 at 38 + 280 = 318, a step of 27.
        const int top = i < 10 ? 39 + 28 * i : 38 + 28 * i;
        EXPECT_EQ(e->MacroField[i]->geometry(), QRect(20, top, 80, 22)) << i;
        EXPECT_EQ(e->MacroCommand[i]->geometry(), QRect(129, top, 445, 22)) << i;
        EXPECT_EQ(e->MacroField[i]->text(), QStringLiteral("psk%1").arg(i + 1));
        EXPECT_EQ(e->MacroCommand[i]->text(), QStringLiteral("PSK TEXT %1 ").arg(i + 1));
    }
    // The first label is selected on opening, so typing at once replaces it.
    EXPECT_EQ(e->MacroField[0]->selectedText(), "psk1");
    // Keyboard order: label and text of each row, then Save and Cancel.
    EXPECT_EQ(e->MacroField[9]->nextInFocusChain(), e->MacroCommand[9]);
    EXPECT_EQ(e->MacroCommand[9]->nextInFocusChain(), e->MacroField[10]);
    EXPECT_EQ(e->MacroCommand[15]->nextInFocusChain(), e->PushButton1);
    EXPECT_EQ(e->PushButton1->nextInFocusChain(), e->PushButton2);

    // No radio button chosen: the RTTY memories.
    closeAndSettle(e);
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so the exclusiveness
    // has to go before the check mark can.
    for (QRadioButton* b : {w->CWButton, w->RTTYButton, w->PSKButton}) {
        b->setAutoExclusive(false);
        b->setChecked(false);
    }
    // Pressed directly because editMemories would choose a mode again and undo the state just
    // made.
    w->EditMemoriesButton->click();
    ASSERT_TRUE(CommandMacroWin::existing());
    EXPECT_EQ(CommandMacroWin::existing()->windowTitle(), "Edit RTTY Memories");
    // The value 2 goes with RTTY here, whereas m_DataMode is 2 for PSK31 in the restart test. The
    // two numberings must not be exchanged for one another.
    EXPECT_EQ(w->m_editmode, 2);
}

TEST_F(Windows, MemoriesEditorSavesCancelsAndKeys)
{
    const struct {
        const char* how;
        bool saved;
    } ways[] = {{"Save", true}, {"Cancel", false}, {"Escape", false}, {"close box", false}};
    // All four ways make the same edits. The first caption has outer spaces and lower case, and
    // the text has bracketed codes, to show that Save stores them exactly as typed; the second
    // caption is emptied to show on its button.
    for (const auto& way : ways) {
        CommandMacroWin* e = editMemories(w->CWButton);
        ASSERT_TRUE(e) << way.how;
        retype(e->MacroField[0], " low case ");
        retype(e->MacroField[1], "");
        retype(e->MacroCommand[0], "[TXON]cq[NL]");
        // The comparison goes through QByteArray because == on two const char pointers would
        // compare addresses, not letters. Escape is sent to a field rather than to the window, so
        // it has to work while a row is being edited.
        if (QByteArray(way.how) == "Save")
            click(e->PushButton1);
        else if (QByteArray(way.how) == "Cancel")
            click(e->PushButton2);
        else if (QByteArray(way.how) == "Escape")
            QTest::keyClick(e->MacroField[2], Qt::Key_Escape);
        else
            e->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(CommandMacroWin::existing()) << way.how;
        // Comparing the result with way.saved covers both outcomes in one line: the typed text
        // must be there after Save and must not be there after the other three.
        EXPECT_EQ(w->mCWmemoriesButtonText[0] == " low case ", way.saved) << way.how;
        EXPECT_EQ(w->mCWmemoriesCommandText[0] == "[TXON]cq[NL]", way.saved) << way.how;
        EXPECT_EQ(w->MemButton[1]->text().isEmpty(), way.saved) << way.how;
        if (way.saved) { // put back for the next way
            w->mCWmemoriesButtonText[0] = "cw1";
            w->mCWmemoriesButtonText[1] = "cw2";
            w->mCWmemoriesCommandText[0] = "CW TEXT 1 ";
            // The captions on the buttons are refreshed as well. Otherwise button 1 would stay
            // empty and the next way, which expects it not to be empty, would fail.
            w->CWButton->click();
        }
    }

    // Control with a, c, x, v; other chords swallowed; Return presses nothing.
    CommandMacroWin* e = editMemories(w->CWButton);
    QLineEdit* f = e->MacroCommand[2];
    f->setFocus();
    QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "CW TEXT 3 ");
    QTest::keyClick(f, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(f->text().isEmpty());
    QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
    // After the cut and two pastes the field holds the text twice. Undo would take a paste away
    // again, so the unchanged double text shows that Control+Z did nothing; Control+5 must not
    // type a digit either.
    QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(f, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(f->text(), "CW TEXT 3 CW TEXT 3 ");
    QTest::keyClick(f, Qt::Key_Return);
    EXPECT_TRUE(CommandMacroWin::existing());
    e->close();
}

TEST_F(Windows, MemoriesOfAnotherModeLeaveTheButtonsAlone)
{
    // The RTTY memories are opened, then the terminal goes to PSK31: the
    // rows are saved into RTTY, the buttons keep PSK31's captions and texts.
    CommandMacroWin* e = editMemories(w->RTTYButton);
    retype(e->MacroField[4], "NEW RTTY");
    retype(e->MacroCommand[4], "RYRYRY ");
    click(w->PSKButton);
    // Edit Memories again while the editor is open: it comes to the front
    // with the rows it has.
    click(w->EditMemoriesButton);
    EXPECT_EQ(CommandMacroWin::existing(), e);
    EXPECT_EQ(e->windowTitle(), "Edit RTTY Memories");
    EXPECT_EQ(e->MacroField[4]->text(), "NEW RTTY");
    click(e->PushButton1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(w->mRTTYmemoriesButtonText[4], "NEW RTTY");
    EXPECT_EQ(w->mRTTYmemoriesCommandText[4], "RYRYRY ");
    EXPECT_EQ(w->mPSKmemoriesButtonText[4], "psk5");
    EXPECT_EQ(w->MemButton[4]->text(), "psk5");

    // Each mode shows its captions and sends its own texts.
    w->TransmitButton->click();
    // Pointers to members let the table name the radio buttons without a window at hand; the
    // button is looked up in the current window inside the loop.
    const struct {
        QRadioButton* Window1::*button;
        const char* caption;
        const char* sent;
    } modes[] = {{&Window1::RTTYButton, "NEW RTTY", "RYRYRY "},
                 {&Window1::PSKButton, "psk5", "PSK TEXT 5 "},
                 {&Window1::CWButton, "cw5", "CW TEXT 5 "}};
    for (const auto& m : modes) {
        // The raw pointer is fetched because the ->* operator is not offered by the standard
        // owning pointer.
        click(w.get()->*m.button);
        EXPECT_EQ(w->MemButton[4]->text(), m.caption);
        // Cleared after the mode change, so that the log holds what the memory button sent and
        // nothing from the switch. The sending must also have drained before the texts are read.
        sim.clearLog();
        click(w->MemButton[4]);
        ASSERT_TRUE(drainAll()) << m.caption;
        EXPECT_EQ(sentTexts(), m.sent);
    }
}

// ---------------------------------------------------------------------------
// Options window

TEST_F(Windows, OptionsWindowAsBuiltAndItsHelp)
{
    // Set before the window opens, because the field is filled from this variable at opening.
    m_dwIdleTimeout = 3000;
    click(w->OptionsButton);
    termOptionsWin* o = termOptionsWin::existing();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->windowTitle(), "Terminal Options");
    EXPECT_EQ(o->size(), QSize(370, 179));
    EXPECT_FALSE(o->windowFlags() & Qt::WindowCloseButtonHint);
    checkControls(o, {{"Label1", {95, 34, 174, 20}, "Idle timeout milliseconds:"},
                      {"timeoutText", {270, 34, 80, 22}, "3000"},
                      {"PushButton1", {270, 79, 80, 30}, "Font..."},
                      {"PushButton2", {178, 139, 80, 30}, "Close"},
                      {"PushButton3", {270, 139, 80, 30}, "Help"}});
    EXPECT_EQ(o->timeoutText->selectedText(), "3000");
    EXPECT_TRUE(o->timeoutText->alignment() & Qt::AlignRight);

    // The engine lives on this function's stack, so the global that points to it is cleared again
    // before the function ends, after the viewer has been closed.
    DocurioEngine engine(TestEnv::sourceDir() + "/Help", QPoint(0, 0));
    DocurioGlobals::Docurio = &engine;
    // A valid number, different from the stored 3000, so the later check can tell that neither
    // Help nor Font stored it on the way.
    retype(o->timeoutText, "1234");
    click(o->PushButton3);
    ASSERT_TRUE(engine.viewer());
    EXPECT_EQ(QFileInfo(engine.viewer()->HelpView->currentFile()).fileName(), "Terminal.htm");
    click(o->PushButton1); // the font window opens, the options stay
    EXPECT_TRUE(FontPanel::existing());
    EXPECT_TRUE(termOptionsWin::existing());
    EXPECT_EQ(m_dwIdleTimeout, 3000u); // stored only by Close
    FontPanel::existing()->close();
    engine.viewer()->close();
    DocurioGlobals::Docurio = nullptr;
    o->close();
}

TEST_F(Windows, IdleTimeoutIsStoredOnlyWhenItIsANumberInRange)
{
    // A fraction is cut off, so 2500.9 gives 2500, and outer spaces are ignored. The upper end is
    // 4294967295, the largest quint32; one more is refused rather than wrapped to 0. For refused
    // rows the value column is not used.
    const struct {
        const char* typed;
        bool stored;
        quint32 value;
    } rows[] = {
        {"2500.9", true, 2500}, {"0", true, 0},          {" 7000 ", true, 7000},
        {"4294967295", true, 4294967295u},               {"-1", false, 0},
        {"4294967296", false, 0}, {"abc", false, 0},     {"", false, 0},
        {"12ms", false, 0},       {"nan", false, 0},     {"1e12", false, 0},
    };
    for (const auto& r : rows) {
        // Escape and the Close button must behave alike, including the refusal, so each entry is
        // tried both ways.
        for (const bool escape : {false, true}) {
            // No accepted row has the value 3000, so finding it afterwards can only mean that
            // nothing was stored.
            m_dwIdleTimeout = 3000;
            prompter.messages.clear();
            click(w->OptionsButton);
            termOptionsWin* o = termOptionsWin::existing();
            ASSERT_TRUE(o);
            retype(o->timeoutText, r.typed);
            if (escape)
                QTest::keyClick(o->timeoutText, Qt::Key_Escape);
            else
                click(o->PushButton2);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(m_dwIdleTimeout, r.stored ? r.value : 3000u) << r.typed;
            EXPECT_EQ(!termOptionsWin::existing(), r.stored) << r.typed; // refused: stays open
            EXPECT_EQ(prompter.messages.isEmpty(), r.stored) << r.typed;
            if (!r.stored) {
                EXPECT_EQ(prompter.messages.value(0), termOptionsWin::RefusalText());
                // A refused entry leaves the window open. A valid number lets it close, so the
                // next pass opens a fresh window instead of meeting the old one.
                retype(termOptionsWin::existing()->timeoutText, "3000");
                click(termOptionsWin::existing()->PushButton2);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
    // Quitting never waits for a valid entry: a valid one is kept.
    for (const char* typed : {"abc", "6000"}) {
        click(w->OptionsButton);
        retype(termOptionsWin::existing()->timeoutText, typed);
        prompter.messages.clear();
        // Calling close() goes a different way from the Close button: it succeeds for "abc" too,
        // without a message and without storing it, while "6000" is stored.
        EXPECT_TRUE(termOptionsWin::existing()->close()) << typed;
        EXPECT_TRUE(prompter.messages.isEmpty());
        EXPECT_FALSE(termOptionsWin::existing());
    }
    EXPECT_EQ(m_dwIdleTimeout, 6000u);

    // The next opening shows what was stored.
    m_dwIdleTimeout = 4294967295u;
    w->OptionsButton->click();
    EXPECT_EQ(termOptionsWin::existing()->timeoutText->text(), "4294967295");
    termOptionsWin::existing()->close();
}

// ---------------------------------------------------------------------------
// Font window

class FontWindow : public Windows {
protected:
    void SetUp() override
    {
        Windows::SetUp();
        // A fixed list replaces the machine's fonts, so row numbers in the tests hold anywhere.
        // The panel code is handed a pointer to this member, which TearDown withdraws before the
        // fixture is destroyed.
        FontPanel::setInstalledFontsForTests(&fonts);
    }
    // The way to the font window leads through the options window, which stays open behind it. A
    // second call may be made while it is still there, as the test of OK and Default does.
    FontPanel* openFont()
    {
        click(w->OptionsButton);
        click(termOptionsWin::existing()->PushButton1);
        return FontPanel::existing();
    }
    // In Qt the current row and the selected row are separate things: a list can have a current
    // row that is not highlighted. Both are required here, and an empty string means no selection.
    static QString selected(QListWidget* l)
    {
        return l->currentItem() && l->currentItem()->isSelected() ? l->currentItem()->text()
                                                                  : QString();
    }
    void setArea(const QString& family, double size, bool bold, bool italic)
    {
        QFont f = w->OutputText->font();
        f.setFamily(family);
        // A size of 0 stands for a font set in pixels. Qt then reports a point size of -1, which
        // gives the font window no size in points to start from.
        if (size > 0)
            f.setPointSizeF(size);
        else
            f.setPixelSize(13);
        f.setBold(bold);
        f.setItalic(italic);
        w->OutputText->setFont(f);
    }
    // The lower-case "system" is there on purpose: it matches the panel's own "System" row when
    // case is ignored, so the tests can tell which of the two is picked.
    QStringList fonts = {"Alpha Sans", "Beta Mono", "system", "Gamma Serif"};
};

TEST_F(FontWindow, AsBuilt)
{
    setArea("Beta Mono", 16, false, false);
    FontPanel* p = openFont();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->windowTitle(), "Font");
    EXPECT_EQ(p->size(), QSize(465, 299));
    checkControls(p, {{"FontList", {20, 40, 182, 100}, ""},
                      {"GroupBox1", {62, 178, 350, 88}, "Sample"},
                      {"SampleField", {62, 197, 350, 69}, "AaBbYyZz"},
                      {"StyleList", {214, 40, 100, 100}, ""},
                      {"Label1", {20, 21, 47, 20}, "Font:"},
                      {"Label2", {214, 21, 47, 20}, "Style:"},
                      {"SizeList", {325, 40, 47, 100}, ""},
                      {"Label3", {325, 21, 47, 20}, "Size:"},
                      {"PushButton1", {388, 40, 65, 30}, "OK"},
                      {"PushButton2", {388, 74, 65, 30}, "Cancel"},
                      {"PushButton3", {388, 108, 65, 30}, "Default"}});
    QStringList rows;
    for (int i = 0; i < p->FontList->count(); ++i)
        rows << p->FontList->item(i)->text();
    // The panel puts its own "System" row first and keeps the installed fonts in the order given,
    // without merging the lower-case one. Installed fonts are thus one row further down: "Gamma
    // Serif", index 3 in the list, is row 4.
    EXPECT_EQ(rows, QStringList({"System", "Alpha Sans", "Beta Mono", "system", "Gamma Serif"}));
    EXPECT_EQ(p->StyleList->count(), 4);
    EXPECT_EQ(p->SizeList->count(), 17);
    EXPECT_EQ(p->SizeList->item(5)->text(), "13");
    p->close();
}

TEST_F(FontWindow, OpeningTakesTheOutputAreasFont)
{
    // A family or size that is not listed selects no row, yet the sample still takes it: 13.5
    // shows as 13.5. A font without a point size falls back to 13. "System" matches rows 0 and 3
    // and the later one is selected, while the sample keeps the name as the area had it.
    const struct {
        const char* family;
        double size;
        bool bold, italic;
        const char* fontRow;  // selected ("" none)
        const char* sizeRow;
        double sample;        // the sample's size
        const char* style;
    } rows[] = {
        {"Beta Mono", 16, true, true, "Beta Mono", "16", 16, "Bold Italic"},
        {"Beta Mono", 0, false, false, "Beta Mono", "13", 13, "Regular"},   // default size
        {"Other Machine", 15, false, true, "", "", 15, "Italic"},           // neither listed
        {"Beta Mono", 13.5, true, false, "Beta Mono", "", 13.5, "Bold"},
        {"System", 12, false, false, "system", "12", 12, "Regular"},        // the last match
    };
    for (const auto& r : rows) {
        // No style has this name, so a right value afterwards proves that opening the window wrote
        // it.
        m_termStyle = "unset";
        setArea(r.family, r.size, r.bold, r.italic);
        FontPanel* p = openFont();
        EXPECT_EQ(selected(p->FontList), QString(r.fontRow)) << r.family;
        EXPECT_EQ(selected(p->SizeList), QString(r.sizeRow)) << r.size;
        EXPECT_EQ(selected(p->StyleList), QString(r.style));
        EXPECT_EQ(m_termStyle, QString(r.style));
        EXPECT_EQ(p->sampleFont(), QString(r.family));
        EXPECT_DOUBLE_EQ(p->sampleSize(), r.sample);
        // Cancel changes nothing in the areas.
        p->PushButton2->click();
        EXPECT_EQ(w->OutputText->font().family(), QString(r.family));
        // The font window is removed first, then the options window behind it, so the next pass
        // opens both anew with the new font of the area.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        termOptionsWin::existing()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(FontWindow, ClicksPreviewOkAppliesToBothAreasAndKeepsTheStyle)
{
    setArea("Alpha Sans", 12, false, false);
    FontPanel* p = openFont();
    pressRow(p->FontList, 4);  // "Gamma Serif"
    pressRow(p->StyleList, 1); // Bold
    pressRow(p->SizeList, 16); // 72
    // The click already changes m_termFont, before OK. Until then the variable follows the sample
    // and does not tell which font the two text areas have.
    EXPECT_EQ(m_termFont, "Gamma Serif");
    EXPECT_EQ(p->sampleFont(), "Gamma Serif");
    EXPECT_TRUE(p->sampleBold() && !p->sampleItalic());
    EXPECT_DOUBLE_EQ(p->sampleSize(), 72);
    EXPECT_EQ(w->OutputText->font().family(), "Alpha Sans"); // only the sample so far
    click(p->PushButton1);
    for (QPlainTextEdit* a : {w->OutputText, w->InputText}) {
        EXPECT_EQ(a->font().family(), "Gamma Serif");
        EXPECT_DOUBLE_EQ(a->font().pointSizeF(), 72);
        EXPECT_TRUE(a->font().bold());
        EXPECT_FALSE(a->font().italic());
    }
    EXPECT_EQ(m_termStyle, "Bold"); // kept for the next start
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Default, then OK: System, 13, regular; Default then Cancel: nothing.
    p = openFont();
    // Default moves the selections and the sample only; the areas wait for OK, which is why Cancel
    // afterwards still leaves "Gamma Serif" in place.
    click(p->PushButton3);
    EXPECT_EQ(selected(p->FontList), "system");
    EXPECT_EQ(selected(p->SizeList), "13");
    EXPECT_EQ(selected(p->StyleList), "Regular");
    click(p->PushButton2);
    EXPECT_EQ(w->OutputText->font().family(), "Gamma Serif");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    p = openFont();
    click(p->PushButton3);
    click(p->PushButton1);
    // The row selected by Default reads "system", but the family applied is "System": the name
    // does not come from the highlighted row.
    EXPECT_EQ(w->InputText->font().family(), "System");
    EXPECT_DOUBLE_EQ(w->InputText->font().pointSizeF(), 13);
    EXPECT_EQ(m_termStyle, "Regular");
}

// ---------------------------------------------------------------------------
// Across a restart

TEST_F(FontWindow, OptionsMemoriesAndFontSurviveARestart)
{
    click(w->OptionsButton);
    retype(termOptionsWin::existing()->timeoutText, "4500");
    click(termOptionsWin::existing()->PushButton1);
    FontPanel* p = FontPanel::existing();
    // Row numbers count the panel's own "System" row, so "Beta Mono" is row 2. The options window
    // stays open meanwhile, and the 4500 typed there is stored when its Close button is pressed.
    pressRow(p->FontList, 2);  // "Beta Mono"
    pressRow(p->StyleList, 3); // Bold Italic
    pressRow(p->SizeList, 7);  // 16
    click(p->PushButton1);
    click(termOptionsWin::existing()->PushButton2);
    // Choosing PSK31 here also makes it the current mode, which the checks of m_DataMode and the
    // radio button rely on after the restart. The last row, index 15, is edited to cover the end
    // of the arrays.
    CommandMacroWin* e = editMemories(w->PSKButton);
    retype(e->MacroField[15], "LAST");
    retype(e->MacroCommand[15], "SK [TXOFF]");
    click(e->PushButton1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(w->close()); // the closing stores the preferences
    restart();
    EXPECT_EQ(m_dwIdleTimeout, 4500u);
    EXPECT_EQ(m_termStyle, "Bold Italic");
    EXPECT_EQ(w->m_DataMode, 2);
    EXPECT_TRUE(w->PSKButton->isChecked());
    EXPECT_EQ(w->mPSKmemoriesButtonText[15], "LAST");
    EXPECT_EQ(w->mPSKmemoriesCommandText[15], "SK [TXOFF]");
    // No mode is clicked after the restart, so the start itself must have put the stored captions
    // on the buttons.
    EXPECT_EQ(w->MemButton[15]->text(), "LAST");
    // The CW memories were never opened in the editor. Finding the fixture's "cw1" shows that
    // closing stores the other modes' memories too, not just the edited set.
    EXPECT_EQ(w->mCWmemoriesButtonText[0], "cw1");
    for (QPlainTextEdit* a : {w->OutputText, w->InputText}) {
        EXPECT_EQ(a->font().family(), "Beta Mono");
        EXPECT_DOUBLE_EQ(a->font().pointSizeF(), 16);
        EXPECT_TRUE(a->font().bold() && a->font().italic());
    }
}

} // namespace
