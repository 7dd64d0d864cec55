#include "mainwindow/Window1.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window1 w;
    w.show();
    return app.exec();
}
