#pragma once
// The motor log: a plain text file of one capture session, named after the motor.
// The file is written into a temporary file beside its target and takes the target's
// name only when the log is closed, so an older log of the same name is replaced only
// by a log written whole.

#include <QDateTime>
#include <QString>

#include <memory>

class QSaveFile;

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

    // Starts a log at `path` with its date line; false with the reason when it cannot.
    bool Start(const QString& path, const QDateTime& when, QString* error = nullptr);
    bool IsOpen() const;
    const QString& Path() const { return path_; }
    // One line (the line end is added).
    void WriteLine(const QString& line);
    // Closes an open log: the file takes its name. False when it could not be written.
    bool Close();

    // The lines of the log.
    static QString DateLine(const QDateTime& when);
    static QString ConditionsLine(bool noLoad, const QString& propeller, const QString& altitude,
                                  const QString& temperature);
    static QString QuiescentLine(double voltage, double current);
    static QString ReadingLine(int number, const QString& voltage, const QString& rpm, const QString& current);
    static QString ResultLine(const QString& voltage, const QString& rpm, const QString& current);

private:
    std::unique_ptr<QSaveFile> file_;
    QString path_;
};
