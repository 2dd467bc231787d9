#pragma once
// The motor log: a plain text file of one capture session, named after the motor.
// While it is written the log is a file of its own beside its target, named after it
// ("Motor 1 (recording).txt" for "Motor 1.txt"), each line handed to the system as it
// is written: should the program die, the lines recorded so far stay there. Closing
// the log gives it the target's name, so an older log of that name is replaced only by
// a log written whole.

#include <QDateTime>
#include <QString>

#include <memory>

class QFile;

class MotorLog {
public:
    // A log holds at most this many reading lines.
    static constexpr int MaxReadings = 4000;

    MotorLog();
    ~MotorLog();   // closes (and so keeps) an open log
    MotorLog(const MotorLog&) = delete;
    MotorLog& operator=(const MotorLog&) = delete;

    // The motor's name made safe as a file name, with ".txt": no path separators,
    // control characters or leading dots, at most 200 bytes before ".txt"; "Motor.txt"
    // when nothing is left.
    static QString FileName(const QString& motorName);
    // Where a log goes when the save dialog answered `chosen`: the chosen folder and the
    // chosen file name made safe the same way (the name can never reach another folder).
    static QString TargetPath(const QString& chosen);

    // Where the log for `target` is written until it is closed: "<name> (recording).txt"
    // beside it, or "<name> (recording 2).txt" and so on when that name is taken (by the
    // log of a session that ended without closing it).
    static QString RecordingPath(const QString& target);

    // Starts a log for `path` with its date line; false with the reason when it cannot.
    bool Start(const QString& path, const QDateTime& when, QString* error = nullptr);
    bool IsOpen() const;
    // The target, and the file being written (after a close that failed: the file that
    // holds the lines).
    const QString& Path() const { return path_; }
    const QString& WrittenPath() const { return written_; }
    // One line (the line end is added).
    void WriteLine(const QString& line);
    // Closes an open log: the file takes the target's name. False when it could not be
    // written or named (its lines then stay under WrittenPath()).
    bool Close();

    // The lines of the log.
    static QString DateLine(const QDateTime& when);
    static QString ConditionsLine(bool noLoad, const QString& propeller, const QString& altitude,
                                  const QString& temperature);
    static QString QuiescentLine(double voltage, double current);
    static QString ReadingLine(int number, const QString& voltage, const QString& rpm, const QString& current);
    static QString ResultLine(const QString& voltage, const QString& rpm, const QString& current);

private:
    std::unique_ptr<QFile> file_;
    bool failed_ = false;
    QString path_;
    QString written_;
};
