#include "terminal/CommandTesterPage.h"

#include "app/WindowKit.h"
#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "link/RadioState.h"
#include "terminal/RadioTurn.h"
#include "terminal/TextAreas.h"
#include "app/TextAreaMenu.h"
#include "terminal/core/Terminal.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

const QString CommandTesterPage::kHolder = QStringLiteral("the Command Tester");
const QString CommandTesterPage::kUnasked = QStringLiteral("<unasked>");

namespace {
const QString kLineEnd = QStringLiteral("\n");

// How long bytes take on the wire at the link's speed (a network link
// counts as the fastest serial speed).
int wireMs(qsizetype bytes)
{
    const double bps = Globals::m_dwBaudRate > 0 ? Globals::m_dwBaudRate : 38400.0;
    return int(double(bytes) * 10.0 * 1000.0 / bps) + 1;
}

// A command is never left without its ";" in the radio, where the next
// command would be joined to it: one that does not end with it gets it, and
// blanks alone are no command.
QByteArray terminated(const QString& command)
{
    const QByteArray bytes = command.toLatin1();
    const QByteArray trimmed = bytes.trimmed();
    if (trimmed.isEmpty())
        return QByteArray();
    return trimmed.endsWith(';') ? bytes : trimmed + ';';
}

// Why a command did not go over a link that is down: a lost link says so
// and how to reconnect; a port that is only not open (closed by a choice,
// or one that could not be opened, whose box has said why) is no loss, and
// with no port chosen Test Communications cannot open one either.
QString notSentText()
{
    if (LinkState::isLost())
        return LinkState::lostStatus();
    const QString chosen = LinkOpening::chosen();
    if (chosen.isEmpty())
        return QStringLiteral("Not sent: no serial port is chosen on the Port tab");
    return QStringLiteral("Not sent: the link to the ZN7 (") + chosen + QStringLiteral(") is not open");
}
} // namespace

CommandTesterPage::CommandTesterPage(const CommandTesterPageControls& controls)
    : CommandTesterPageControls(controls)
{
    TextAreas::KeepsNoUndo(TesterTermField);
    for (QTimer* t : {&m_silence, &m_exchangeBound, &m_turn})
        t->setSingleShot(true);
    m_turn.setInterval(kTurnWaitMs);
    // Silence ends an exchange whose reply has not begun (a setter answers
    // nothing); a reply that has begun keeps it until its ";" or the bound.
    // While an earlier reply is still owed, this one cannot have begun.
    connect(&m_silence, &QTimer::timeout, this, [this] {
        if (!m_answers.ReplyBegun() && !m_answers.LateOwed())
            endExchange();
    });
    connect(&m_exchangeBound, &QTimer::timeout, this, [this] { endExchange(); });
    connect(&m_turn, &QTimer::timeout, this, [this] {
        if (RadioBusy::isBusy() && !m_exchange.held())
            refuseAll(LinkState::busyText());
        else
            next();
    });
    connect(&LinkState::instance(), &LinkState::lost, this, [this] { linkLost(); });
    connect(&LinkState::instance(), &LinkState::opened, this, [this] { linkOpened(); });
}

CommandTesterPage::~CommandTesterPage()
{
    disconnect(&LinkState::instance(), nullptr, this, nullptr);
    m_exchange.release();
}

QTextCursor CommandTesterPage::echo(const Command& command)
{
    m_unasked = false;
    const QTextCharFormat green = TextAreas::Format(Terminal::kEchoGreen);
    QTextCursor c = TesterTermField->textCursor();
    if (command.greenLineEnd) {
        c.insertText(kLineEnd + command.echo, green);
    } else {
        c.insertText(kLineEnd); // in the colour found at the insertion point
        c.insertText(command.echo, green);
    }
    // The reply goes right after the command, on its line, ahead of the
    // line end of the key that sent it; output put in there later (at the
    // end) stays after it.
    QTextCursor reply(c.document());
    reply.setPosition(c.position());
    reply.setKeepPositionOnInsert(true);
    if (command.keyLineEnd)
        c.insertText(kLineEnd, green);
    TesterTermField->setTextCursor(c);
    TextAreas::ScrollToEnd(TesterTermField);
    return reply;
}

bool CommandTesterPage::TesterField_KeyDown(const QString& key)
{
    const bool enter = key == QString(QChar(3));
    if (key != QLatin1String(";") && key != QLatin1String("\r") && !enter)
        return false;
    if (m_queue.size() >= 16) {
        QApplication::beep(); // the command stays in the field
        return true;
    }
    // Enter acts as Return: it is shown as a line end and never written.
    const QString typed = TesterField->text();
    const bool semicolon = key == QLatin1String(";");
    Command c;
    c.written = terminated((typed + (semicolon ? key : QString())).trimmed());
    // The echo shows what went: a ";" that Return added stands before the
    // line end of the key.
    const bool added = !semicolon && !c.written.isEmpty() && !typed.trimmed().endsWith(';');
    c.echo = typed + (semicolon ? key : (added ? QStringLiteral(";") : QString()));
    c.keyLineEnd = !semicolon;
    c.greenLineEnd = true;
    c.typed = typed;
    TesterField->clear();
    queue(c);
    return true;
}

