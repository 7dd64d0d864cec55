#include "clock/SetTime.h"

#include "app/Pictures.h"
#include "app/WindowKit.h"
#include "base/App.h"
#include "base/Globals.h"
#include "clock/core/ClockExchange.h"
#include "clock/core/GetQ9Time.h"
#include "clock/core/Q9Clock.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "link/DataIO.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <utility>

namespace {
QPointer<SetTime> g_clock;
const QString& kHolder = GetQ9Time::holderName();
const QString kPrompt = QStringLiteral("Click OK or Apply to Set ZN7 Time");
const QString kNoTime = QStringLiteral("No time from the ZN7: its time was not set");

using WindowKit::Place;
} // namespace

SetTime* SetTime::Show(QWidget* mainWindow)
{
    return WindowKit::ShowOne(g_clock, mainWindow, [&] { return new SetTime(mainWindow); });
}

SetTime* SetTime::existing() { return g_clock; }

SetTime::SetTime(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                              | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SetTime"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Set ZN7 Time"));
    setFixedSize(400, 265);
    m_mainWindow = mainWindow;
    if (mainWindow)
        mainWindow->installEventFilter(this);
    CreateControls();
    Event_Open();
}

void SetTime::CreateControls()
{
    auto* rect = Place(new QFrame(this), "Rectangle1", 16, 20, 370, 209);
    rect->setFrameShape(QFrame::Box);
    rect->setAutoFillBackground(true);
    QPalette white = rect->palette();
    white.setColor(QPalette::Window, Qt::white);
    rect->setPalette(white);
    Rectangle1 = rect;

    // The window is laid out in pixels, for text sizes counted in pixels:
    // a point size on this desktop would run the captions past their boxes.
    QFont twelve = font();
    twelve.setPixelSize(12);
    const auto label = [&](const char* name, const QString& text, int left, int top, int width,
                           const QColor& colour = Qt::black) {
        auto* l = Place(new QLabel(text, this), name, left, top, width, 20);
        l->setTextFormat(Qt::PlainText);
        l->setFont(twelve);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, colour);
        l->setPalette(p);
        return l;
    };
    UTCButton = Place(new QRadioButton(QStringLiteral("UTC"), this), "UTCButton", 37, 37, 61, 20);
    UTCButton->setFont(twelve);
    UTCButton->setChecked(true);
    LocalButton = Place(new QRadioButton(QStringLiteral("Local"), this), "LocalButton", 133, 37, 80, 20);
    LocalButton->setFont(twelve);
    Canvas1 = WindowKit::MakeCanvas(this, QStringLiteral("Canvas1"), Pictures::Clock48(), 326, 29, 51, 52);
    StaticText3 = label("StaticText3", QStringLiteral("PC Time:"), 37, 93, 72);
    PCTime = label("PCTime", QString(), 110, 93, 100, QColor(0, 128, 0));
    StaticText4 = label("StaticText4", QStringLiteral("ZN7 Time:"), 37, 123, 72);
    Q9Time = label("Q9Time", QString(), 110, 123, 100, QColor(255, 0, 0));
    // The status fills the white box under the clock's row, from the
    // bottom up and across to its right edge: a lost link takes five or six
    // lines to say what went (a device's path may be long) and what to do.
    Label1 = label("Label1", kPrompt, 37, 143, 343);
    Label1->setFixedHeight(84);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignBottom);

    const auto button = [&](const char* name, const QString& caption, int left) {
        auto* b = Place(new QPushButton(caption, this), name, left, 235, 60, 20);
        b->setAutoDefault(false);
        return b;
    };
    OKButton = button("OKButton", QStringLiteral("OK"), 110);
    OKButton->setEnabled(false);
    CancelButton = button("CancelButton", QStringLiteral("Cancel"), 182);
    ApplyButton = button("ApplyButton", QStringLiteral("Apply"), 254);
    ApplyButton->setEnabled(false);
    HelpButton = button("HelpButton", QStringLiteral("Help"), 326);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50);
    GetQ9TimeThread = new GetQ9Time(this);
    GetQ9TimeThread->setObjectName(QStringLiteral("GetQ9TimeThread"));

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });
    // A time read after "no time" was said shows the radio answers again:
    // what was said no longer holds under the time shown.
    connect(GetQ9TimeThread, &GetQ9Time::finished, this, [this] {
        if (Label1->text() == kNoTime && !Globals::m_Q9Time.isEmpty() && !LinkState::isDown())
            Label1->setText(kPrompt);
    });
    connect(UTCButton, &QRadioButton::clicked, this, [this] { UTCButton_Action(); });
    connect(LocalButton, &QRadioButton::clicked, this, [this] { LocalButton_Action(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButton_Action(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyButton_Action(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButton_Action(); });
    LinkState& link = LinkState::instance();
    connect(&link, &LinkState::lost, this, [this] { linkDown(); });
    connect(&link, &LinkState::closed, this, [this] { linkClosed(); });
    connect(&link, &LinkState::opened, this, [this] { linkUp(); });
}

// ---------------------------------------------------------------------------
// Opening and closing.

void SetTime::Event_Open()
{
    WindowKit::SetPushButtonHeights(this);
    // The window shows no menu bar.
    m_UTC = true;
    Globals::m_Q9Time.clear();
    // The mode query lets events run: a close meanwhile waits for the
    // opening, whose end then closes the window instead of starting reads.
    m_opening = true;
    {
        RadioBusy::Guard guard(kHolder);
        if (guard) {
            setQ9Mode();
            showTimeMenu();
        }
    }
    m_opening = false;
    if (closeIfPending())
        return;
    Timer1->start();
    if (LinkState::isDown())
        linkDown();
}

void SetTime::closeEvent(QCloseEvent* event)
{
    // The opening or a setting in progress finishes (the last tap sent)
    // before the window goes.
    if (handling()) {
        m_closePending = true;
        Timer1->stop();
        event->ignore();
        return;
    }
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    event->accept();
}

bool SetTime::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainWindow && event->type() == QEvent::Close)
        close();
    return false;
}

