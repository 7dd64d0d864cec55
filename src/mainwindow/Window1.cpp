#include "mainwindow/Window1.h"

#include <QSerialPort>
#include <QTcpSocket>

namespace {
Window1* g_window = nullptr;
}

Window1* Window1::instance() { return g_window; }

Window1::Window1(QWidget* parent) : QMainWindow(parent)
{
    g_window = this;
    setWindowTitle(QStringLiteral("Dorventa ZN7 Utility"));
    resize(600, 540);
    setMinimumSize(600, 540);

    Serial1 = new QSerialPort(this);
    Serial1->setBaudRate(38400);
    Serial1->setDataBits(QSerialPort::Data8);
    Serial1->setParity(QSerialPort::NoParity);
    Serial1->setStopBits(QSerialPort::OneStop);
    Serial1->setFlowControl(QSerialPort::NoFlowControl);
    NetworkSocket = new QTcpSocket(this);
    DataIO1 = new DataIO(Serial1, NetworkSocket);
    DataIO::setInstance(DataIO1);
}

Window1::~Window1()
{
    if (DataIO::hasInstance() && &DataIO::instance() == DataIO1)
        DataIO::setInstance(nullptr);
    delete DataIO1;
    if (g_window == this)
        g_window = nullptr;
}
