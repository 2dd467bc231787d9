#pragma once
// What the two sides of a script's process (quarnel-script) share, for the jobs it runs
// (a script, typed statements: ScriptProcess.cpp; a typed select: TypedSelect.cpp).
// They speak through the child's standard input and output, one line a message, its
// fields separated by tabs and escaped (Escaped). The parent starts the process under the
// system's limits and watches it (ChildProcess); the child tells (Tell) and, on reaching
// a limit, says which ("limit KIND") and exits with its code (LimitExit).

#include "core/ClassDB.h"
#include "core/Progress.h"
#include "exchange/ScriptRunner.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace Exchange::ScriptProcess {

// The exit codes of a process that reached a limit (its "limit" line said which).
enum LimitExit { MemoryExit = 3, ProcessorExit = 4, FileSizeExit = 5 };
// Whether a code is one of them.
inline bool IsLimit(int code) { return code == MemoryExit || code == ProcessorExit || code == FileSizeExit; }

// A field of a message: backslash, tab, line and carriage return and the NUL character
// escaped, so that a field of any text (a value's bytes too) keeps to its line.
QByteArray Escaped(const QString& text);
QString Unescaped(const QByteArray& field);

// ---- the child ----
// Writes one message to the parent at once (all of it, or the process ends: the parent
// is gone).
void Tell(const QByteArray& message);
// The test seam of ScriptProcessMain: waits at the named point when the environment
// names it.
void PauseAt(const char* point);
// quarnel-script's main for a typed select (TypedSelect.cpp), its limits set.
int SelectMain(const QStringList& arguments);

// ---- the parent ----
// The limits a process is started under (the setters' of ScriptRunner.h).
qint64 MaxMemory();
qint64 MaxFileSize();   // 0: the one the job computes

// Why no process may work on the document now: no document open, work holding it, an
// open transaction or a read of its own that the process would wait for, checks that
// refused it (all the moment's state); empty when one may.
QString WhyNoProcess(ClassDB& db);

// Why a process the system ended at a limit (`limit`, a LimitExit; else one ended from
// outside) did not end its job: a script's (with `fileLimit`, the largest file it could
// write, and `room`, the growth it still had), typed statements' (`typed`) or a typed
// select's (`select`).
QString EndedText(int limit, bool select, qint64 fileLimit, qint64 room = 0, bool typed = false);

// The parent's side of one process: started with the system's limits set in it and held
// until it has ended, while the window's events run.
class ChildProcess {
public:
    ChildProcess(ClassDB& db, Progress& progress) : db_(db), progress_(progress) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts quarnel-script with `arguments` (the processor time, memory and the size of
    // the files it writes bounded, ended with this program); empty, or why it did not
    // start.
    QString Start(const QStringList& arguments, qint64 fileLimit);
    // Until the process has ended: each message to `take`; every PollMs Stop (or the
    // document's closing) is asked, and ends the process at once, whatever it does; now
    // and then the progress is told its item again, which lets the window's events run
    // (it draws, Stop is heard) from the start to the end.
    void Watch(const std::function<void(const QList<QByteArray>& fields)>& take);
    // Answers the process's question: go on.
    void Go();
    // Asks Stop (or the document's closing) now: true when asked, and the process is ended.
    bool StopAsked();
    // The item the progress shows, told again now and then.
    void InHand(int reached, const QString& item);

    bool Stopped() const { return stopped_; }
    // The limit the process reached (a LimitExit), else its exit code; 0 for none.
    int Limit() const { return limit_; }
    void SetLimit(const QByteArray& kind);

private:
    ClassDB& db_;
    Progress& progress_;
    QProcess process_;
    QElapsedTimer sinceAsked_, sinceTold_;
    int reached_ = 0;
    QString item_;
    bool stopped_ = false;
    int limit_ = 0;
    // Asks Stop and tells the progress again when it is time.
    void Look();
};

} // namespace Exchange::ScriptProcess
