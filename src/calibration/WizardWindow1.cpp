// The wizard's frame: opening and closing, the page flow, the Calibrate
// button's run, Cancel, Help, the debug key and the log areas' handlers.
#include "calibration/WizardWindow1.h"

#include "app/MenuBar1.h"
#include "app/Prompter.h"
#include "app/WindowKit.h"
#include "base/App.h"
#include "base/Globals.h"
#include "calibration/LogAreaMenu.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>

namespace {
QPointer<WizardWindow1> g_wizard;

// While a handler that talks to the radio runs, the window must not go.
struct Busy {
    explicit Busy(int& n) : n(n) { ++n; }
    ~Busy() { --n; }
    int& n;
};
} // namespace

WizardWindow1* WizardWindow1::Show(const MainWindow& main)
{
    return WindowKit::ShowOne(g_wizard, main.window, [&] { return new WizardWindow1(main); });
}

WizardWindow1* WizardWindow1::existing() { return g_wizard; }

WizardWindow1::WizardWindow1(const MainWindow& main)
    : QWidget(main.window, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                               | Qt::WindowCloseButtonHint),
      m_run(*this)
{
    m_main.window = main.window;
    m_main.TabPanel1 = main.TabPanel1;
    m_main.CalibrateButton = main.CalibrateButton;
    setObjectName(QStringLiteral("WizardWindow1"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Transmitter Gain Calibration"));
    setFixedSize(kWidth, kDesignHeight);
    CreateControls();
    connectHandlers();
    Event_Open();
}

WizardWindow1::~WizardWindow1()
{
    // A window that goes without its closing (its owner went first) still
    // gives the flags back.
    if (!m_closed)
        Event_Close();
}

void WizardWindow1::connectHandlers()
{
    connect(CalibrateButton, &QPushButton::clicked, this, [this] { CalibrateButton_Action(); });
    connect(BackButton, &QPushButton::clicked, this, [this] { BackButton_Action(); });
    connect(NextButton, &QPushButton::clicked, this, [this] { NextButton_Action(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButton_Action(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButton_Action(); });
    connect(CloseTimer, &QTimer::timeout, this, [this] { CloseTimer_Action(); });
    connect(CalibrateText, &QPlainTextEdit::textChanged, this, [this] { CalibrateText_TextChange(); });
    const struct {
        QPlainTextEdit* area;
        bool (WizardWindow1::*mouseDown)(int, int, bool);
    } areas[] = {{CalibrateText, &WizardWindow1::CalibrateText_MouseDown},
                 {CalibrateSummaryText, &WizardWindow1::CalibrateSummaryText_MouseDown},
                 {Calibrate50WattText, &WizardWindow1::Calibrate50WattText_MouseDown},
                 {CalibrateMilliwattText, &WizardWindow1::CalibrateMilliwattText_MouseDown}};
    for (const auto& a : areas) {
        const auto handler = a.mouseDown;
        connect(a.area, &QWidget::customContextMenuRequested, this,
                [this, handler](const QPoint& p) { (this->*handler)(p.x(), p.y(), true); });
    }
    // Every key pressed in the window reaches its key handlers first.
    qApp->installEventFilter(this);
    // No run starts while the link is lost, and the log says why; a port
    // closed on purpose leaves Calibrate live, which opens it again.
    LinkState& link = LinkState::instance();
    connect(&link, &LinkState::lost, this, [this] {
        offerCalibrate();
        if (!m_fRequestInProgress && !m_busy)
            AppendText(LinkState::lostStatus());
    });
    connect(&link, &LinkState::closed, this, [this] { offerCalibrate(); });
    connect(&link, &LinkState::opened, this, [this] { offerCalibrate(); });
}

void WizardWindow1::offerCalibrate()
{
    CalibrateButton->setEnabled(!m_fRequestInProgress && !m_busy && !CloseTimer->isActive()
                                && !LinkState::isLost());
}

// ---------------------------------------------------------------------------
// Opening and closing.

void WizardWindow1::Event_Open()
{
    Globals::m_bTxCalActive = true;
    m_run.c_apszCalibrationFrequencies = TxGainCalibration::CalibrationFrequencies();
    m_run.c_apszCalibrationPowers = {QStringLiteral("PC005;"), QStringLiteral("PC050;"),
                                     QStringLiteral("PC100;")};
    WindowKit::SetPushButtonHeights(this);
    // The wizard shows no menu bar: trace mode is the main window's View > Trace.
    MenuBar1::detach(this);
    setFixedSize(kWidth, kHeight);
    for (QLabel* l : {StaticText2, StaticText4, StaticText5}) {
        QFont f = l->font();
        f.setPixelSize(10);
        l->setFont(f);
    }
    Globals::TimeIntervalMinimum = 10;
    Globals::TimeIntervalExitMenu = 20;
    Globals::TimeIntervalNoResponse = 100;
    Globals::TimeIntervalSetWJF9 = 200;
    Globals::TimeIntervalNormal = 200;
    Globals::TimeIntervalPowerSample = 100;
    Globals::TimeIntervalStartTune = 200;
    Globals::TimeIntervalDSResponse = 250;
    Globals::TimeIntervalRetry = 300;
    Globals::TimeIntervalStopTune = 600;
    Globals::TimeIntervalBandChange = 600;
    offerCalibrate();
}

void WizardWindow1::closeEvent(QCloseEvent* event)
{
    // A run, or the end of one, is on the stack: closing acts as Cancel and
    // the window goes once the radio has been handed back.
    if (m_fRequestInProgress || m_busy) {
        if (m_fRequestInProgress && !m_run.m_fCancelRequested)
            CancelButton_Action();
        m_closePending = true;
        event->ignore();
        return;
    }
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    event->accept();
}

void WizardWindow1::Event_Close()
{
    Globals::m_TxCalActive = false;
    Globals::m_bTxCalActive = false;
    if (m_main.TabPanel1)
        m_main.TabPanel1->setEnabled(true);
}

// ---------------------------------------------------------------------------
// Page flow.

void WizardWindow1::showPage(int page) { Wizardpanel->setCurrentIndex(page); }

void WizardWindow1::NextButton_Action()
{
    const int page = Wizardpanel->currentIndex();
    if (page == SummaryPage) {
        const QPointer<QPushButton> mainCalibrate = m_main.CalibrateButton;
        close();
        if (mainCalibrate)
            mainCalibrate->setEnabled(true);
        return;
    }
    const int next = page == WelcomePage ? DummyLoadPage : page == DummyLoadPage ? CalibrationPage
                                                                                 : SummaryPage;
    showPage(next);
    if (next == SummaryPage) {
        NextButton->setText(QStringLiteral("Finish"));
        if (CalibrateSummaryText->toPlainText().isEmpty())
            AppendSummaryText(QStringLiteral("No calibration was attempted."));
    }
    BackButton->setEnabled(next > 0);
    SetControls(next);
}

void WizardWindow1::BackButton_Action()
{
    const int page = Wizardpanel->currentIndex();
    if (page == SummaryPage)
        NextButton->setText(QStringLiteral("Next >"));
    else if (page == DummyLoadPage)
        BackButton->setEnabled(false);
    const int back = page == SummaryPage ? CalibrationPage : page == CalibrationPage ? DummyLoadPage
                                                                                     : WelcomePage;
    showPage(back);
    SetControls(back);
}

void WizardWindow1::SetControls(int page)
{
    if (page == WelcomePage)
        ConnectText->setText(QStringLiteral("Connect a 10-watt (or greater) dummy load to ANT 1"));
}

// ---------------------------------------------------------------------------
// The run.

void WizardWindow1::CalibrateButton_Action()
{
    if (m_fRequestInProgress || m_busy)
        return;
    // The port chosen on the Port tab is opened when it is not open, and a
    // radio whose firmware is not known is asked what it runs; when the port
    // cannot be opened or the radio does not answer, the box over this
    // window has said why and no run starts. The run's commands are the
    // main firmware's: a boot loader would take them for firmware.
    if (!LinkOpening::ensureKnown(this))
        return;
    if (!RadioState::isMain()) {
        Prompter::instance().message(QStringLiteral("Calibration not started: the ZN7 is not "
                                                    "running its main firmware."),
                                     this);
        return;
    }
    const Busy busy(m_busy);
    for (QPushButton* b : {NextButton, BackButton, HelpButton, CalibrateButton})
        b->setEnabled(false);
    m_fRequestInProgress = true;
    m_run.Calibrate(App::ShortVersion()); // the run, then the radio handed back
    m_fRequestInProgress = false;
    NotifyComplete();
    if (m_closePending && !CloseTimer->isActive())
        QTimer::singleShot(0, this, [this] { close(); });
}

void WizardWindow1::NotifyComplete()
{
    for (QPushButton* b : {NextButton, BackButton, HelpButton})
        b->setEnabled(true);
    CalibrateButton->setEnabled(!LinkState::isLost());
    StaticText40->setText(QStringLiteral("Click Next to continue"));
    if (!m_run.m_fCancelRequested)
        return;
    {
        const Busy busy(m_busy);
        RadioBusy::Guard guard(QStringLiteral("Calibrate Transmitter Gain"));
        if (guard) {
            m_run.EndRun();
            m_run.SendCommandNoResponse(QStringLiteral("CancelRequested"), QStringLiteral("RX;"), 500);
        }
    }
    // A radio whose settings did not all come back keeps the window open:
    // its log and summary say what to check.
    if (!m_run.HandedBack() && !m_closePending)
        return;
    // The window closes in a moment: no new run meanwhile.
    CalibrateButton->setEnabled(false);
    CloseTimer->start();
}

void WizardWindow1::CancelButton_Action()
{
    if (m_fRequestInProgress) {
        m_run.m_fCancelRequested = true;
        AppendText(QStringLiteral("Cancelling..."));
        return;
    }
    if (m_busy) {
        // The end of a run is still talking to the radio: close after it.
        m_closePending = true;
        return;
    }
    const QPointer<QPushButton> mainCalibrate = m_main.CalibrateButton;
    if (m_run.m_bRestoreInitial) {
        const Busy busy(m_busy);
        m_run.EndRun(); // only what a run has not yet handed back
    }
    if (mainCalibrate)
        mainCalibrate->setEnabled(true);
    close();
}

void WizardWindow1::CloseTimer_Action() { close(); }

void WizardWindow1::HelpButton_Action()
{
    if (DocurioEngine* engine = DocurioGlobals::Docurio)
        engine->Run(QDir(engine->HelpFolder).filePath(QStringLiteral("TxGainCalibration.htm")));
}

// ---------------------------------------------------------------------------
// Keys and the menu bar the window is built with.

bool WizardWindow1::Event_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    if ((mods & Qt::ControlModifier) && key.compare(QLatin1String("d"), Qt::CaseInsensitive) == 0) {
        m_debugmode = !m_debugmode;
        debugtext->setVisible(m_debugmode);
    }
    return false;
}

bool WizardWindow1::eventFilter(QObject* watched, QEvent* event)
{
    // The main window closing (the program quitting) during a run cancels
    // it; the main window itself closes once the radio is free.
    if (event->type() == QEvent::Close && watched == m_main.window) {
        if (m_fRequestInProgress && !m_run.m_fCancelRequested)
            CancelButton_Action();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    // A key goes to the window's focus widget first and, unhandled, on to
    // its parents: act on the first delivery only.
    QWidget* focus = focusWidget();
    if (focus ? widget != focus : widget != this)
        return false;
    auto* k = static_cast<QKeyEvent*>(event);
    QString text = k->text();
    if (k->key() >= Qt::Key_A && k->key() <= Qt::Key_Z)
        text = QString(QChar('a' + (k->key() - Qt::Key_A)));
    Event_KeyDown(text, k->modifiers());
    if (widget == CalibrateText)
        CalibrateText_KeyDown(text, k->modifiers());
    else if (widget == CalibrateSummaryText)
        CalibrateSummaryText_KeyDown(text, k->modifiers());
    else if (widget == Calibrate50WattText)
        Calibrate50WattText_KeyDown(text, k->modifiers());
    else if (widget == CalibrateMilliwattText)
        CalibrateMilliwattText_KeyDown(text, k->modifiers());
    // Return presses the default button, Escape the cancel button.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && NextButton->isEnabled()) {
        NextButton->click();
        return true;
    }
    if (k->key() == Qt::Key_Escape && CancelButton->isEnabled()) {
        CancelButton->click();
        return true;
    }
    return false;
}

void WizardWindow1::Event_EnableMenuItems()
{
    if (QAction* trace = MenuBar1::instance().ViewTrace)
        trace->setEnabled(true);
}

bool WizardWindow1::_ViewTrace_Action()
{
    QAction* trace = MenuBar1::instance().ViewTrace;
    const bool on = !trace->isChecked();
    trace->setChecked(on);
    Globals::m_TraceMode = on;
    return false;
}

// ---------------------------------------------------------------------------
// The two log areas (and the two that no page shows).

void WizardWindow1::AppendText(const QString& line)
{
    calibrationLog(CalibrationReport::PrintableLine(line));
}

void WizardWindow1::AppendSummaryText(const QString& line) { summary(line); }

void WizardWindow1::calibrationLog(const QString& shownLine)
{
    QTextCursor end(CalibrateText->document());
    end.movePosition(QTextCursor::End);
    end.insertText(shownLine + QLatin1Char('\n'), QTextCharFormat());
    LogAreaMenu::KeepEndInView(CalibrateText);
    CalibrateText->repaint();
}

void WizardWindow1::summary(const QString& line)
{
    QTextCursor end(CalibrateSummaryText->document());
    end.movePosition(QTextCursor::End);
    end.insertText(line + QLatin1Char('\n'), QTextCharFormat());
}

bool WizardWindow1::CalibrateText_MouseDown(int, int, bool contextClick)
{
    return LogAreaMenu::MouseDown(CalibrateText, contextClick);
}
bool WizardWindow1::CalibrateText_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    return LogAreaMenu::KeyDown(CalibrateText, key, mods);
}
void WizardWindow1::CalibrateText_TextChange() { LogAreaMenu::KeepEndInView(CalibrateText); }
bool WizardWindow1::CalibrateSummaryText_MouseDown(int, int, bool contextClick)
{
    return LogAreaMenu::MouseDown(CalibrateSummaryText, contextClick);
}
bool WizardWindow1::CalibrateSummaryText_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    return LogAreaMenu::KeyDown(CalibrateSummaryText, key, mods);
}
bool WizardWindow1::Calibrate50WattText_MouseDown(int, int, bool contextClick)
{
    return LogAreaMenu::MouseDown(Calibrate50WattText, contextClick);
}
bool WizardWindow1::Calibrate50WattText_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    return LogAreaMenu::KeyDown(Calibrate50WattText, key, mods);
}
bool WizardWindow1::CalibrateMilliwattText_MouseDown(int, int, bool contextClick)
{
    return LogAreaMenu::MouseDown(CalibrateMilliwattText, contextClick);
}
bool WizardWindow1::CalibrateMilliwattText_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    return LogAreaMenu::KeyDown(CalibrateMilliwattText, key, mods);
}
