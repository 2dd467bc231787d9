// Times reading and storing a Tolva CSV file, as "ImportTolvaData" and the thrust-data
// collection window do it:
//   quarnel-thrust-csv [LINES]
// Writes a file of LINES test runs (100000 when not given) into a temporary folder, then
//   1. imports it into TolvaData of a new document as one transaction ("ImportTolvaData");
//   2. reads it line by line into the rows of the collection window's list
//      ("Tolva .csv File Eval.");
//   3. stores those rows as collected points ("Store"), every row's propeller being in
//      Props and every point new.
// Each step's time and the memory it added at its peak go to stderr; the goals for 100000 lines: 1 and 2 under 2 s, 3 under 3 s, and memory that does
// not grow with the file in 1. The last line on stderr is
//   time: <seconds> s
// (the import); the exit status is 0 on success, 1 when a step fails, 2 for a wrong call.

#include "core/ClassDB.h"
#include "core/Progress.h"
#include "exchange/ThrustReaders.h"
#include "exchange/TolvaImport.h"
#include "model/ThrustData.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

// Starts measuring a step's memory: the peak from now, over the memory now.
long StartStep()
{
    ResetPeak();
    return StatusKiB("VmRSS:");
}

// The memory the step added at its peak.
long StepPeak(long start) { return StatusKiB("VmHWM:") - start; }

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PointNumbers();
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
        // Written a block at a time, so that the file costs the benchmark no memory.
        QFile out(csv);
        if (!out.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "the file could not be written\n");
            return 1;
        }
        QByteArray text;
        for (int i = 0; i < lines; ++i) {
            text += "AXI " + QByteArray::number(2200 + i % 800) + ";APC " + QByteArray::number(8 + i % 10) + "x"
                    + QByteArray::number(4 + i % 6) + " E;" + QByteArray::number(8 + i % 10) + ";"
                    + QByteArray::number(4 + i % 6) + ";11.1;" + QByteArray::number(5 + i % 40) + ".5;x;"
                    + QByteArray::number(3000 + i) + ";a;b;" + QByteArray::number(300 + i % 2000)
                    + ".25;c;d;e;notes\n";
            if (text.size() > (1 << 16) || i == lines - 1) {
                if (out.write(text) != text.size()) {
                    std::fprintf(stderr, "the file could not be written\n");
                    return 1;
                }
                text.clear();
            }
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
    // The propellers the rows name: "8x4 E" of diameter 8 and pitch 4, and so on.
    for (int d = 8; d < 18; ++d)
        for (int p = 4; p < 10; ++p)
            if (!db.Execute(QStringLiteral("insert into Props(myid, Name, Dia, Pitch, Hub) values (?,?,?,?,0)"),
                            {(d - 8) * 6 + p - 3, QStringLiteral("%1x%2 E").arg(d).arg(p), double(d), double(p)}))
                return 1;

    long start = StartStep();
    QElapsedTimer clock;
    clock.start();
    const ClassTolvaData::Result imported =
        ClassTolvaData::CSV2DB(db, csv, QStringLiteral("tolva.csv"), NoProgress::Shared());
    const double importSeconds = clock.nsecsElapsed() / 1e9;
    if (!imported.stored || imported.count != lines) {
        std::fprintf(stderr, "the import stored %d of %d lines\n", imported.count, lines);
        return 1;
    }
    std::fprintf(stderr, "import: %d lines in %.3f s, peak memory %+ld KiB\n", lines, importSeconds, StepPeak(start));

    start = StartStep();
    clock.restart();
    std::vector<ThrustData::Cells> rows;
    const ThrustReaders::FileResult read = ThrustReaders::ReadFile(
        ThrustReaders::FileKind::TolvaCsv, csv, QStringLiteral("tolva.csv"), QStringLiteral("0"), QStringLiteral("15"),
        [&rows](const ThrustData::Cells& row) { rows.push_back(row); }, NoProgress::Shared());
    const double readSeconds = clock.nsecsElapsed() / 1e9;
    if (read.rows != lines)
        return 1;
    std::fprintf(stderr, "list rows: %d read in %.3f s, peak memory %+ld KiB (the rows themselves included)\n", lines,
                 readSeconds, StepPeak(start));

    clock.restart();
    const ThrustData::StoreResult stored = ThrustData::StoreRows(db, rows, QStringLiteral("bench"), NoProgress::Shared());
    const double storeSeconds = clock.nsecsElapsed() / 1e9;
    if (!stored.ok || stored.stored != lines) {
        std::fprintf(stderr, "the store stored %d of %d points: %s\n", stored.stored, lines, qPrintable(stored.error));
        return 1;
    }
    std::fprintf(stderr, "store: %d points in %.3f s\n", stored.stored, storeSeconds);
    std::fprintf(stderr, "time: %.3f s\n", importSeconds);
    return 0;
}
