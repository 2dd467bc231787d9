// quarnel-script: runs one script on a document for the program that started it
// (Exchange::RunScriptProcess), which watches it and bounds it.
#include "exchange/ScriptRunner.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return Exchange::ScriptProcessMain(arguments);
}