void SetTime::Event_Close()
{
    GetQ9TimeThread->Kill();
    Timer1->stop();
    const QByteArray restore = m_RestoreMode ? m_Q9Mode : QByteArray();
    // Sent once no operation holds the radio (at once when none does).
    RadioBusy::whenIdle([restore] { ClockExchange::SendClosing(restore); });
}

void SetTime::closeLater()
{
    QTimer::singleShot(0, this, [this] { close(); });
}

bool SetTime::closeIfPending()
{
    if (!m_closePending)
        return false;
    if (!handling())
        closeLater(); // the closing commands come after the last tap
    return true;
}

void SetTime::offerButtons()
{
    // A link closed on purpose is opened again by OK and Apply.
    const bool known = LinkState::isDown() ? !LinkState::isLost()
                                           : !Globals::m_Q9Time.isEmpty();
    OKButton->setEnabled(known && !m_okRunning && !m_okAfterApply);
    ApplyButton->setEnabled(known && !m_applying);
}

void SetTime::linkDown()
{
    GetQ9TimeThread->Kill();
    Globals::m_Q9Time.clear();
    Q9Time->clear();
    offerButtons();
    Label1->setText(LinkState::lostStatus());
    m_saysLost = true;
}

void SetTime::linkClosed()
{
    GetQ9TimeThread->Kill();
    Globals::m_Q9Time.clear();
    Q9Time->clear();
    offerButtons();
    // OK and Apply open the port chosen on the Port tab; with none chosen
    // there they cannot.
    const QString closed = QStringLiteral("The link to the ZN7 (") + LinkState::linkName()
                           + QStringLiteral(") was closed");
    Label1->setText(LinkOpening::chosen().isEmpty()
                        ? closed + QStringLiteral(", and no serial port is chosen on the Port tab: "
                                                  "choose the ZN7's port there, then click OK or Apply")
                        : closed + QStringLiteral(": click OK or Apply to open it again"));
    m_saysLost = true; // the prompt comes back as it opens
}

