#pragma once
// The password of the submission mail's SMTP server. It is never written to the
// preferences file, shown or logged: it is kept in the system keyring when one
// answers, and otherwise in memory for this run only (asked again next time).

#include <QString>

#include <functional>

namespace MailPassword {

// Where the password is kept beyond the run: the system keyring (QtKeychain) unless
// a test sets another. Each call starts its work and calls `done` once, from the
// event loop, when it has ended; an answer that comes after the wait (KeyringWaitMs)
// is not waited for, and the keyring counts as not there for that call.
class Keyring {
public:
    enum class Result { Ok, NotFound, Failed };
    virtual ~Keyring() = default;
    virtual void Read(std::function<void(Result, const QString& password)> done) = 0;
    virtual void Write(const QString& password, std::function<void(Result)> done) = 0;
    virtual void Remove(std::function<void(Result)> done) = 0;
};

// The password: the one set in this run, else the keyring's; empty when there is none.
// Only an answer of the keyring is remembered for the run: after one that did not come
// in time (or failed) the keyring is asked again at the next call.
QString Get();
// Keeps the password for this run and hands it to the keyring (an empty one takes it
// out). True when the keyring kept it; false when it is kept in memory only.
bool Set(const QString& password);
// Whether the keyring is asked at all (tests and machines without one: memory only).
void UseKeyring(bool use);
// Another keyring and wait in ms (tests); nullptr: the system's, with its wait.
void SetKeyring(Keyring* keyring, int waitMs);

}
