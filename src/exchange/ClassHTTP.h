#pragma once
// The update client: asks the home server for its file list ("updates/filelist.html"
// under the preference "HomeServer", joined with one "/"), picks the listed files that are newer than what
// the database and the preferences have taken in, downloads them into "QXDownload"
// beside the program and shows message files at once. It applies nothing: the names
// of the downloaded update, script and preference files come back as a DownloadList
// (each name followed by LineEnd, in the file list's order), which the update window
// applies. Instead of a list the answer is the empty text (nothing newer) or
// Cancelled (the user declined, or stopped a download).
//
// A link is a path under "updates/" on the home server, fetched as it stands; its part
// after the last "/" is the file name under which it is tested, saved and listed. A link
// that leaves "updates/" ("..", an absolute path, a scheme or host, a backslash), names no
// file, or whose parts are not plain names (PlainFileName) is refused with a protocol
// line (LinkRefusal); so is a link of a file to fetch whose name an earlier link of the
// list gave (letter case ignored: "a/up20012.csv", then "b/up20012.csv"), for one name
// is one file in "QXDownload" and one version record. Only a 2xx answer counts, and a file is listed
// only once it came whole (it is written under a temporary name first). The requests
// run off the window's thread; the caller's Progress is begun as each file's request is
// sent ("Downloading updates...", the file's name in hand), its bar following the kilobytes
// received once the answer has told its length; it lets the window's events run while they
// wait, and its Stop ends a request at once.
//
// Questions go through the DialogHost; the new-version notice, a window, is shown by
// the hook the program installs.

#include "core/Progress.h"
#include "net/HttpGet.h"

#include <QString>
#include <QStringList>

#include <functional>

class ClassDB;

class ClassHTTP {
public:
    // Separates the entries of the link list and of a DownloadList.
    static inline const QString LineEnd = QStringLiteral("\n");
    // The answer of a check the user declined or stopped.
    static inline const QString Cancelled = QStringLiteral("cancelled");
    // The headline of the downloads' progress.
    static inline const QString DownloadHeadline = QStringLiteral("Downloading updates...");

    // Time-outs in seconds of the file list, a message file and any other file.
    int fileListTimeout = 2;
    int messageTimeout = 5;
    int fileTimeout = 20;
    // Largest file list, message file and other file taken, in bytes.
    qint64 fileListLimit = 8 * 1024 * 1024;
    qint64 messageLimit = 1024 * 1024;
    qint64 fileLimit = 256 * 1024 * 1024;
    // Whether the machine has a network address (without one nothing is sent).
    std::function<bool()> hasNetworkAddress;
    // Shows the new-version notice (the home server offers an update of a newer format).
    std::function<void()> newVersionNotice;

    ClassHTTP();

    // The body of the home server's file list; the empty text when the machine has no
    // network address (Globals::HasLookedForUpdate then keeps its value), or when the
    // request failed (the flag is set before it is sent), `error` then telling why.
    // The progress is only stepped while the request waits (a window that shows it begins
    // it); its Stop ends the request at once, `error` then saying so.
    QString GetFileList(Progress& progress = NoProgress::Shared(), QString* error = nullptr);
    // The link values of a page ("href", "=", a value in double quotes), each followed
    // by LineEnd, in page order; empty values are left out.
    static QString ScanForURLs(const QString& page);
    // Downloads the files of the page that are newer than what `db` and the preferences
    // recorded, after one question; shows message files and records them in `db`.
    // Returns a DownloadList, the empty text or Cancelled. A file that could not be
    // loaded is told at once; the later files of its kind are then left for the next
    // check, so that none is passed over for good. `notLoaded` (when given) gets the
    // number of both, which NotLoadedText words. `refused` (when given) gets one
    // protocol line for each link refused (LinkRefusal, or a file name given before);
    // RefusedText words their number.
    // A file whose download Stop ended gives Cancelled, and its name to `stoppedAt` (when
    // given); nothing of it is kept.
    QString CheckFilelist(ClassDB& db, const QString& page, Progress& progress = NoProgress::Shared(),
                          int* notLoaded = nullptr, QStringList* refused = nullptr, QString* stoppedAt = nullptr);
    // "N files could not be loaded. They will be tried again at the next update."
    static QString NotLoadedText(int count);
    // "N links of the home server's file list were refused (see the protocol)."
    static QString RefusedText(int count);
    // The protocol line of a link of the file list that names no file under "updates/"
    // on the home server; empty for a link that does. Its file name is LinkFileName.
    static QString LinkRefusal(const QString& link);
    // A link's part after its last "/".
    static QString LinkFileName(const QString& link);
    // The address of `path` on the home server `server` (the preference "HomeServer"),
    // with one "/" between them whether or not the preference ends with one.
    static QString ServerUrl(const QString& server, const QString& path);
    // Shows one downloaded message file.
    static void ShowMessage(const QString& file);
    // One request off this thread, with `progress` from its first moment: begun under
    // `headline` as it is sent, a bar without an end until the answer tells its length and
    // then one following the kilobytes received, stepped with `item` in hand while it waits
    // (every ClassDB::StopPollMs); its Stop ends the request at once, the answer then saying so.
    static Net::Response Download(const Net::Request& request, Progress& progress, const QString& headline,
                                  const QString& item);

    // The download folder "QXDownload" in the program's folder.
    static QString DownloadFolder();
    // Whether a name can name a file in the download folder: letters, digits, ".", "_"
    // and "-" only, no "..", not beginning with "." (no path, no other folder or host,
    // no hidden file).
    static bool PlainFileName(const QString& name);

    // Whether `name` sorts after the recorded name (text comparison, letter case
    // ignored); every non-empty name sorts after an empty recorded name.
    static bool Newer(const QString& name, const QString& recorded);
};
