// The radio clock window "Set ZN7 Time": the radio's clock, read from its
// display by GetQ9Time twice a second, beside the PC's clock in UTC or
// local time, and OK and Apply that set the radio's clock to the PC's by
// remote taps (ClockExchange). While it is open the radio stays in its
// time menu entry and in command-set mode 1; its closing gives the radio
// the mode it reported back and leaves the menu. Opened, one at a time and
// not modal, by the Configuration tab's launcher (ClockPage).
#pragma once

#include <QByteArray>
#include <functional>
#include <QPointer>
#include <QWidget>

class GetQ9Time;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

class SetTime : public QWidget {
    Q_OBJECT
public:
    // Shows the one clock window: a new one (its opening talks to the
    // radio) when none is open, else the open one brought to the front.
    static SetTime* Show(QWidget* mainWindow);
    static SetTime* existing();

    // --- controls
    QWidget* Rectangle1 = nullptr;
    QRadioButton* UTCButton = nullptr;
    QRadioButton* LocalButton = nullptr;
    QLabel* Canvas1 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* PCTime = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* Q9Time = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QTimer* Timer1 = nullptr;
    GetQ9Time* GetQ9TimeThread = nullptr;

    // --- properties
    bool m_UTC = true;
    bool TimerActive = false;
    int mHr = 0;
    int mMin = 0;
    int mSec = 0;
    QByteArray m_Q9Mode;
    bool m_RestoreMode = false;

    // --- handlers
    void Event_Open();
    void Event_Close();
    void Timer1_Action();
    void UTCButton_Action();
    void LocalButton_Action();
    void ApplyButton_Action();
    void OKButton_Action();
    void CancelButton_Action();
    void HelpButton_Action();

    // --- methods
    void setQ9Mode();
    QString timeString();
    // True when the radio's clock was set and read back right; otherwise
    // Label1 says what went wrong.
    bool setQ9Time();
    QString getQ9TIme();

    // Apply and OK wait at most this many looks of 10 ms for a tick or a
    // read to end.
    static constexpr int kWaits = 101;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The main window closing (the program ending) closes this window first,
    // so the radio gets its mode back and leaves the time menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SetTime(QWidget* mainWindow);
    void CreateControls();
    // Waits while `busy` holds, events running, at most kWaits looks;
    // true when it stopped holding.
    bool waitWhile(const std::function<bool()>& busy);
    // A handler that may let events run is on the stack: the opening,
    // Apply and OK each have their own, so one ending never lets a close
    // through while another still runs.
    bool handling() const { return m_opening || m_applying || m_okRunning; }
    // True when a close was asked for meanwhile (the caller leaves all as
    // it is); the last of them to end then closes the window.
    bool closeIfPending();
    void closeLater();
    // The link was lost: no radio time, OK and Apply off, the status says
    // so; back to the prompt when it opens again.
    void linkDown();
    // The link closed on purpose (the port changed on the Port tab): no
    // reads, no radio time; OK and Apply stay, and open it again.
    void linkClosed();
    // True when the link is open, or was opened now with the time menu shown
    // and a time read; false when it could not be (the box said why).
    bool openLink();
    void linkUp();
    // Once the link is open again: the radio may have been switched off
    // meanwhile (its menu closed, its mode back at 0), so the mode and the
    // time menu are set again as at the opening.
    void reopenTimeMenu();
    // OK and Apply offered while a radio time is known and the link is up,
    // each while its own handler is not running.
    void offerButtons();
    // What a setting that failed shows: the lost link when that is why.
    void sayNotSet(const QString& why);
    // The time menu entry shown ("mn073;"); a refusal said in the status.
    void showTimeMenu();
    void sayRefused(const QString& refusal);

    QPointer<QWidget> m_mainWindow;
    bool m_opening = false;
    bool m_applying = false;
    bool m_okRunning = false;
    bool m_okAfterApply = false; // OK pressed while Apply sets the clock
    bool m_closePending = false;
    bool m_closed = false;
    bool m_saysLost = false; // Label1 says the link is lost
};
