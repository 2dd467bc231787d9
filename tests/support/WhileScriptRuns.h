#pragma once
// Acts while a script holds a document: what the user does meanwhile, as the script's
// statement lets the window's events run.

#include "core/ClassDB.h"

#include <QObject>
#include <QTimer>

#include <functional>

// Runs `start`, which runs a script on `db` and returns when it has ended, and, once the
// script's statement holds the document, `during` once. Should the document never be seen
// busy, `stop` ends the script after a minute all the same. True when `during` ran.
inline bool WhileScriptRuns(ClassDB& db, const std::function<void()>& start, const std::function<void()>& during,
                            const std::function<void()>& stop)
{
    bool ran = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Not yet the backup of an update run, which holds the document before its files.
        if (!db.Busy() || db.BusyWorkName() == QLatin1String("the backup"))
            return;
        poll.stop();
        ran = true;
        during();
    });
    poll.start();
    QTimer::singleShot(60000, &poll, [&] { stop(); });
    start();
    poll.stop();
    return ran;
}
