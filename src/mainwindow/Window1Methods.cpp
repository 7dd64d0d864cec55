// Small methods of the main window: the message window, the OS version
// line, the log areas' shortcuts and the focus flag.
#include "mainwindow/Window1.h"

#include "base/Globals.h"
#include "app/MyMsgBoxWin.h"
#include "app/OSXVersionInfo.h"
#include "calibration/WizardWindow1.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

void Window1::MyMsgBox(const QString& text) { MyMsgBoxWin::ShowMessage(text, this); }

void Window1::GetOSVersion()
{
    const OSXVersionInfo::OSVersionInfo v = OSXVersionInfo::OSVersion();
    const QString line = QStringLiteral("macOS Version ") + QString::number(v.Major) + '.'
                         + QString::number(v.Minor) + '.' + QString::number(v.Patch);
    // The calibration wizard's own log takes it while the wizard is open.
    WizardWindow1* wizard = WizardWindow1::existing();
    if (Globals::m_bTxCalActive && wizard)
        wizard->AppendText(line);
    else
        Globals::SetStatusText(line, false);
}

bool Window1::Event_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    if (!(mods & Qt::ControlModifier))
        return false;
    QPlainTextEdit* area = nullptr;
    if (Globals::m_TabPanel == FirmwarePage)
        area = StatusField;
    else if (Globals::m_TabPanel == CommandTesterPage && !TesterTermField->hasFocus())
        area = TesterTermField; // (with the focus, the area's own key handler takes them)
    if (!area)
        return false;
    const QString k = key.toLower();
    if (k == QLatin1String("a")) {
        area->selectAll();
    } else if (k == QLatin1String("c")) {
        area->copy();
    } else if (k == QLatin1String("x")) {
        // The areas refuse typing, not this cut.
        area->copy();
        QTextCursor c = area->textCursor();
        c.removeSelectedText();
        area->setTextCursor(c);
    }
    return false;
}

void Window1::Event_Activate() { Globals::hasFocus = true; }

void Window1::Event_Deactivate() { Globals::hasFocus = false; }

void Window1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Event_Activate();
        else
            Event_Deactivate();
    }
    QMainWindow::changeEvent(event);
}