bool SetTime::openLink()
{
    // A radio whose firmware is not known (the port opened now after a
    // failed opening, a radio that did not answer) is asked what it runs
    // before its time is read or set.
    const bool afresh = LinkState::isDown() || !RadioState::isMain();
    if (!LinkOpening::ensureKnown(this))
        return false;
    if (!RadioState::isMain()) {
        Label1->setText(QStringLiteral("The ZN7 is not running its main firmware: its time cannot "
                                       "be read or set."));
        m_saysLost = false;
        return false;
    }
    if (!afresh)
        return true;
    // Opened or found now: the time menu shown again (the radio may have
    // been switched off meanwhile) and a time read, as the opening does.
    reopenTimeMenu();
    Globals::m_Q9Time = getQ9TIme();
    Q9Time->setText(Globals::m_Q9Time);
    return true;
}

void SetTime::linkUp()
{
    if (m_saysLost)
        Label1->setText(kPrompt);
    m_saysLost = false;
    // The link opens inside the reconnection, which holds the radio.
    QPointer<SetTime> self(this);
    RadioBusy::whenIdle([self] {
        if (self)
            QTimer::singleShot(0, self.data(), [self] {
                if (self)
                    self->reopenTimeMenu();
            });
    });
}

void SetTime::reopenTimeMenu()
{
    if (m_closed || m_closePending || handling() || LinkState::isDown()
        || Globals::m_FirmwareStatus != QLatin1String("Main") || !DataIO::hasInstance())
        return;
    RadioBusy::Guard guard(kHolder);
    if (!guard)
        return;
    m_opening = true;
    // A radio found in mode 1 was set so by this window (or by the person):
    // what is restored at the close stays what the opening found.
    const Q9Clock::ModeReply mode = ClockExchange::SwitchToMode1();
    if (mode.valid && !mode.mode1 && !m_RestoreMode) {
        m_RestoreMode = true;
        m_Q9Mode = mode.restore;
    }
    if (!LinkState::isDown())
        showTimeMenu();
    m_opening = false;
    closeIfPending();
}

// ---------------------------------------------------------------------------
// The timer and the buttons.

void SetTime::Timer1_Action()
{
    TimerActive = true;
    if (Timer1->interval() == 50)
        Timer1->setInterval(500);
    // A read runs only while the link is up and no other operation holds
    // the radio (it starts nothing otherwise).
    if (!GetQ9TimeThread->isRunning())
        GetQ9TimeThread->Run();
    // OK and Apply are offered while a radio time is known, and only then.
    offerButtons();
    Q9Time->setText(Globals::m_Q9Time);
    PCTime->setText(timeString());
    TimerActive = false;
}

void SetTime::UTCButton_Action()
{
    m_UTC = true;
    PCTime->setText(timeString());
}

void SetTime::LocalButton_Action()
{
    m_UTC = false;
    PCTime->setText(timeString());
}

bool SetTime::waitWhile(const std::function<bool()>& busy)
{
    for (int i = 0; i < kWaits; ++i) {
        if (!busy())
            return true;
        if (DataIO::hasInstance())
            DataIO::instance().Pause(10, Wait::RunEvents);
        else
            App::DoEvents(10);
    }
    return !busy();
}

void SetTime::ApplyButton_Action()
{
    if (m_applying || !openLink())
        return;
    m_applying = true;
    ApplyButton->setEnabled(false);
    Timer1->stop();
    const bool set = waitWhile([this] { return TimerActive; }) && !m_closePending && setQ9Time();
    m_applying = false;
    if (closeIfPending())
        return;
    // OK pressed meanwhile closes the window once the clock is set; a
    // setting that failed keeps it open with the reason.
    if (std::exchange(m_okAfterApply, false) && set) {
        close();
        return;
    }
    if (!m_okRunning) // OK, pressed before Apply, restarts the reads or closes
        Timer1->start(500);
    offerButtons();
}

