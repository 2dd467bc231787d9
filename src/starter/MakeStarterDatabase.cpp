// quarnel-starterdb FOLDER FILE: lays down the default database FILE from the
// starter data in FOLDER when no file of that name exists. The build runs it.

#include "starter/StarterData.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err << "usage: quarnel-starterdb STARTER_FOLDER DATABASE_FILE\n";
        return 2;
    }
    QString error;
    switch (Starter::MakeDatabase(args[1], args[2], &error)) {
    case Starter::Outcome::Created:
        QTextStream(stdout) << "Default database " << args[2] << " made from the starter data\n";
        return 0;
    case Starter::Outcome::Kept:
        return 0;
    case Starter::Outcome::Failed:
        break;
    }
    err << "The default database could not be made: " << error << "\n";
    return 1;
}
