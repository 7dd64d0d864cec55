// The transmitter gain calibration wizard: a window of four pages (welcome,
// dummy load, calibration with its log, summary) around the calibration
// (TxGainCalibration, calibration/core), which it reports for in its own two
// text areas. Opened, one at a time and not modal, by the Calibration tab's
// launcher (CalibrationPage); its closing gives the main window its tabs
// back. A run holds the radio to its end: closing the window or quitting
// during a run acts as Cancel, and the window goes once the radio is back
// in receive with its settings. After Cancel it closes a second after the
// run has said so, unless a setting did not come back: then it stays, its
// log and summary naming what to check.
#pragma once

#include "calibration/core/CalibrationReport.h"
#include "calibration/core/TxGainCalibration.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;

class WizardWindow1 : public QWidget, public CalibrationReport {
    Q_OBJECT
public:
    // What the wizard needs of the main window: its place, its tab panel
    // (enabled again when the wizard closes) and its Calibrate button
    // (enabled again when the wizard is left by Finish or Cancel).
    struct MainWindow {
        QWidget* window = nullptr;
        QTabWidget* TabPanel1 = nullptr;
        QPushButton* CalibrateButton = nullptr;
    };
    // Shows the one wizard: a new one (its opening runs) when none is open,
    // else the open one brought to the front.
    static WizardWindow1* Show(const MainWindow& main);
    static WizardWindow1* existing();

    ~WizardWindow1() override;

    // --- controls
    QStackedWidget* Wizardpanel = nullptr;
    QPushButton* BackButton = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* CalibrateButton = nullptr;
    QPlainTextEdit* CalibrateText = nullptr;
    QPlainTextEdit* CalibrateSummaryText = nullptr;
    QPlainTextEdit* Calibrate50WattText = nullptr;
    QPlainTextEdit* CalibrateMilliwattText = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText6 = nullptr;
    QLabel* ConnectText = nullptr;
    QLabel* StaticText38 = nullptr;
    QLabel* StaticText40 = nullptr;
    QLabel* debugtext = nullptr;
    QTimer* CloseTimer = nullptr;

    // --- properties (the run's own are the calibration's: run())
    bool m_fRequestInProgress = false;
    bool m_debugmode = false;
    TxGainCalibration& run() { return m_run; }

    // --- handlers
    void CalibrateButton_Action();
    void BackButton_Action();
    void NextButton_Action();
    void CancelButton_Action();
    void HelpButton_Action();
    void CloseTimer_Action();
    void Event_Open();
    void Event_Close();
    bool Event_KeyDown(const QString& key, Qt::KeyboardModifiers mods);
    void Event_EnableMenuItems();
    bool _ViewTrace_Action();
    bool CalibrateText_MouseDown(int x, int y, bool contextClick);
    bool CalibrateText_KeyDown(const QString& key, Qt::KeyboardModifiers mods);
    void CalibrateText_TextChange();
    bool CalibrateSummaryText_MouseDown(int x, int y, bool contextClick);
    bool CalibrateSummaryText_KeyDown(const QString& key, Qt::KeyboardModifiers mods);
    bool Calibrate50WattText_MouseDown(int x, int y, bool contextClick);
    bool Calibrate50WattText_KeyDown(const QString& key, Qt::KeyboardModifiers mods);
    bool CalibrateMilliwattText_MouseDown(int x, int y, bool contextClick);
    bool CalibrateMilliwattText_KeyDown(const QString& key, Qt::KeyboardModifiers mods);

    // --- operations
    void SetControls(int page);
    void NotifyComplete();
    // A line to the calibration log, made printable, the end kept in view.
    void AppendText(const QString& line);
    // A line to the summary, as it is.
    void AppendSummaryText(const QString& line);

    // The design size, and the height the opening gives the window.
    static constexpr int kWidth = 519;
    static constexpr int kDesignHeight = 358;
    static constexpr int kHeight = 380;
    // The pages the flow shows.
    enum Page { WelcomePage = 0, DummyLoadPage = 3, CalibrationPage = 4, SummaryPage = 8 };

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WizardWindow1(const MainWindow& main);
    void CreateControls();
    void createPage0(QWidget* page);
    void createHeaderPage(QWidget* page, int index);
    void createPage8(QWidget* page);
    QPlainTextEdit* createLogArea(QWidget* page, const char* name, int left, int top, int width,
                                  int height);
    void connectHandlers();
    void showPage(int page);
    // Calibrate is offered outside a run while the link is up.
    void offerCalibrate();

    // CalibrationReport: the two text areas.
    void calibrationLog(const QString& shownLine) override;
    void summary(const QString& line) override;

    // The main window's, watched: it may go before the wizard does.
    struct {
        QPointer<QWidget> window;
        QPointer<QTabWidget> TabPanel1;
        QPointer<QPushButton> CalibrateButton;
    } m_main;
    TxGainCalibration m_run;
    // A handler that talks to the radio is on the stack: the window stays.
    int m_busy = 0;
    bool m_closePending = false;
    bool m_closed = false;
};
