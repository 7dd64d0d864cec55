// The Port page: which link the program uses (a serial port from the menu,
// a typed device, or the network adapter's address and port), the checks on
// what is typed, and Test Communications. It works on the main window's
// controls that PortPageControls hands it, talks to the radio through the
// link (DataIO, RadioState), to the user through the Prompter and the
// activity log, and asks the Firmware page (FirmwarePage) to show what Test
// Communications found. The main window builds the controls, owns this
// object and forwards its handlers here; nothing here knows the window.
#pragma once

#include <QString>

class DataIO;
class FirmwarePage;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTcpSocket;
class QWidget;

// The main window's controls and properties the Port page works on, by their
// given names.
struct PortPageControls {
    QWidget* window = nullptr; // the main window: parent of the boxes

    QComboBox* SerialPortMenu = nullptr;
    QCheckBox* PortCheck = nullptr;
    QLineEdit* PortField = nullptr;
    QPushButton* RefreshPortButton = nullptr;
    QPushButton* TestCommunicationsButton = nullptr;
    QLineEdit* IPField = nullptr;
    QLabel* IPLabel = nullptr;
    QLabel* PortLabel = nullptr;
    QLineEdit* PortNumField = nullptr;
    QCheckBox* NetworkCB = nullptr;
    QLabel* InvalidIPLabel = nullptr;
    QLabel* InvalidPortLabel = nullptr;

    // The link the page opens and tests.
    DataIO* DataIO1 = nullptr;
    QTcpSocket* NetworkSocket = nullptr;

    // Window properties the page reads and sets.
    bool* mStartup = nullptr;
    int* m_Port = nullptr;
    QString* m_PortName = nullptr;
    bool* bPortFieldChange = nullptr;
};

// Said when Test Communications finds no port chosen to open.
inline constexpr char kNoPortChosen[] =
    "No serial port is chosen. Choose the port the ZN7 is connected to in the list (after "
    "plugging an adapter in, press Refresh Port List first), or tick the box beside the device "
    "field and type the device's path; then press Test Communications.";

class PortPage : private PortPageControls {
public:
    PortPage(const PortPageControls& controls, FirmwarePage& firmware);

    void SerialPortMenu_Open();
    void SerialPortMenu_Change();
    void SerialPortMenu_Close();
    void PortCheck_Open();
    void PortCheck_Action();
    void PortField_Open();
    void PortField_TextChange();
    void PortField_LostFocus();
    bool PortField_KeyDown(const QString& key); // true refuses the key
    void RefreshPortButton_Action();
    void NetworkCB_Action();
    void IPField_TextChange();
    void IPField_LostFocus();
    bool IPField_KeyDown(const QString& key);   // true refuses the key
    void PortNumField_TextChange();
    void PortNumField_LostFocus();
    void TestCommunicationsButton_Action();

    // Opens the link as it is set. On failure the user sees the link's own
    // box (network) or serialFailure (serial), over `over` (the main window
    // when none), the activity log says the same with the device and the
    // system's reason, and the window shows no radio.
    bool OpenLink(const QString& serialFailure, bool beep = false, QWidget* over = nullptr);
    // Opens a device the person typed (the opening's saved one too): refused
    // when it is no serial device, else opened as OpenLink says.
    bool OpenTypedDevice(const QString& path);
    // The link was lost under the program (the device gone, the adapter's
    // connection dropped): what names it goes to the log, the radio
    // controls are greyed at once, and the window shows no radio once no
    // operation runs.
    void LinkLost(const QString& what);
    // Whatever asks the radio asks this first: the link that is not open is
    // opened as it is chosen on this page (the adapter's address, the typed
    // device when its box is ticked, else the list's row); false when it
    // cannot be, the person having been told why over `over`, or that
    // another operation holds the radio. An open link is left as it is.
    bool OpenForRadio(QWidget* over);
    // What the radio runs, asked over the open link as Test Communications
    // asks it, for an action that refuses or acts by it: the activity log
    // and the main window show what was found; a radio that did not answer,
    // a lost link, another model or an operation that holds the radio is
    // said in a box over `over`. True when the radio answered (its main
    // firmware or its boot loader).
    bool SenseForRadio(QWidget* over);
    // The link the page has chosen, for a person: "the serial port ...",
    // "the RS232 Server on ..."; empty when no port is chosen (no row of
    // the list, the device box unticked or its field empty).
    QString ChosenLink() const;

private:
    // What one sensing found, and how Test Communications and the log word it.
    struct Sensed {
        bool answered = false;     // main firmware or boot loader
        bool wrongModel = false;   // a main firmware of another model
        QString message;           // Test Communications' box
        QString line;              // the activity log's line
    };
    Sensed senseRadio();
    // The main window shows what a sensing found.
    void showSensed(bool answered);
    // Closes the link, points it at device and opens it. A device the
    // person typed must be a serial device (SerialDevice::refusal).
    bool openPortAt(const QString& device, bool typed = false, QWidget* over = nullptr);
    // The device box's choice taken: the typed device opened when the box
    // is ticked (outside the opening), else the link closed. False when the
    // box is ticked but the field is empty (nothing done).
    bool applyTypedDevice();
    // Opens the port the page shows as chosen (the typed device when its box
    // is ticked, else the menu's row); says so when none is chosen.
    bool openChosenPort(QWidget* over);
    void ShowNoRadio();
    FirmwarePage& m_firmware;
    int m_shownPort = -1; // the menu row the link was last chosen from
};
