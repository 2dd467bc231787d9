#pragma once
// A long run on a document (an import, a Store of collected points, a Tolva import, a
// merge, Recalc All, a scan): while it goes on, its document must stay open. A run holds
// a DocumentRun for as long as its handler works on the document, the run's Stop
// included:
//
//     DocumentRun run(db.get(), [this] { cancel_ = true; });   // what its Stop button does
//
// Closing the document's window while runs go on asks each of them to stop, as its
// Stop button would, and closes the window once the last has ended: what the run keeps
// when it is stopped is kept, and nothing is written after the document has closed
// (StopAll). A run that begins while its document waits to close is asked to stop at once.
// Everything happens on the window's thread.

#include <functional>

class ClassDB;

class DocumentRun {
public:
    // `stop` asks the run to end after the step in hand.
    DocumentRun(const ClassDB* document, std::function<void()> stop);
    ~DocumentRun();
    DocumentRun(const DocumentRun&) = delete;
    DocumentRun& operator=(const DocumentRun&) = delete;

    // Whether a run on the document goes on (nullptr: on any document).
    static bool Running(const ClassDB* document);
    // Asks every run on the document (nullptr: on every document) to stop and calls
    // `ended` once none goes on any more: at once when none does, else when the last one
    // ends (from its end, while the handler that held it returns: `ended` should hand its
    // work to the event loop).
    static void StopAll(const ClassDB* document, std::function<void()> ended);

private:
    const ClassDB* document_;
    std::function<void()> stop_;
};