void CommandTesterPage::CommandMacroButton_Action(int index) { ProcessCommandMacro(index); }

void CommandTesterPage::ProcessCommandMacro(int index)
{
    if (m_queue.size() >= 16) {
        QApplication::beep();
        return;
    }
    const QString stored = mCommandMacroCommandText->value(index);
    Command c;
    c.written = terminated(stored);
    c.echo = QString::fromLatin1(c.written);
    if (c.written.isEmpty())
        c.echo = stored;
    c.greenLineEnd = false;
    queue(c);
}

void CommandTesterPage::queue(const Command& command)
{
    // Nothing to write (an empty field and Return): only its echo, at once
    // unless commands wait before it.
    if (command.written.isEmpty() && m_queue.isEmpty()) {
        echo(command);
        return;
    }
    // A command given while none waits opens a port that is not open as it
    // is chosen (one that cannot be opened has been said why, and the
    // command is refused below). Commands that waited when the link went
    // are refused, never sent over a link that came back meanwhile.
    if (m_queue.isEmpty() && !m_exchange.held() && LinkState::isDown())
        LinkOpening::ensure(window);
    m_queue.append(command);
    next();
}

void CommandTesterPage::next()
{
    while (!m_exchange.held() && !m_queue.isEmpty()) {
        // A command with nothing to write is only echoed.
        if (m_queue.first().written.isEmpty()) {
            const Command c = m_queue.takeFirst();
            echo(c);
            continue;
        }
        if (LinkState::isDown()) {
            refuseAll(notSentText());
            return;
        }
        if (!m_exchange.take(kHolder, [this] { finishNow(); })) {
            // Another window's exchange: this one waits its turn, a while.
            if (!m_turn.isActive())
                m_turn.start();
            RadioTurn::WhenFree(this, m_waitingForTurn, [this] { next(); });
            return;
        }
        m_turn.stop();
        unsay();
        // What the link holds before the command goes is no answer to it.
        receive(DataIO1->ReadAll());
        const Command c = m_queue.takeFirst();
        m_reply = echo(c);
        m_answers.Begin(c.written);
        DataIO1->Write(c.written);
        m_silence.start(wireMs(c.written.size()) + kReplySilenceMs);
        m_exchangeBound.start(wireMs(c.written.size()) + kExchangeMs);
    }
}

void CommandTesterPage::finishNow()
{
    // Another operation takes the radio: the reply is taken in first (the
    // link alone, no handler running) and shown; the commands waiting go
    // once the radio is free again.
    const int left = m_exchangeBound.isActive() ? m_exchangeBound.remainingTime() : 0;
    QElapsedTimer quiet;
    quiet.start();
    QList<Terminal::TesterAnswers::Piece> got;
    // Every reply ends with its one ";": the replies are in once as many
    // have come as commands went, or once nothing more comes (a setter
    // answers nothing).
    DataIO1->Await(
        [&] {
            const QByteArray more = DataIO1->ReadAll();
            if (!more.isEmpty()) {
                got += m_answers.Take(more);
                quiet.restart();
            }
            return m_answers.Due() <= 0
                   || (!m_answers.ReplyBegun() && quiet.elapsed() >= kReplySilenceMs);
        },
        qMax(0, left), Wait::LinkOnly);
    show(got);
    letGo();
    if (!m_queue.isEmpty())
        QTimer::singleShot(0, this, [this] { next(); });
}

void CommandTesterPage::endExchange()
{
    letGo();
    next();
}

void CommandTesterPage::letGo()
{
    m_silence.stop();
    m_exchangeBound.stop();
    if (m_exchange.held()) {
        m_answers.End();
        if (m_answers.LateOwed()) {
            // Its rest comes first of what the radio sends next, and goes
            // where the begun part ends.
            m_late = m_reply;
            m_lateShown = false;
        }
    }
    m_exchange.release();
}

void CommandTesterPage::refuseAll(const QString& why)
{
    m_turn.stop();
    QApplication::beep();
    say(why);
    // Nothing of it went: the first command typed comes back to the field.
    for (const Command& c : std::as_const(m_queue)) {
        if (!c.typed.isNull()) {
            if (TesterField->text().isEmpty())
                TesterField->setText(c.typed);
            break;
        }
    }
    m_queue.clear();
}

void CommandTesterPage::say(const QString& text)
{
    m_said = text;
    if (m_pageShown) {
        WindowKit::SetStatusText(DisplayStatus, text);
        DisplayStatus->show();
    }
}

void CommandTesterPage::linkLost()
{
    letGo();
    if (!m_queue.isEmpty())
        refuseAll(LinkState::lostStatus());
    else
        say(LinkState::lostStatus());
}

void CommandTesterPage::linkOpened() { unsay(); }

void CommandTesterPage::unsay()
{
    if (m_said.isEmpty())
        return;
    m_said.clear();
    if (m_pageShown)
        DisplayStatus->hide();
}

