#include "editors/CWMemoryEdit.h"

#include "app/MessageChoice.h"
#include "app/ProgressWheel.h"
#include "app/Prompter.h"
#include "app/WindowKit.h"
#include "base/App.h"
#include "base/Globals.h"
#include "app/DialogResults.h"
#include "editors/EditorField.h"
#include "editors/EditorReport.h"
#include "editors/core/Morse.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "link/DataIO.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"
#include "requests/core/asyncCommand.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

QPointer<CWMemoryEdit> CWMemoryEdit::s_instance;

namespace {
const QString kReading = QStringLiteral("Reading CW memories");
const QString kReady = QStringLiteral("Ready");
const QString kWriting = QStringLiteral("Writing CW memories");
const QString kUnreadable = QStringLiteral("Could not be read from the radio");
} // namespace

CWMemoryEdit* CWMemoryEdit::instance(QWidget* parent, QLabel* mainStatus)
{
    if (!s_instance)
        s_instance = new CWMemoryEdit(parent, mainStatus);
    return s_instance;
}

CWMemoryEdit* CWMemoryEdit::existing() { return s_instance; }

CWMemoryEdit::CWMemoryEdit(QWidget* parent, QLabel* mainStatus)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_mainStatus(mainStatus)
{
    setObjectName(QStringLiteral("CWMemoryEdit"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit CW Memories"));
    // The window as laid out (456 high), and room below for the status
    // line's second line.
    setFixedSize(560, 470);
    buildControls();
    if (parent)
        parent->installEventFilter(this);
    // A lost link shows at once: Save greyed and the status line saying so.
    LinkState& link = LinkState::instance();
    connect(&link, &LinkState::lost, this, &CWMemoryEdit::showLink);
    connect(&link, &LinkState::closed, this, &CWMemoryEdit::showLink);
    connect(&link, &LinkState::opened, this, &CWMemoryEdit::showLink);
    Event_Open();
}

void CWMemoryEdit::buildControls()
{
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(20, 44, 520, 272);

    // Places are given from the window's corner, also inside the group boxes.
    auto place = [](QWidget* w, QWidget* box, int left, int top, int width, int height) {
        w->setGeometry(left - box->x(), top - box->y(), width, height);
    };
    auto rowLabel = [&](const char* name, const char* text, int top) {
        auto* l = new QLabel(QString::fromLatin1(text), GroupBox1);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        place(l, GroupBox1, 27, top, 28, 22);
        return l;
    };
    auto field = [&](int index, int left, int top) {
        auto* f = new EditorField(index, GroupBox1);
        f->setObjectName(QStringLiteral("CWmemfield"));
        place(f, GroupBox1, left, top, 471, 22);
        f->setEnabled(false);
        // Up to 250 typed or pasted characters, each one the CW code holds;
        // a longer text read from the radio is shown whole.
        f->setLimit(CWMemories::kMaxChars);
        f->setAccepts([](QChar c) { return Morse::IsValidChar(QString(c)); });
        f->setPasteFilter(&Morse::CleanseText);
        f->keyDown = [this](EditorField* m, const QString& k, Qt::KeyboardModifiers mods) {
            return CWmemfield_KeyDown(m, k, mods);
        };
        f->mouseDown = [this](EditorField* m, int x, int y, bool context) {
            return CWmemfield_MouseDown(m, x, y, context);
        };
        connect(f, &QLineEdit::textChanged, this, [this, f] { CWmemfield_TextChange(f); });
        CWmemfield[index] = f;
    };
    StaticText1 = rowLabel("StaticText1", "M1", 68);
    field(0, 54, 68);
    StaticText2 = rowLabel("StaticText2", "M2", 108);
    field(1, 54, 108);
    StaticText3 = rowLabel("StaticText3", "M3", 148);
    field(2, 54, 148);
    StaticText4 = rowLabel("StaticText4", "M4", 188);
    field(3, 54, 188);
    field(4, 54, 228);
    StaticText5 = rowLabel("StaticText5", "M5", 228);
    field(5, 53, 268);
    StaticText6 = rowLabel("StaticText6", "M6", 268);

    GroupBox3 = new QGroupBox(this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setGeometry(20, 363, 520, 73);

    StaticText9 = new QLabel(QStringLiteral("CW Prosigns:   _ AA     + AR     % AS     = BT     "
                                            "( KN     * SK     ! VE"),
                             GroupBox3);
    StaticText9->setObjectName(QStringLiteral("StaticText9"));
    place(StaticText9, GroupBox3, 25, 376, 492, 27);
    StaticText10 = new QLabel(QStringLiteral("\"~\" is half space, \"|\" is IM (..--)"), GroupBox3);
    StaticText10->setObjectName(QStringLiteral("StaticText10"));
    place(StaticText10, GroupBox3, 25, 404, 205, 20);
    for (QLabel* l : {StaticText9, StaticText10})
        l->setTextFormat(Qt::PlainText);

    auto button = [&](const char* name, const char* caption, int left) {
        auto* b = new QPushButton(QString::fromLatin1(caption), GroupBox3);
        b->setObjectName(QString::fromLatin1(name));
        place(b, GroupBox3, left, 406, 80, 20);
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    CancelButton = button("CancelButton", "Cancel", 444);
    connect(CancelButton, &QPushButton::clicked, this, &CWMemoryEdit::CancelButton_Action);
    SaveButton = button("SaveButton", "Save", 350);
    SaveButton->setEnabled(false);
    connect(SaveButton, &QPushButton::clicked, this, &CWMemoryEdit::SaveButton_Action);
    HelpButton = button("HelpButton", "Help", 256);
    HelpButton->setEnabled(false);
    connect(HelpButton, &QPushButton::clicked, this, &CWMemoryEdit::HelpButton_Action);

    AsyncTimer = new QTimer(this);
    AsyncTimer->setObjectName(QStringLiteral("AsyncTimer"));
    AsyncTimer->setInterval(kCloseMs);
    AsyncTimer->setSingleShot(true);
    connect(AsyncTimer, &QTimer::timeout, this, &CWMemoryEdit::AsyncTimer_Action);

    ProgressWheel1 = new ProgressWheel(this);
    ProgressWheel1->setObjectName(QStringLiteral("ProgressWheel1"));
    ProgressWheel1->setGeometry(149, 437, 16, 16);

    DisplayStatus = new QLabel(kReading, this);
    DisplayStatus->setObjectName(QStringLiteral("DisplayStatus"));
    DisplayStatus->setTextFormat(Qt::PlainText);
    // Beside the wheel while a transfer runs; across the window, on two
    // lines, for what names the link or the window holding the radio.
    DisplayStatus->setGeometry(22, 436, 518, 32);
    DisplayStatus->setWordWrap(true);
    DisplayStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DisplayStatus_Open();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(149, 437, 100, 15);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    Label1 = new QLabel(QStringLiteral("Edit CW Memories"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(377, 24, 163, 20);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = Label1->font();
    big.setPixelSize(16); // sizes count pixels, as the layout does
    Label1->setFont(big);
    Label1->hide();

    StartTimer = new QTimer(this);
    StartTimer->setObjectName(QStringLiteral("StartTimer"));
    StartTimer->setInterval(kStartMs);
    StartTimer->setSingleShot(true);
    connect(StartTimer, &QTimer::timeout, this, &CWMemoryEdit::StartTimer_Action);

    QWidget* previous = CWmemfield[0];
    for (QWidget* next : {static_cast<QWidget*>(CWmemfield[1]), static_cast<QWidget*>(CWmemfield[2]),
                          static_cast<QWidget*>(CWmemfield[3]), static_cast<QWidget*>(CWmemfield[4]),
                          static_cast<QWidget*>(CWmemfield[5]), static_cast<QWidget*>(HelpButton),
                          static_cast<QWidget*>(SaveButton), static_cast<QWidget*>(CancelButton)}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

// ---------------------------------------------------------------------------
// Opening and closing

void CWMemoryEdit::Event_Open()
{
    WindowKit::SetPushButtonHeights(this);
    // The request engine's pacing, in milliseconds.
    Globals::TimeIntervalMinimum = 10;
    Globals::TimeIntervalNoResponse = 50;
    Globals::TimeIntervalNormal = 200;
    Globals::TimeIntervalRetry = 100;
    Globals::TimeIntervalResetMcu = 4500;
    Globals::TimeIntervalMaximum = 5000;
    // The request values start idle (no request under way).
    m_Bank = CWMemories::kFirstPage;
    m_dwErrorCodeAtRestore = 0;
    m_fErrorStop = false;
    m_fRepeat = false;
    m_fRequestInProgress = false;
    m_fWriting = false;
    m_stateCurrent = PathStep::Idle;
    m_nMemory = 0;
    asyncCommand::ResetState();
    Globals::m_CWmemEditActive = true;
    StartTimer->start();
}

void CWMemoryEdit::Event_Close()
{
    Globals::m_CWmemEditActive = false;
    // Not in the middle of another operation's exchange: its replies would
    // be lost and its radio mode changed under it.
    RadioBusy::whenIdle([] {
        if (DataIO::hasInstance())
            CWMemories::LeaveEepromMode();
    });
}

void CWMemoryEdit::closeEvent(QCloseEvent* e)
{
    if (m_fRequestInProgress) {
        // A transfer over the request engine ends on its own (its requests
        // are bounded) and puts the radio's modes back: the window closes
        // when it has ended.
        e->ignore();
        m_closeWhenDone = true;
        return;
    }
    if (m_transferRunning) {
        // The transfer runs inside a handler further down the stack: the
        // close acts as Cancel, and the window closes when it has ended.
        e->ignore();
        if (!m_fErrorStop)
            cancelAction();
        m_closeWhenDone = m_fErrorStop;
        return;
    }
    StartTimer->stop();
    AsyncTimer->stop();
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    e->accept();
}

bool CWMemoryEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close && watched == parentWidget() && isVisible())
        close();
    return QWidget::eventFilter(watched, event);
}

void CWMemoryEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        CancelButton->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CWMemoryEdit::setMainStatus(const QString& text)
{
    if (m_mainStatus) {
        WindowKit::SetStatusText(m_mainStatus, text);
        m_mainStatus->repaint();
    }
}

// ---------------------------------------------------------------------------
// Reading

void CWMemoryEdit::StartTimer_Action()
{
    // Another operation has the radio: the read waits for its turn.
    if (RadioBusy::isBusy()) {
        StartTimer->start();
        return;
    }
    StartRequest();
    if (m_fErrorStop)
        AsyncTimer->start();
}

bool CWMemoryEdit::StartRequest()
{
    RadioBusy::Guard guard(QStringLiteral("Read CW Memories"));
    if (!guard)
        return false;
    const QString refused = CWMemories::EnterEepromMode();
    if (!refused.isEmpty()) {
        // Read without its mode, the memories could not be told apart from
        // a refusal: none is read, and the person is told why.
        Globals::SetStatusText(refused + QStringLiteral(" The CW memories were not read."));
        for (int i = 0; i < CWMemories::kCount; ++i)
            setMemoryRead(i, CWMemories::MemoryRead{CWMemories::ReadEnd::Unreadable, {}});
        SetUIWaitCues(true);
        ProgressWheel1->hide();
        m_fReading = false;
        return false;
    }
    readMemories();
    return false;
}

void CWMemoryEdit::readMemories()
{
    m_fReading = true;
    m_transferRunning = true;
    QPointer<CWMemoryEdit> self(this);
    auto stop = [this] { return m_fErrorStop; };
    // Nothing is read from a radio in another firmware, nor over a link that
    // has gone: its memories are unknown, not empty.
    const bool canRead = RadioState::isMain() && !LinkState::isDown();
    for (int i = 0; i < CWMemories::kCount; ++i) {
        if (!canRead || LinkState::isDown()) {
            setMemoryRead(i, CWMemories::MemoryRead{CWMemories::ReadEnd::Unreadable, {}});
            continue;
        }
        if (m_fErrorStop)
            break;
        const CWMemories::MemoryRead r = CWMemories::ReadMemory(i, stop);
        if (!self)
            return;
        if (r.end == CWMemories::ReadEnd::Stopped)
            break;
        setMemoryRead(i, r);
    }
    m_transferRunning = false;
    SetUIWaitCues(true);
    if (!self || m_fErrorStop)
        return; // a stopped read: the window closes
    ProgressWheel1->hide();
    m_fReading = false;
}

void CWMemoryEdit::setMemoryRead(int i, const CWMemories::MemoryRead& r)
{
    // An unreadable memory counts as empty as far as the editor goes: its
    // text is unknown, so nothing of it is written unless the user types a
    // new one.
    const bool unreadable = r.end != CWMemories::ReadEnd::Read;
    const QByteArray positions =
        unreadable ? QByteArray(1, char(Morse::kEndOfMessage)) : r.positions;
    m_fUnreadable[i] = unreadable;
    m_unknownAt[size_t(i)] = -1;
    for (int k = 0; k < positions.size(); ++k)
        m_rgbMorse[i][k] = quint8(positions.at(k));
    const QString t = GetMemory(i);
    m_CWmemFieldOriginal[i] = t;
    m_CWmemField[i] = t;
    CWmemfield[i]->setPlaceholderText(unreadable ? kUnreadable : QString());
    CWmemfield[i]->setText(t);
}

QString CWMemoryEdit::GetMemory(int memory) const
{
    const auto& row = m_rgbMorse[memory];
    const QByteArray bytes(reinterpret_cast<const char*>(row.data()), int(row.size()));
    return Morse::MorseToCString(bytes, CWMemories::kTopOffset);
}

// ---------------------------------------------------------------------------
// Writing

bool CWMemoryEdit::writeMemories()
{
    SetUIWaitCues(false);
    EditorReport report(this, ProgressBar1);
    for (int i = 0; i < CWMemories::kCount; ++i) {
        if (m_CWmemField[i].size() > CWMemories::kMaxChars) {
            Prompter::instance().message(QStringLiteral("CW memories cannot exceed 250\n"
                                                        "characters.  Please correct and try again."),
                                         this);
            m_saveEnd = SaveEnd::Refused;
            SetUIWaitCues(true);
            return false;
        }
    }
    m_saveEnd = SaveEnd::Failed;
    const QString lost = LinkState::lostTextIfDown(QStringLiteral("CW Memory write failed"));
    if (!lost.isEmpty()) {
        report.failure(lost);
        SetUIWaitCues(true);
        return false;
    }
    if (!RadioState::isMain()) {
        report.failure(QStringLiteral("CW Memory write failed: the ZN7 is not running its main "
                                      "firmware. Nothing was written."));
        SetUIWaitCues(true);
        return false;
    }
    RadioBusy::Guard guard(QStringLiteral("Save CW Memories"));
    if (!guard) {
        // Another window has the radio: said where the user pressed Save.
        m_saveEnd = SaveEnd::Busy;
        SetUIWaitCues(true);
        DisplayStatus->setText(LinkState::busyText());
        return false;
    }

    std::array<CWMemories::Memory, CWMemories::kCount> memories;
    for (int i = 0; i < CWMemories::kCount; ++i) {
        CWMemories::Memory& m = memories[i];
        m.original = m_CWmemFieldOriginal[i];
        m.text = m_CWmemField[i];
        for (int k = 0; k < CWMemories::kPositions; ++k) {
            const quint8 b = m_rgbMorse[i][k];
            m.positions.append(char(b));
            if (b == Morse::kEndOfMessage || b == Morse::kErased)
                break;
        }
    }
    QPointer<CWMemoryEdit> self(this);
    const CWMemories::SaveResult result =
        CWMemories::SaveMemories(memories, [this] { return m_fErrorStop; }, report);
    if (!self)
        return false;

    // The memories written have just been read back: that is what they hold.
    for (int i : result.written) {
        const QByteArray expected = CWMemories::Expected(memories[i]);
        for (int k = 0; k < expected.size(); ++k)
            m_rgbMorse[i][k] = quint8(expected.at(k));
        m_unknownAt[size_t(i)] = -1;
        m_CWmemFieldOriginal[i] = GetMemory(i);
        m_fUnreadable[i] = false;
        CWmemfield[i]->setPlaceholderText(QString());
    }
    m_saveEnd = !result.failed.isEmpty() || result.linkLost ? SaveEnd::Failed
                : !result.unconfirmed.isEmpty()              ? SaveEnd::Unconfirmed
                : result.stopped                             ? SaveEnd::Stopped
                                                             : SaveEnd::Saved;
    ProgressBar1->setValue(ProgressBar1->maximum());
    SetUIWaitCues(true);
    if (!result.written.isEmpty()) {
        Globals::SetStatusText((result.written.size() == 1 ? QStringLiteral("CW memory ")
                                                           : QStringLiteral("CW memories "))
                               + CWMemories::Names(result.written)
                               + QStringLiteral(" written to the ZN7"));
        if (!self)
            return false;
    }
    return m_saveEnd == SaveEnd::Saved || m_saveEnd == SaveEnd::Stopped;
}

void CWMemoryEdit::saveAction()
{
    // A port closed on the Port tab since the read is opened again first,
    // and a radio whose firmware is not known is asked what it runs; when
    // the port cannot be opened or the radio does not answer, the box over
    // this window has said why and nothing is written.
    if (!LinkOpening::ensureKnown(this))
        return;
    m_fWriting = true;
    // From the first moment: a close that comes while the save prepares
    // (its wait cues let events run) is a Cancel too, not a closing that
    // takes the radio out of its mode under the writes.
    m_transferRunning = true;
    setMainStatus(QStringLiteral("Writing CW Memories..."));
    QPointer<CWMemoryEdit> self(this);
    const bool ok = writeMemories();
    if (!self)
        return;
    m_transferRunning = false;
    m_fWriting = false;
    switch (m_saveEnd) {
    case SaveEnd::Saved:
    case SaveEnd::Stopped:
    case SaveEnd::Refused: setMainStatus(kReady); break;
    case SaveEnd::Busy: setMainStatus(LinkState::busyText()); break;
    case SaveEnd::Unconfirmed:
        QApplication::beep();
        setMainStatus(QStringLiteral("CW Memory write not confirmed"));
        break;
    case SaveEnd::Failed:
        QApplication::beep();
        setMainStatus(QStringLiteral("CW Memory write failed"));
        break;
    }
    if (m_fErrorStop) {
        m_fErrorStop = false;
        if (m_closeWhenDone)
            close();
        return;
    }
    // After a failure the window stays with the user's texts, so that Save
    // can try again.
    if (ok)
        close();
}

void CWMemoryEdit::cancelAction()
{
    bool changed = false;
    for (int i = 0; i < CWMemories::kCount; ++i)
        changed = changed || CWMemories::Changed(m_CWmemFieldOriginal[i], m_CWmemField[i]);
    if (changed) {
        MessageChoice::Ask(this);
        if (DialogResults::m_ChoicePressed == 1) {
            DialogResults::m_ChoicePressed = 0;
            return;
        }
    }
    if (m_fReading || m_fWriting) {
        DisplayStatus->setText(QStringLiteral("Cancelling..."));
        m_fErrorStop = true;
    } else {
        close();
    }
}

bool CWMemoryEdit::SetUIWaitCues(bool ready)
{
    m_uiReady = ready;
    HelpButton->setEnabled(ready);
    SaveButton->setEnabled(ready && !LinkState::isLost());
    ProgressBar1->setVisible(!ready);
    DisplayStatus->setText(ready ? readyText() : kWriting);
    for (EditorField* f : CWmemfield)
        f->setEnabled(ready);
    App::DoEvents(-1);
    return true;
}

QString CWMemoryEdit::readyText() const
{
    return LinkState::isLost() ? LinkState::lostStatus() : kReady;
}

void CWMemoryEdit::showLink()
{
    // A port closed on purpose leaves Save live: it opens the port again.
    const bool down = LinkState::isLost();
    if (m_uiReady) {
        SaveButton->setEnabled(!down);
        DisplayStatus->setText(readyText());
    } else if (down) {
        // A transfer's wait cues hold the controls; its end shows the link.
        DisplayStatus->setText(LinkState::lostStatus());
    }
}

// ---------------------------------------------------------------------------
// Handlers

bool CWMemoryEdit::CWmemfield_KeyDown(EditorField* field, const QString& key,
                                      Qt::KeyboardModifiers mods)
{
    if (mods & Qt::ControlModifier)
        return field->commandKey(key);
    if (key == QLatin1String("~") || key == QLatin1String("|") || key.isEmpty())
        return false;
    int c = key.at(0).unicode();
    if ((c >= 28 && c <= 31) || c == 8 || c == 127)
        return false;
    if (c >= 'a' && c <= 'z')
        c -= 32;
    if (c < 32)
        return false;
    return !Morse::IsValidChar(QString(QChar(c)));
}

bool CWMemoryEdit::CWmemfield_MouseDown(EditorField* field, int, int, bool contextClick)
{
    if (!contextClick)
        return false;
    field->popUpMenu(true);
    return true;
}

void CWMemoryEdit::CWmemfield_TextChange(EditorField* field)
{
    m_CWmemField[field->index()] = field->text();
}

void CWMemoryEdit::CancelButton_Action() { cancelAction(); }

void CWMemoryEdit::SaveButton_Action()
{
    SaveButton->setFocus();
    saveAction();
}

void CWMemoryEdit::HelpButton_Action()
{
    if (DocurioEngine* engine = DocurioGlobals::Docurio)
        engine->Run(QDir(engine->HelpFolder).filePath(QStringLiteral("EditCWMemories.htm")));
}

void CWMemoryEdit::AsyncTimer_Action() { close(); }

void CWMemoryEdit::DisplayStatus_Open()
{
    QFont f = DisplayStatus->font();
    f.setPixelSize(10); // "Reading CW memories" fits beside the wheel
    DisplayStatus->setFont(f);
}
