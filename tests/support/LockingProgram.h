#pragma once
// Another program that holds the program's file, in a process of its own: the engine's own
// shell (sqlite3), started by the test, takes its lock and holds it until it lets go, as a
// user's other tool on the same file does. It holds the file for itself (`Exclusive`: begin
// exclusive, which keeps even a read out), or reads it in a transaction left open (`Reader`:
// reads get through, a write's commit does not). Each step waits for the shell's own answer.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class LockingProgram {
public:
    enum class Lock { Exclusive, Reader };

    LockingProgram(const QString& file, Lock lock)
    {
        shell_.setProgram(QStringLiteral("sqlite3"));
        shell_.setArguments({QStringLiteral("-batch"), file});
        shell_.start();
        if (!shell_.waitForStarted(20000))
            return;
        // A lock it cannot take at once it waits for; one it cannot take at all ends the shell.
        holds_ = Say(lock == Lock::Exclusive
                         ? ".bail on\n.timeout 20000\nbegin exclusive; select 'held';\n"
                         : ".bail on\n.timeout 20000\nbegin; select count(*) from Motors; select 'held';\n",
                     "held");
    }
    ~LockingProgram()
    {
        if (shell_.state() == QProcess::NotRunning)
            return;
        shell_.closeWriteChannel();
        if (!shell_.waitForFinished(20000))
            shell_.kill();
        shell_.waitForFinished(20000);
    }
    LockingProgram(const LockingProgram&) = delete;
    LockingProgram& operator=(const LockingProgram&) = delete;

    // The lock is held: the shell answered once it had taken it.
    bool Holds() const { return holds_; }
    // Ends its transaction, which lets go of the lock; true once the shell says it has.
    bool LetGo()
    {
        if (!holds_)
            return true;
        holds_ = !Say("rollback; select 'free';\n", "free");
        return !holds_;
    }
    // What the shell said on its error channel (a lock it could not take).
    QString Errors() { return QString::fromUtf8(shell_.readAllStandardError()); }

private:
    // Sends the statements and waits for the line `answer` on the shell's output.
    bool Say(const char* statements, const QByteArray& answer)
    {
        shell_.write(statements);
        while (shell_.state() == QProcess::Running) {
            while (shell_.canReadLine())
                if (shell_.readLine().trimmed() == answer)
                    return true;
            if (!shell_.waitForReadyRead(20000))
                return false;
        }
        return false;
    }

    QProcess shell_;
    bool holds_ = false;
};
