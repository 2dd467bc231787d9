#include "QtDialogHost.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QtDialogHost host;
    SetDialogHost(&host);
    return 0;
}
