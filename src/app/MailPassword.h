#pragma once
// The password of the submission mail's SMTP server. It is never written to the
// preferences file, shown or logged: it is kept in the system keyring when one
// answers, and otherwise in memory for this run only (asked again next time).

#include <QString>

namespace MailPassword {

// The password: the one set in this run, else the keyring's; empty when there is none.
QString Get();
// Keeps the password for this run and hands it to the keyring. True when the keyring
// kept it; false when it is kept in memory only.
bool Set(const QString& password);
// Whether the keyring is asked at all (tests and machines without one: memory only).
void UseKeyring(bool use);

}
