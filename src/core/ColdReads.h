#pragma once
// Reads of a document's file that must wait for the disk, heard through. A page the
// system no longer holds in memory (it lets cold pages go, and a loaded disk takes long to
// bring them back) is read by the engine with a plain read of the file, which holds the
// thread until the disk answers: a progress window's thread would neither draw nor hear
// Stop meanwhile.
//
// The engine's default file layer (Install) tries each read of a document's file first
// without waiting: a page in memory is read at once, as before. While a Looks lives on
// the reading thread for that file, a read that would wait runs on a thread of its own
// instead, and the reading thread runs the look every `pollMs` until it has ended (a
// progress window draws and hears Stop then; nothing uses the connection meanwhile). A
// look never runs inside another look. Those of several files may live at once (the
// innermost of a file holds). Elsewhere every read is the engine's own.
//
// A write of the document's journal meanwhile (the engine keeps there what a change
// overwrites) is handed to a thread of its own that writes them in their order, and the
// engine goes on at once: on a loaded machine the system may hold a writer long. Every
// other use of the journal (a read, its size, a sync, a truncation, the close) first waits
// for those writes, looking meanwhile, and a write that failed fails every later use.

#include <QByteArray>

#include <functional>

namespace ColdReads {

// Makes the layer the engine's default; true once it is. Before the first connection opens.
bool Install();

class Looks {
public:
    // `path`: the document's file as the engine names it (sqlite3_db_filename).
    Looks(QByteArray path, std::function<void()> look, int pollMs);
    ~Looks();
    Looks(const Looks&) = delete;
    Looks& operator=(const Looks&) = delete;
    // Whether this thread runs a look now, inside a read that waits.
    static bool Looking();
    // The reads that waited for the disk while this one lived.
    int Waited() const { return waited_; }
    // The journal's writes handed to its writer meanwhile.
    int WrittenBehind() const { return behind_; }

private:
    friend struct Layer;
    QByteArray path_;
    std::function<void()> look_;
    int pollMs_;
    int waited_ = 0;
    int behind_ = 0;
    Looks* outer_;
};

} // namespace ColdReads
