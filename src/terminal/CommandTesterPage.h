// The Command Tester page: a typed radio command or one of the sixteen
// stored commands goes to the radio as it stands, is echoed in green in the
// echo area, and the radio's raw output is shown there with control bytes
// made visible: the command's reply (an answer of its kind) after it, any
// other output on lines of its own marked as unasked. Each command and its
// reply are one exchange that holds the radio (RadioBusy) from the write
// until the reply is in, so no other window takes the reply and no other
// command lands among it; a command
// that finds the radio held by another window waits its turn for a while,
// then is refused and said so in the status line, as is a command while
// the link is down (LinkState). It works on the main window's controls
// that CommandTesterPageControls hands it and writes through the link
// (DataIO); the Terminal page (TerminalPage) routes received bytes here
// while this page is in front or this page's exchange runs. The main
// window owns this object and forwards its handlers here.
#pragma once

#include "link/RadioBusy.h"
#include "terminal/core/TesterAnswers.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTimer>
#include <array>
#include <functional>

class DataIO;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The main window's controls and properties the Command Tester page works
// on, by their given names.
struct CommandTesterPageControls {
    QWidget* window = nullptr;
    QLineEdit* TesterField = nullptr;
    QPlainTextEdit* TesterTermField = nullptr;
    QPushButton* ClearTextButton = nullptr;
    std::array<QPushButton*, 16> CommandMacroButton{};
    QLabel* DisplayStatus = nullptr; // the window's status line below the pages
    DataIO* DataIO1 = nullptr;
    // The commands of the sixteen macros (the command macro editor keeps them).
    const QStringList* mCommandMacroCommandText = nullptr;
};

class CommandTesterPage : public QObject, private CommandTesterPageControls {
public:
    explicit CommandTesterPage(const CommandTesterPageControls& controls);
    ~CommandTesterPage() override;

    // ";", Return or Enter sends the field's text with the key; true when
    // the key was taken.
    bool TesterField_KeyDown(const QString& key);
    void CommandMacroButton_Action(int index);
    void ProcessCommandMacro(int index);
    void ClearTextButton_Action();
    // Select all, copy, cut and paste with Control; every other Control
    // chord is swallowed. True when the key was taken.
    bool TesterTermField_KeyDown(const QString& key, bool control);
    // The echo area's context menu (true: the click was taken).
    bool TesterTermField_MouseDown(int x, int y, bool contextClick);

    // The page came to the front: its macro buttons follow the radio's
    // status, and in "Main" the command field takes the keyboard.
    void PageShown();
    // Another page came to the front: a status line of this page goes.
    void PageLeft();
    // Radio output for this page: readAll takes what is pending; it is
    // shown in black, control bytes as "<0xHH>", each piece where it belongs.
    void ShowReceived(const std::function<QByteArray()>& readAll);
    // True while a command of this page waits for its reply.
    bool InExchange() const { return m_exchange.held(); }

    // A line of radio output this long ends after its next ";", and one
    // twice as long ends where it stands.
    static constexpr int kLongestLine = 1024;
    // Whom the radio is busy with during this page's exchanges, as other
    // windows say it.
    static const QString kHolder;
    // The mark before radio output that no command of this page asked for.
    static const QString kUnasked;
    // How long a command waits for the radio that another window holds.
    static constexpr int kTurnWaitMs = 2000;
    // How long a reply may keep the radio: silence after the command or
    // after its last byte, and the whole exchange.
    static constexpr int kReplySilenceMs = 500;
    static constexpr int kExchangeMs = 2000;

private:
    struct Command {
        QByteArray written;   // what goes to the radio
        QString echo;         // what the echo area shows of it
        bool greenLineEnd = false; // a typed command's line end is green too
        bool keyLineEnd = false;   // sent with Return or Enter: a line end after its reply
        QString typed;        // the field's text, given back when refused
    };
    void queue(const Command& command);
    void next();
    void endExchange();
    void finishNow();
    void refuseAll(const QString& why);
    void say(const QString& text);
    void unsay();
    void linkLost();
    void linkOpened();
    // Puts a command's echo in at the echo area's insertion point in green
    // (the line end before it in green too when greenLineEnd). Returns
    // where its reply goes: after the command, before the line end of
    // Return or Enter.
    QTextCursor echo(const Command& command);
    // Reads what waits in the link and shows it where each piece belongs.
    void receive(const QByteArray& bytes);
    // Shows sorted radio output, control bytes made visible, in black: a
    // reply after its command, a late rest where its reply stands, other
    // output at the end on a line of its own marked unasked.
    void show(const QList<Terminal::TesterAnswers::Piece>& pieces);
    // Puts visible text in at a cursor, long lines broken.
    void insertAt(QTextCursor& at, const QString& visible);
    // The exchange is over: the radio goes back.
    void letGo();

    QList<Command> m_queue;
    RadioBusy::Hold m_exchange;
    Terminal::TesterAnswers m_answers;
    bool m_lateShown = false;  // the late mark is out already
    bool m_unasked = false;    // the area ends with output no command asked for
    QTextCursor m_reply;       // where the exchange's reply goes: after its command
    QTextCursor m_late;        // where a reply still coming when its exchange ended goes
    QTimer m_silence;          // no (more) reply: the exchange ends
    QTimer m_exchangeBound;    // the whole exchange
    QTimer m_turn;             // the radio did not come free in time
    bool m_waitingForTurn = false;
    bool m_pageShown = false;
    QString m_said;            // the status line this page shows, if any
};
