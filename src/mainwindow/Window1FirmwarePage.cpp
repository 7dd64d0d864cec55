// The Firmware page's wiring: the controls handed to the firmware area's
// FirmwarePage, their signals connected to the window's handlers, and each
// handler forwarded to the page in one line.
#include "mainwindow/Window1.h"

#include "firmware/FirmwarePage.h"
#include "link/RadioBusy.h"
#include "mainwindow/FieldEvents.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

// Hands the Firmware page object pointers to the window's controls, timers, link and state fields,
// then routes signals to it. A click, key, check-box change or timer tick reaches a handler of the
// window first, and that handler calls the page, so code elsewhere in the window can start the
// same work by calling the handler directly. Window and page share the state fields through
// pointers. The layout must have created the controls and the link before this runs, because the
// struct takes the pointer values they have at that moment.
void Window1::attachFirmwarePage()
{
    FirmwarePageControls c;
    c.window = this;
    c.TabPanel1 = TabPanel1;
    c.DefaultButton = DefaultButton;
    c.BrowseButton = BrowseButton;
    c.FolderPath = FolderPath;
    c.GetRevButton = GetRevButton;
    c.CopyNewFilesButton = CopyNewFilesButton;
    c.DSP1installedText = DSP1installedText;
    c.MCUinstalledText = MCUinstalledText;
    c.MCUcheck = MCUcheck;
    c.MCUavailableText = MCUavailableText;
    c.DSP1availableText = DSP1availableText;
    c.DSP1check = DSP1check;
    c.LoadDSP1Text = LoadDSP1Text;
    c.LoadMCUText = LoadMCUText;
    c.SendZN7Button = SendZN7Button;
    c.SendZN7AllButton = SendZN7AllButton;
    c.StatusField = StatusField;
    // The next six buttons stand on the Configuration and Calibration pages and the three controls
    // after them on the Port page, so the page object can reach beyond its own tab.
    c.SaveConfigButton = SaveConfigButton;
    c.RestoreConfigButton = RestoreConfigButton;
    c.EditCWMemoriesButton = EditCWMemoriesButton;
    c.EditBannerButton = EditBannerButton;
    c.SetZN7TimeButton = SetZN7TimeButton;
    c.CalibrateButton = CalibrateButton;
    c.SerialPortMenu = SerialPortMenu;
    c.PortCheck = PortCheck;
    c.PortField = PortField;
    c.NewRevisionsTimer = NewRevisionsTimer;
    c.ZN7RevisionsTimer = ZN7RevisionsTimer;
    c.SendAllTimer = SendAllTimer;
    c.SendNewTimer = SendNewTimer;
    c.MyShell = MyShell;
    c.DataIO1 = DataIO1;
    // From here on the struct holds addresses of the window's own fields, so a write on either
    // side is seen at once by the other. The fields are declared before m_firmwarePage and are
    // therefore destroyed after the page that points at them.
    c.mStartup = &mStartup;
    c.hmcuRevision = &hmcuRevision;
    c.hdspRevision = &hdspRevision;
    c.newMCUavailable = &newMCUavailable;
    c.newDSP1available = &newDSP1available;
    c.strFileName = &strFileName;
    c.bGettingDIR = &bGettingDIR;
    c.bConnected = &bConnected;
    // The page exists before the first connection below, so no signal finds a null page. Run this
    // once per window: a second call would replace the page but add a second set of connections,
    // and each click would then act twice.
    m_firmwarePage = std::make_unique<::FirmwarePage>(c);

    auto* fields = new FieldEvents(this);
    // The handler's result goes back to the key filter; true consumes the key, so the field does
    // not get it.
    fields->onKey(FolderPath,
                  [this](QKeyEvent* e) { return FolderPath_KeyDown(FieldEvents::keyText(e)); });
    fields->onKey(StatusField, [this](QKeyEvent* e) {
        return StatusField_KeyDown(FieldEvents::commandKey(e), e->modifiers());
    });

    connect(DefaultButton, &QPushButton::clicked, this, [this] { DefaultButton_Action(); });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButton_Action(); });
    connect(GetRevButton, &QPushButton::clicked, this, [this] { GetRevButton_Action(); });
    connect(CopyNewFilesButton, &QPushButton::clicked, this,
            [this] { CopyNewFilesButton_Action(); });
    // toggled also fires when code changes the box, for instance with setChecked, where clicked
    // would not. Setting the state the box already has emits nothing.
    connect(MCUcheck, &QCheckBox::toggled, this, [this](bool) { MCUcheck_Action(); });
    connect(DSP1check, &QCheckBox::toggled, this, [this](bool) { DSP1check_Action(); });
    connect(SendZN7Button, &QPushButton::clicked, this, [this] { SendZN7Button_Action(); });
    connect(SendZN7AllButton, &QPushButton::clicked, this, [this] { SendZN7AllButton_Action(); });
    connect(SendAllTimer, &QTimer::timeout, this, [this] { SendAllTimer_Action(); });
    connect(SendNewTimer, &QTimer::timeout, this, [this] { SendNewTimer_Action(); });
    connect(FTPTimer, &QTimer::timeout, this, [this] { FTPTimer_Action(); });

    // The radio check's timer ends its round with the new-revision check, so
    // that check never runs from a timer of its own in the middle of the
    // radio check's exchange; while another operation holds the radio both
    // skip their turn.
    QObject::disconnect(ZN7RevisionsTimer, &QTimer::timeout, nullptr, nullptr);
    // The disconnect above removes every earlier receiver of this timeout, so wiring added before
    // this point is lost, while wiring added later would run beside this slot.
    connect(ZN7RevisionsTimer, &QTimer::timeout, this, [this] {
        ZN7RevisionsTimer_Action();
        // Asked after the radio check has returned, so it reflects the radio's state at that
        // moment. The skipped turn still enables the button, so it cannot stay greyed for want of
        // the second check.
        if (RadioBusy::wouldRefuse())
            GetRevButton->setEnabled(true);
        else
            CheckNewRevisions();
    });

    // Activity log.
    StatusField->setContextMenuPolicy(Qt::CustomContextMenu);
    // The custom policy replaces the log's standard menu with this signal. The point is relative
    // to the log's viewport.
    connect(StatusField, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { StatusField_MouseDown(p.x(), p.y(), true); });
    // Connected last, so text already in the log does not reach the handler. Afterwards each line
    // SetStatus appends does.
    connect(StatusField, &QPlainTextEdit::textChanged, this, [this] { StatusField_TextChange(); });
}