void SetTime::OKButton_Action()
{
    if (m_okRunning)
        return;
    // Apply is setting the clock (OK pressed inside one of its waits): that
    // setting is OK's, and its end closes the window.
    if (m_applying) {
        m_okAfterApply = true;
        OKButton->setEnabled(false);
        return;
    }
    if (!openLink())
        return;
    m_okRunning = true;
    OKButton->setEnabled(false);
    Timer1->stop();
    // A read that outlasts this wait (a silent radio, a busy machine) is
    // ended by the setting, which takes the radio first: OK never closes
    // the window as if it had set a clock it did not try to set.
    waitWhile([this] { return TimerActive || GetQ9TimeThread->isRunning(); });
    // A clock that was not set stays on screen with the reason, unless the
    // window is being closed anyway.
    const bool notSet = !m_closePending && !setQ9Time();
    m_okRunning = false;
    if (closeIfPending())
        return;
    if (notSet) {
        Timer1->start(500);
        offerButtons();
        return;
    }
    close();
}

void SetTime::CancelButton_Action()
{
    Timer1->stop();
    close();
}

void SetTime::HelpButton_Action()
{
    if (DocurioEngine* engine = DocurioGlobals::Docurio)
        engine->Run(QDir(engine->HelpFolder).filePath(QStringLiteral("Configuration-Time.htm")));
}

void SetTime::keyPressEvent(QKeyEvent* event)
{
    // Escape presses Cancel; there is no default button.
    if (event->key() == Qt::Key_Escape && CancelButton->isEnabled()) {
        CancelButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// The radio.

void SetTime::showTimeMenu()
{
    QString refusal;
    if (!ClockExchange::ShowTimeMenu(&refusal) && !refusal.isEmpty())
        sayRefused(refusal);
}

void SetTime::sayRefused(const QString& refusal)
{
    Label1->setText(refusal + QStringLiteral(" Its time cannot be read or set: close this window and "
                                             "open it again."));
    m_saysLost = false;
}

void SetTime::setQ9Mode()
{
    QString refusal;
    const Q9Clock::ModeReply mode = ClockExchange::SwitchToMode1(&refusal);
    if (!refusal.isEmpty())
        sayRefused(refusal);
    m_RestoreMode = mode.valid && !mode.mode1;
    if (m_RestoreMode)
        m_Q9Mode = mode.restore;
}

QString SetTime::timeString()
{
    const Q9Clock::PcTime now = Q9Clock::TimeString(QDateTime::currentDateTime(), m_UTC);
    mHr = now.hms.hour;
    mMin = now.hms.minute;
    mSec = now.hms.second;
    return now.text;
}

void SetTime::sayNotSet(const QString& why)
{
    const QString lost = LinkState::lostTextIfDown(QStringLiteral("The ZN7's time was not set"));
    Label1->setText(lost.isEmpty() ? why : lost);
    m_saysLost = !lost.isEmpty();
}

bool SetTime::setQ9Time()
{
    // The last read got no reply: there is no radio time to set from.
    if (Globals::m_Q9Time.isEmpty()) {
        sayNotSet(kNoTime);
        return false;
    }
    RadioBusy::Guard guard(kHolder);
    if (!guard) {
        Label1->setText(LinkState::busyText());
        return false;
    }
    // The radio's time is read afresh and the result read back: the time
    // shown is a read old, and the radio's clock runs on while it is set.
    QString refusal;
    const ClockExchange::SetResult result = ClockExchange::SetClockChecked(
        [this] { return Q9Clock::Hms{mHr, mMin, mSec}; },
        [this] { return Q9Clock::TimeString(QDateTime::currentDateTime(), m_UTC).hms; }, &refusal);
    switch (result) {
    case ClockExchange::SetResult::Set:
        Label1->setText(kPrompt);
        m_saysLost = false;
        return true;
    case ClockExchange::SetResult::NoReading:
        sayNotSet(kNoTime);
        return false;
    case ClockExchange::SetResult::NotConfirmed:
        break;
    case ClockExchange::SetResult::Refused:
        // Taps stop at the one refused: the clock may be part set.
        sayNotSet(refusal + QStringLiteral(" The ZN7's time may be partly set: click Apply to set it again."));
        return false;
    }
    sayNotSet(QStringLiteral("The ZN7 did not confirm its new time"));
    return false;
}

QString SetTime::getQ9TIme()
{
    RadioBusy::Guard guard(kHolder);
    return guard ? ClockExchange::ReadClock() : QString();
}
