// The main window: the six-tab window of the program and the owner of the one
// radio link (serial port, TCP socket and the DataIO that drives them).
// Other parts reach the window through Window1::instance().
#pragma once

#include "link/DataIO.h"

#include <QMainWindow>

class QSerialPort;
class QTcpSocket;

class Window1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Window1(QWidget* parent = nullptr);
    ~Window1() override;

    static Window1* instance();

    // Non-visual controls.
    QSerialPort* Serial1 = nullptr;
    QTcpSocket* NetworkSocket = nullptr;
    DataIO* DataIO1 = nullptr;
};
