// A capture that records into its log and then waits to be killed, as a program that
// dies in the middle of a recording: the log of the motor "Motor 1" is started with the
// file named on the command line, a quiescent phase and three readings are recorded,
// "recorded" is printed, and the program waits.

#include "CaptureFixture.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    ScriptedDialogHost dialogs;
    dialogs.files.push_back(QString::fromLocal8Bit(argv[1]));
    FakeCaptureView view;
    Capture capture(view);
    capture.SetPortCheck([] { return true; });
    capture.SetSource(Instruments::Source::EMeter);
    if (!capture.StartLog(QStringLiteral("Motor 1")))
        return 3;
    capture.RecordButton();
    for (int k = 0; k < Capture::QuiescentLines; ++k)
        capture.Receive("V:12.0 A:0.5 R:0|");
    capture.RecordButton();
    for (const char* line : {"V:11.0 A:10.0 R:8000|", "V:11.2 A:10.5 R:8100|", "V:11.4 A:11.0 R:8200|"})
        capture.Receive(line);
    std::puts("recorded");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}
