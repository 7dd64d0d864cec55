// The main window's closing: the other windows closed through their own
// closing, then every setting into the preferences store and the file
// written once, and the help windows with it.
#include "mainwindow/Window1.h"

#include "app/ProgressWin.h"
#include "base/Globals.h"
#include "base/MOSSEasyPrefs.h"
#include "help/DocurioEngine.h"
#include "help/DocurioViewer.h"
#include "link/RadioBusy.h"
#include "mainwindow/MainWindowSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>

namespace {
// "Will close when the firmware load has ended": a plain name of the
// operation reads as a phrase, a title ("Save ZN7 Configuration") is quoted.
QString willCloseText(const QString& operation)
{
    const QString rest = operation.mid(1);
    if (!operation.isEmpty() && rest == rest.toLower())
        return QStringLiteral("Will close when the ") + operation.at(0).toLower() + rest
               + QStringLiteral(" has ended");
    return QStringLiteral("Will close when \"") + operation + QStringLiteral("\" has ended");
}
} // namespace

void Window1::holdRadioControls()
{
    // Whole pages, and on the Firmware page its three groups of buttons: a
    // button that the operation's end enables stays greyed inside them,
    // while the activity log stays readable.
    for (int i = 0; i < TabPanel1->count(); ++i)
        if (i != Page::FirmwarePage)
            TabPanel1->widget(i)->setEnabled(false);
    for (QGroupBox* group : {GroupBox2, CheckNewFilesGroup, DownloadGroup})
        group->setEnabled(false);
}

// Every other window on screen closes through its own closing (an editor
// sends the radio back to its normal mode; during a transfer the close acts
// as its Cancel), before the settings are written and the program ends. The
// help windows go only once the main window goes; the progress window stays
// while a radio operation still shows in it. False when a window stayed
// open (it asked a question that was answered Cancel, or its transfer is
// still ending).
bool Window1::closeOtherWindows()
{
    const auto onScreen = [](const QWidget* w) {
        return w->isVisible() && !w->testAttribute(Qt::WA_DontShowOnScreen);
    };
    QList<QPointer<QWidget>> others;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != this && onScreen(w) && !qobject_cast<DocurioViewer*>(w)
            && !qobject_cast<ProgressWin*>(w))
            others << w;
    bool allClosed = true;
    for (const QPointer<QWidget>& w : others) // one closing may take others with it
        if (w && onScreen(w) && !w->close())
            allClosed = false;
    return allClosed;
}

void Window1::closeEvent(QCloseEvent* event)
{
    const bool othersClosed = closeOtherWindows();
    // A radio operation lets events run while it waits; closing under it
    // would pull the link away. Wait for it to end, then close again; the
    // user is told why the window stays, and nothing new can be started.
    if (RadioBusy::isBusy()) {
        event->ignore();
        if (!m_closeWaitsForRadio) {
            m_closeWaitsForRadio = true;
            Globals::SetStatusText(willCloseText(RadioBusy::holder()));
            holdRadioControls();
            QPointer<Window1> self(this);
            RadioBusy::whenIdle([self] {
                if (!self)
                    return;
                self->m_closeWaitsForRadio = false;
                QTimer::singleShot(0, self, [self] {
                    if (self)
                        self->close();
                });
            });
        }
        return;
    }
    if (!othersClosed) {
        event->ignore();
        return;
    }
    DocurioEngine::closeViewers();
    Event_Close();
    event->accept();
}

void Window1::Event_Close()
{
    // Only a window that finished opening has settings worth storing; a
    // window that stopped early (no help folder) leaves the file as it was.
    if (!m_openingCompleted)
        return;

    using namespace MainWindowSettings;
    for (const Row* row : ClosingRows())
        StoreRow(*this, *row);

    // The controls' own settings, stored here so they are in the file.
    NetworkCB_Close();
    IPField_Close();
    PortNumField_Close();
    MCUcheck_Close();
    DSP1check_Close();

    MOSSEasyPrefs::WritePrefsFile();
}

// Each of the five stores its row of the settings table.
static void storeControlRow(Window1& w, const char* key)
{
    if (const MainWindowSettings::Row* row = MainWindowSettings::Find(QLatin1String(key)))
        MainWindowSettings::StoreRow(w, *row);
}

void Window1::NetworkCB_Close() { storeControlRow(*this, "Network"); }
void Window1::IPField_Close() { storeControlRow(*this, "NetworkIP"); }
void Window1::PortNumField_Close() { storeControlRow(*this, "NetworkPort"); }
void Window1::MCUcheck_Close() { storeControlRow(*this, "MCUChecked"); }
void Window1::DSP1check_Close() { storeControlRow(*this, "DSP1Checked"); }
