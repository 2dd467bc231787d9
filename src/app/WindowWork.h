#pragma once
// Work a window runs with a Stop of its own (an update run, an offline script, the import's
// reading and copying, a page fetched), for as long as its handler works:
//
//     const WindowWork work(this, db.get(), [this] { cancel_ = true; });   // what its Stop does
//
// The work is its document's run (DocumentRun: closing the document's window stops it as the
// window's Stop does, and closes the window once it has ended), and the window is modal for
// the work's length (Modal::RunWindow): the program's other windows take no input meanwhile,
// the window's own keys and clicks, its Stop's among them, are heard at once, and Escape
// typed into it stops the work as its Stop does.

#include "app/Modal.h"
#include "core/DocumentRun.h"

#include <functional>

class ClassDB;
class QWidget;

class WindowWork {
public:
    // `stop` is what closing the document's window does, `escape` what Escape typed into the
    // window does (the window's Stop; `stop` when none is given).
    WindowWork(QWidget* window, const ClassDB* document, std::function<void()> stop,
               std::function<void()> escape = {})
        : run_(document, stop), modal_(window, escape ? std::move(escape) : stop)
    {
    }

private:
    DocumentRun run_;
    Modal::RunWindow modal_;
};
