// quarnel-capture-bench [MEGABYTES]: feeds that many megabytes (1 by default) of
// "EMeter" and "Unitest" lines, in port-sized chunks, through the capture as the
// port delivers them (line buffer, parser, recording sums, log), and prints the time.
// At 115200 baud a megabyte takes about 90 s to arrive: the capture must take a small
// fraction of that.

#include "devices/Capture.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class BenchView : public CaptureView {
public:
    QString fields[Capture::Rows][3];
    QString FieldText(int row, Instruments::Quantity q) const override { return fields[row][int(q)]; }
    void SetFieldText(int row, Instruments::Quantity q, const QString& text) override { fields[row][int(q)] = text; }
    void ShowState(int, int, bool) override {}
    void ClearLogBox() override {}
    bool InFront() const override { return false; }
    QString ConditionsLine(int) const override { return QStringLiteral("No load"); }
};

double Run(Instruments::Source source, qsizetype bytes)
{
    BenchView view;
    Capture capture(view);
    capture.SetPortCheck([] { return true; });
    capture.SetSource(source);
    capture.RecordButton();
    for (int k = 0; k < Capture::QuiescentLines; ++k)
        capture.Receive(source == Instruments::Source::EMeter ? "V:12.00 A:0.50 R:0|" : "1;2;12.00;0.50;0\n");
    capture.RecordButton();

    QByteArray stream;
    for (int k = 0; stream.size() < bytes; ++k) {
        const double u = 11 + (k % 100) / 100.0, i = 10 + (k % 37) / 10.0;
        const int n = 8000 + k % 500;
        stream += source == Instruments::Source::EMeter
                      ? QStringLiteral("V:%1 A:%2 R:%3 T:25|").arg(u, 0, 'f', 2).arg(i, 0, 'f', 2).arg(n).toLatin1()
                      : QStringLiteral("17;1;%1;%2;%3\n").arg(u, 0, 'f', 2).arg(i, 0, 'f', 2).arg(n).toLatin1();
    }
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at < stream.size(); at += 512)   // the port delivers in chunks
        capture.Receive(stream.mid(at, 512));
    capture.RecordButton();
    return clock.nsecsElapsed() / 1e9;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PointNumbers();
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const auto bytes = static_cast<qsizetype>(megabytes * 1024 * 1024);
    const double emeter = Run(Instruments::Source::EMeter, bytes);
    const double unitest = Run(Instruments::Source::Unitest2, bytes);
    std::fprintf(stderr, "EMeter: %.3f s, Unitest: %.3f s for %.1f MB each\n", emeter, unitest, megabytes);
    std::fprintf(stderr, "time: %.3f s\n", emeter + unitest);
    return 0;
}
