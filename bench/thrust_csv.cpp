// Times reading and storing a Tolva CSV file, as "ImportTolvaData" does it:
//   quarnel-thrust-csv [LINES]
// Writes a file of LINES test runs (100000 when not given) into a temporary folder,
// reads it and stores it into a new document as one transaction, then reads it again
// into the rows of the collection window's list. The goal: both under 2 s for 100000
// lines. The last line on stderr is
//   time: <seconds> s
// (the import); the exit status is 0 on success, 1 when a step fails, 2 for a wrong call.

#include "app/ClassDB.h"
#include "app/Progress.h"
#include "exchange/ThrustReaders.h"
#include "exchange/TolvaImport.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool ok = true;
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 100000;
    if (argc > 2 || !ok || lines < 1) {
        std::fprintf(stderr, "usage: quarnel-thrust-csv [LINES]\n");
        return 2;
    }
    // The files of runs that were killed are removed here.
    RunFolder dir(QDir::tempPath(), QStringLiteral("quarnel-thrust-csv"));
    const QString csv = dir.filePath(QStringLiteral("tolva.csv"));
    {
        QByteArray text;
        text.reserve(qsizetype(lines) * 90);
        for (int i = 0; i < lines; ++i)
            text += "AXI " + QByteArray::number(2200 + i % 800) + ";APC " + QByteArray::number(8 + i % 10) + "x"
                    + QByteArray::number(4 + i % 6) + " E;" + QByteArray::number(8 + i % 10) + ";"
                    + QByteArray::number(4 + i % 6) + ";11.1;" + QByteArray::number(5 + i % 40) + ".5;x;"
                    + QByteArray::number(5000 + i % 9000) + ";a;b;" + QByteArray::number(300 + i % 2000)
                    + ".25;c;d;e;notes\n";
        QFile out(csv);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
            std::fprintf(stderr, "the file could not be written\n");
            return 1;
        }
    }
    const QString path = dir.filePath(QStringLiteral("bench.qxd"));
    {
        ClassDB maker;
        if (!maker.NewDB(path)) {
            std::fprintf(stderr, "no document could be made\n");
            return 1;
        }
    }
    ClassDB db;
    if (db.OpenDB(path) != ClassDB::Opened) {
        std::fprintf(stderr, "the document could not be opened\n");
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    QFile in(csv);
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = in.readAll();
    const ClassTolvaData::Result imported = ClassTolvaData::CSV2DB(db, bytes, QStringLiteral("tolva.csv"), NoProgress::Shared());
    const double importSeconds = clock.nsecsElapsed() / 1e9;
    if (!imported.stored || imported.count != lines) {
        std::fprintf(stderr, "the import stored %d of %d lines\n", imported.count, lines);
        return 1;
    }
    clock.restart();
    const ThrustReaders::Result read = ThrustReaders::ReadTolvaCsv(bytes, QStringLiteral("tolva.csv"), QStringLiteral("0"),
                                                                   QStringLiteral("15"));
    const double readSeconds = clock.nsecsElapsed() / 1e9;
    if (int(read.rows.size()) != lines)
        return 1;
    std::fprintf(stderr, "%d lines; list rows read in %.3f s\n", lines, readSeconds);
    std::fprintf(stderr, "time: %.3f s\n", importSeconds);
    return 0;
}