void CommandTesterPage::ClearTextButton_Action()
{
    TesterTermField->clear();
    m_unasked = false;
    m_answers.Forget(); // where its rest would go has gone
}

bool CommandTesterPage::TesterTermField_KeyDown(const QString& key, bool control)
{
    if (!control)
        return false;
    const QString k = key.toLower();
    if (k == QLatin1String("a")) {
        TesterTermField->selectAll();
    } else if (k == QLatin1String("c")) {
        QGuiApplication::clipboard()->setText(TextAreas::SelectedText(TesterTermField));
    } else if (k == QLatin1String("x")) {
        QGuiApplication::clipboard()->setText(TextAreas::SelectedText(TesterTermField));
        TextAreas::ReplaceSelection(TesterTermField, QString());
    } else if (k == QLatin1String("v")) {
        TextAreas::ReplaceSelection(TesterTermField, QGuiApplication::clipboard()->text());
    }
    return true;
}

bool CommandTesterPage::TesterTermField_MouseDown(int, int, bool contextClick)
{
    if (!contextClick)
        return false;
    TextAreaMenu::Run(TesterTermField, QCursor::pos(), window);
    return true;
}

void CommandTesterPage::PageShown()
{
    m_pageShown = true;
    const bool main = RadioState::isMain();
    for (QPushButton* b : CommandMacroButton)
        b->setEnabled(main);
    if (main)
        TesterField->setFocus();
    if (!m_said.isEmpty())
        say(m_said);
}

void CommandTesterPage::PageLeft()
{
    if (m_pageShown && !m_said.isEmpty())
        DisplayStatus->hide();
    m_pageShown = false;
}

void CommandTesterPage::ShowReceived(const std::function<QByteArray()>& readAll)
{
    const QByteArray bytes = readAll();
    receive(bytes);
    if (m_exchange.held() && !bytes.isEmpty()) {
        // The exchange ends with its last reply; a reply still coming in
        // keeps it a while.
        if (m_answers.Due() <= 0)
            endExchange();
        else
            m_silence.start(kReplySilenceMs);
    }
}

void CommandTesterPage::receive(const QByteArray& bytes)
{
    // A range the user selected turns black; with none, so does what is put
    // in at the insertion point next.
    QTextCursor selection = TesterTermField->textCursor();
    if (selection.hasSelection())
        selection.mergeCharFormat(TextAreas::Format(Terminal::kBlack));
    else
        TesterTermField->mergeCurrentCharFormat(TextAreas::Format(Terminal::kBlack));
    if (!bytes.isEmpty())
        show(m_answers.Take(bytes));
}

void CommandTesterPage::show(const QList<Terminal::TesterAnswers::Piece>& pieces)
{
    using Terminal::TesterAnswers;
    QTextDocument* doc = TesterTermField->document();
    for (const TesterAnswers::Piece& piece : pieces) {
        QString visible = Terminal::Visible(piece.bytes);
        if (visible.isEmpty())
            continue;
        if (piece.kind == TesterAnswers::Unasked) {
            // Output no command of this page asked for (the radio reporting
            // on its own, a reply that came too late for the operation that
            // asked, what waited before a command went) begins a line of
            // its own that says so, and is never taken for a reply here.
            if (!m_unasked)
                visible = QChar::ParagraphSeparator + kUnasked + visible;
            m_unasked = true;
            QTextCursor end(doc);
            end.movePosition(QTextCursor::End);
            insertAt(end, visible);
            continue;
        }
        QTextCursor& at = piece.kind == TesterAnswers::Late ? m_late : m_reply;
        if (piece.kind == TesterAnswers::Late && !m_lateShown) {
            visible = QStringLiteral("<late>") + visible;
            m_lateShown = true;
        }
        const bool atEnd = at.atEnd();
        insertAt(at, visible);
        if (atEnd)
            m_unasked = false;
    }
    TextAreas::TrimScrollback(TesterTermField);
}

void CommandTesterPage::insertAt(QTextCursor& at, const QString& visible)
{
    // Output that no command of ours comes between (the radio reporting on
    // its own) would grow one line for ever, and the area lays a line out
    // again whole at every append: a long line ends after a reply's ";", or
    // where it stands when no ";" comes (the scrollback counts lines).
    int lineLength = at.positionInBlock();
    QString shown;
    shown.reserve(visible.size() + 1);
    for (QChar c : visible) {
        if (lineLength >= 2 * kLongestLine) {
            shown += QChar::ParagraphSeparator;
            lineLength = 0;
        }
        shown += c;
        ++lineLength;
        if (c == QLatin1Char(';') && lineLength >= kLongestLine) {
            shown += QChar::ParagraphSeparator;
            lineLength = 0;
        }
    }
    const int from = at.position();
    at.setPosition(from); // text put in after it since may have moved its anchor
    at.insertText(shown, TextAreas::Format(Terminal::kBlack));
    at.setPosition(from + int(shown.size()));
}