// None of these forwarders tests m_firmwarePage, which is null until attachFirmwarePage has run;
// an earlier call would dereference null.
void Window1::DefaultButton_Action() { m_firmwarePage->DefaultButton_Action(); }
void Window1::BrowseButton_Action() { m_firmwarePage->BrowseButton_Action(); }
bool Window1::FolderPath_KeyDown(const QString& key) { return m_firmwarePage->FolderPath_KeyDown(key); }
void Window1::CheckFolderPath() { m_firmwarePage->CheckFolderPath(); }
void Window1::GetRevButton_Action() { m_firmwarePage->GetRevButton_Action(); }
void Window1::MCUcheck_Action() { m_firmwarePage->MCUcheck_Action(); }
void Window1::DSP1check_Action() { m_firmwarePage->DSP1check_Action(); }
void Window1::SetAdvancedControls(bool on) { m_firmwarePage->SetAdvancedControls(on); }
bool Window1::CheckZN7Revisions() { return m_firmwarePage->CheckZN7Revisions(); }
// Called directly, this runs the radio check alone; the new-revision check that follows it belongs
// to the timer's slot.
void Window1::ZN7RevisionsTimer_Action() { m_firmwarePage->ZN7RevisionsTimer_Action(); }
void Window1::WrongModelDisplay() { m_firmwarePage->WrongModelDisplay(); }
void Window1::ConnectedDisplay() { m_firmwarePage->ConnectedDisplay(); }
void Window1::NoRadioDisplay() { m_firmwarePage->NoRadioDisplay(); }
bool Window1::isZN7() { return m_firmwarePage->isZN7(); }
bool Window1::isLMQ47() { return m_firmwarePage->isLMQ47(); }
void Window1::Checklocalfiles() { m_firmwarePage->Checklocalfiles(); }
// index is a non-const reference: pass a variable, and do not count on it keeping its value.
QString Window1::GetNewestRevision(const QString& prefix, const QStringList& names, int& index)
{
    return m_firmwarePage->GetNewestRevision(prefix, names, index);
}
bool Window1::HasRequiredFiles() { return m_firmwarePage->HasRequiredFiles(); }
void Window1::CheckNewRevisions() { m_firmwarePage->CheckNewRevisions(); }
void Window1::NewRevisionsTimer_Action() { m_firmwarePage->NewRevisionsTimer_Action(); }
bool Window1::ShowReleaseNotes() { return m_firmwarePage->ShowReleaseNotes(); }
void Window1::CopyNewFilesButton_Action() { m_firmwarePage->CopyNewFilesButton_Action(); }
void Window1::DoDownload() { m_firmwarePage->DoDownload(); }
bool Window1::cURLGetNewRevision(const QStringList& lines, const QString& prefix,
                                 const QString& suffix)
{
    return m_firmwarePage->cURLGetNewRevision(lines, prefix, suffix);
}
void Window1::MyShell_DataAvailable(const QByteArray& output) { m_firmwarePage->MyShell_DataAvailable(output); }
void Window1::MyShell_Completed() { m_firmwarePage->MyShell_Completed(); }
// Goes through the window's DoMacDownload, so a timer tick and a direct call take the same path.
void Window1::FTPTimer_Action() { DoMacDownload(); }
void Window1::DoMacDownload() { m_firmwarePage->DoMacDownload(); }
void Window1::SendZN7Button_Action() { m_firmwarePage->SendZN7Button_Action(); }
void Window1::SendZN7AllButton_Action() { m_firmwarePage->SendZN7AllButton_Action(); }
void Window1::SendAllTimer_Action() { m_firmwarePage->SendAllTimer_Action(); }
void Window1::SendNewTimer_Action() { m_firmwarePage->SendNewTimer_Action(); }
// The context-menu slot passes contextClick as true and drops the result.
bool Window1::StatusField_MouseDown(int x, int y, bool contextClick)
{
    return m_firmwarePage->StatusField_MouseDown(x, y, contextClick);
}
// The key filter passes the modifiers stored in the event, so a Control combination is judged as
// it was pressed, even if Control has since been released.
bool Window1::StatusField_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    return m_firmwarePage->StatusField_KeyDown(key, mods);
}
void Window1::StatusField_TextChange() { m_firmwarePage->StatusField_TextChange(); }
void Window1::StatusField_Open() { m_firmwarePage->StatusField_Open(); }
