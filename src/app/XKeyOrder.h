#pragma once
// The order in which the X server hands the keys on, for the one thing Qt's own order gets
// wrong: a text its input method composes from a dead key ("´" then "e" gives "é") is sent to
// the control as Qt reads the server's events, before Qt hands on the keys read with it, so
// that "f ´ e" read together arrive as "é", then "f". Every key press and release is given a
// number as Qt reads it, before its input method sees it (Qt's native event filter: it only
// looks); a key Qt hands on is known again by its time and code, and a composed text takes the
// number of the key that completed it. Nothing is taken from Qt. (Elsewhere than on X nothing
// is numbered, and the keys come in Qt's order.)

#include <QtGlobal>

class QKeyEvent;

namespace XKeyOrder {

// Numbers the keys from now on (on X; nothing elsewhere).
void Start();
// The number of the key Qt reads now, while its input method composes from it: 0 when none.
quint64 Now();
// The number of a key Qt hands on: 0 when it was not read from the X server (or long ago).
quint64 Of(const QKeyEvent& key);

}
