/*
 * Finds and fetches the files the home server offers. GetFileList loads the page of links, and its
 * text goes to CheckFilelist, which takes the links out of it, refuses those that leave
 * "updates/", sorts the rest by file name and recorded version, and downloads what is wanted into
 * the download folder. Messages are shown and recorded at once; the names of the other files are
 * returned as lines and are not recorded here. Downloads hold up the calling code, which polls
 * them and passes progress on, so a Stop is noticed between two polls.
 */
#include "exchange/ClassHTTP.h"
#include "core/ShownText.h"

#include "core/BuildInfo.h"
#include "core/ClassDB.h"
#include "core/DialogHost.h"
#include "core/Globals.h"
#include "core/Places.h"
#include "core/Prefs.h"
#include "exchange/TextLines.h"
#include "exchange/UpdateRun.h"
#include "net/HttpGet.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <optional>
#include <set>

namespace {

// Kilobytes begun, for the bar.
int Kilobytes(qint64 bytes) { return int(std::min<qint64>((std::max<qint64>(bytes, 0) + 1023) / 1024, INT_MAX)); }

Net::Response Fetch(const Net::Request& request, Progress& progress, const QString& item)
{
    return ClassHTTP::Download(request, progress, ClassHTTP::DownloadHeadline, item);
}

// The file list's request: its progress only stepped while it waits (the automatic check
// shows no window for it; the update window has begun its own), its Stop ending it at once.
Net::Response FetchList(const Net::Request& request, Progress& progress)
{
    Net::Fetch fetch(request);
    while (!fetch.Wait(ClassDB::StopPollMs)) {
        progress.Step(0, QString());
        if (progress.Cancelled())
            fetch.Cancel();
    }
    // Reached only once Wait has answered true: after a Cancel the loop goes on until the fetch
    // has really ended.
    return fetch.Result();
}

Net::Request RequestFor(const QString& url, int timeout, qint64 limit)
{
    Net::Request request(url);
    request.timeoutSeconds = timeout;
    request.maxBytes = limit;
    // Read anew for each request, so a changed proxy setting holds from the next download on.
    request.proxy = Prefs::Proxy();
    return request;
}

// The kinds of file the home server lists, told by the file name.
enum class Kind { Skip, Message, Update, Script, Preferences, NewerFormat };

// The first match wins, so the order counts for a name with several marks. A mark alone is not
// enough: a name with "msg" that is not newer than the recorded message falls through to the later
// tests, and ends as Skip when none of them takes it.
Kind KindOf(const QString& name, const ClassDB& db)
{
    const auto has = [&name](const char* part) { return name.contains(QLatin1String(part), Qt::CaseInsensitive); };
    if (has("msg") && ClassHTTP::Newer(name, db.GetMsgVersion()))
        return Kind::Message;
    if ((has("up1") || has("up2")) && ClassHTTP::Newer(name, db.GetUpdVersion()))
        return Kind::Update;
    if (has("scr") && ClassHTTP::Newer(name, db.GetScrVersion()))
        return Kind::Script;
    if (has("prf") && ClassHTTP::Newer(name, Prefs::Text(Prefs::Key::prf)))
        return Kind::Preferences;
    if (Exchange::NeedsNewerProgram(name))
        return Kind::NewerFormat;
    return Kind::Skip;
}

// The protocol line of a refused link, a control byte of it shown escaped.
QString RefusalLine(const QString& link, const QString& why)
{
    // Cut before the escaping, so the limit counts characters of the link itself and no escape is
    // split. A link of 81 characters shows its first 80 and "...".
    const QString shown = link.size() > 80 ? link.left(80) + QStringLiteral("...") : link;
    // Both texts go into one arg call, which fills the places in a single pass: a "%2" inside the
    // link stays as it is and is not taken for the place of the reason.
    return QStringLiteral("The link \"%1\" of the file list was refused: %2.").arg(ShownText::Visible(shown), why);
}

} // namespace

ClassHTTP::ClassHTTP() : hasNetworkAddress(&Net::HasNetworkAddress) {}

Net::Response ClassHTTP::Download(const Net::Request& request, Progress& progress, const QString& headline,
                                  const QString& item)
{
    Net::Fetch fetch(request);
    std::optional<qint64> begunWith;  // the length the bar was begun with (-1: none known)
    do {
        // The empty optional differs from every length, so the first pass begins the bar even for
        // -1. Later passes begin it again only when the length changes, as when it becomes known
        // during the transfer; a length of 0 or less gives a total of 0.
        if (const qint64 expected = fetch.Expected(); expected != begunWith) {
            progress.Begin(expected > 0 ? Kilobytes(expected) : 0, headline);
            begunWith = expected;
        }
        progress.Step(Kilobytes(fetch.Received()), item);
        if (progress.Cancelled())
            fetch.Cancel();
    } while (!fetch.Wait(ClassDB::StopPollMs));
    return fetch.Result();
}

QString ClassHTTP::DownloadFolder() { return Places::InAppDir(QStringLiteral("QXDownload")); }

bool ClassHTTP::PlainFileName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // The pattern lets dots through, so a name such as "a..b" or ".hidden" passes it and is turned
    // away only by the two tests after it. An empty name fails the pattern.
    return plain.match(name).hasMatch() && !name.contains(QLatin1String("..")) && !name.startsWith(QLatin1Char('.'));
}

bool ClassHTTP::Newer(const QString& name, const QString& recorded)
{
    // Compares whole names as text, not as numbers: "scr_010" comes after "scr_009", but "scr_10"
    // comes before "scr_9". Numbers in the names therefore need a fixed width. The recorded name
    // itself is not newer.
    return QString::compare(name, recorded, Qt::CaseInsensitive) > 0;
}

QString ClassHTTP::GetFileList(Progress& progress, QString* error)
{
    if (error)
        error->clear();
    // Leaves before HasLookedForUpdate is set, so a computer that was offline has not used up its
    // automatic check. An unset function counts as no address.
    if (!hasNetworkAddress || !hasNetworkAddress()) {
        if (error)
            *error = QStringLiteral("This computer has no network address.");
        return {};
    }
    // A request that fails counts as done: the automatic check does not repeat it.
    Globals::HasLookedForUpdate = true;
    const QString url = ServerUrl(Prefs::Text(Prefs::Key::HomeServer), QStringLiteral("updates/filelist.html"));
    const Net::Response response = FetchList(RequestFor(url, fileListTimeout, fileListLimit), progress);
    if (!response.ok) {
        if (error)
            *error = response.error;
        return {};
    }
    return QString::fromUtf8(response.body);
}

// A plain text search, not an HTML parser: after each "href" it takes the next "=", and then what
// stands between the next two double quotes. The page part <a href="sub/x.txt"> yields the line
// sub/x.txt. A value whose closing quote is missing, as on a page cut short, yields nothing and
// ends the scan.
QString ClassHTTP::ScanForURLs(const QString& page)
{
    QString links;
    qsizetype from = 0;
    bool read = false;
    for (;;) {
        const qsizetype href = page.indexOf(QLatin1String("href"), from, Qt::CaseInsensitive);
        // An "href" directly behind the closing quote of the last value ends the scan; one at the
        // very start of the page is still read, because nothing has been read by then.
        if (href < 0 || (read && href == from))
            break;
        const qsizetype equals = page.indexOf(QLatin1Char('='), href);
        if (equals < 0)
            break;
        const qsizetype open = page.indexOf(QLatin1Char('"'), equals);
        if (open < 0 || open == page.size() - 1)
            break;
        const qsizetype close = page.indexOf(QLatin1Char('"'), open + 1);
        if (close < 0)
            break;
        const QString value = page.mid(open + 1, close - open - 1);
        if (!value.isEmpty())
            links += value + LineEnd;
        from = close + 1;
        read = true;
    }
    return links;
}

QString ClassHTTP::ServerUrl(const QString& server, const QString& path)
{
    if (server.isEmpty() || server.endsWith(QLatin1Char('/')))
        return server + path;
    return server + QLatin1Char('/') + path;
}

QString ClassHTTP::NotLoadedText(int count)
{
    return count == 1 ? QStringLiteral("1 file could not be loaded. It will be tried again at the next update.")
                      : QStringLiteral("%1 files could not be loaded. They will be tried again at the next update.")
                            .arg(count);
}

QString ClassHTTP::RefusedText(int count)
{
    return count == 1 ? QStringLiteral("1 link of the home server's file list was refused (see the protocol).")
                      : QStringLiteral("%1 links of the home server's file list were refused (see the protocol).")
                            .arg(count);
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole link.
QString ClassHTTP::LinkFileName(const QString& link) { return link.mid(link.lastIndexOf(QLatin1Char('/')) + 1); }

// Returns an empty text for a link that may be fetched, else the finished protocol line. The order
// of the tests picks the reason: "//host/x" also starts with "/", but is reported as another host.
// Percent escapes and queries fail the last test, since "%" and "?" are not among the allowed
// characters, and so does the empty part in "a//b".
QString ClassHTTP::LinkRefusal(const QString& link)
{
    QString why;
    // Splitting always gives at least one part, even for an empty link, so parts.last() below is
    // valid.
    const QStringList parts = link.split(QLatin1Char('/'));
    if (link.contains(QLatin1Char(':')) || link.startsWith(QLatin1String("//")))
        why = QStringLiteral("it names a scheme or another host");
    else if (link.contains(QLatin1Char('\\')) || link.startsWith(QLatin1Char('/')) || parts.contains(QStringLiteral("..")))
        why = QStringLiteral("it leads out of the folder \"updates/\"");
    else if (parts.last().isEmpty())
        why = QStringLiteral("it names no file");
    else if (!std::all_of(parts.begin(), parts.end(), PlainFileName))
        why = QStringLiteral("its folders and file name may hold only letters, digits, \".\", \"_\" and \"-\"");
    return why.isEmpty() ? QString() : RefusalLine(link, why);
}

// Answers the names of the loaded files that are still to be applied, one per line, or Cancelled
// when the user declined or stopped. Messages and refused links never appear in it. The three
// pointers may be null.
QString ClassHTTP::CheckFilelist(ClassDB& db, const QString& page, Progress& progress, int* notLoaded,
                                 QStringList* refused, QString* stoppedAt)
{
    if (stoppedAt)
        stoppedAt->clear();
    if (notLoaded)
        *notLoaded = 0;
    if (refused)
        refused->clear();
    const QString server = Prefs::Text(Prefs::Key::HomeServer);
    const QStringList links = ScanForURLs(page).split(LineEnd, Qt::SkipEmptyParts);
    if (links.isEmpty())
        return {};
    const QString folder = DownloadFolder();
    QDir().mkpath(folder);

    enum class Consent { NotAsked, Accepted, Declined } consent = Consent::NotAsked;
    // A kind of file whose download failed takes no later file of its kind in this
    // check: applied, a later file would be recorded, and the failed one never offered again.
    std::set<Kind> failed;
    // The names of the files fetched, letter case ignored.
    std::set<QString> taken;
    QString result;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QString& link = links.at(i);
        // A link names a file under "updates/" on the home server, or nothing that is fetched.
        if (const QString why = LinkRefusal(link); !why.isEmpty()) {
            if (refused)
                *refused << why;
            continue;
        }
        const QString name = LinkFileName(link);
        const Kind kind = KindOf(name, db);
        if (kind == Kind::Skip)
            continue;
        // A file is saved, applied and recorded under its name: a second link of a name
        // would write over the first's file, and the first's content would never be applied.
        if (!taken.insert(name.toLower()).second) {
            if (refused)
                *refused << RefusalLine(link, QStringLiteral("an earlier link names the same file \"%1\"").arg(name));
            continue;
        }
        if (kind == Kind::NewerFormat) {
            if (newVersionNotice)
                newVersionNotice();
            continue;
        }
        if (failed.count(kind) > 0) {
            // Counted without being tried: if the first of three scripts fails, the other two
            // raise the count to 3.
            if (notLoaded)
                ++*notLoaded;
            continue;
        }
        if (kind != Kind::Message) {
            // Asked once, at the first file that needs it; the answer holds for all later ones. A
            // list with nothing but messages asks nothing.
            if (consent == Consent::NotAsked)
                consent = Globals::ConfDownload() ? Consent::Accepted : Consent::Declined;
            if (consent == Consent::Declined) {
                // The loop goes on after a refusal so that messages further down the list are
                // still fetched. No name can be lost here, since none is added before consent.
                result = Cancelled;
                continue;
            }
        }
        const QString path = QDir(folder).filePath(name);
        const bool message = kind == Kind::Message;
        Net::Request request = RequestFor(ServerUrl(server, QStringLiteral("updates/") + link),
                                          message ? messageTimeout : fileTimeout, message ? messageLimit : fileLimit);
        request.toFile = path;
        const Net::Response response = Fetch(request, progress, name);
        // Tested before response.ok, so a stopped download is not reported as a failed one. Names
        // collected so far are dropped from the answer, though their files stay in the folder.
        if (progress.Cancelled()) {
            if (stoppedAt)
                *stoppedAt = name;
            return Cancelled;
        }
        if (message) {
            // A message that did not come is offered again at the next check.
            if (response.ok) {
                ShowMessage(path);
                db.SetVersion(QString(), QString(), name);
            }
            continue;
        }
        if (!response.ok) {
            Dialogs().Message(QStringLiteral("Couldn't load ") + name + QStringLiteral(" from ") + server
                              + QLatin1Char('\n') + response.error);
            failed.insert(kind);
            if (notLoaded)
                ++*notLoaded;
            continue;
        }
        result += name + LineEnd;
    }
    return result;
}

void ClassHTTP::ShowMessage(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        Dialogs().Message(QStringLiteral("The message \"%1\" could not be read.").arg(QFileInfo(file).fileName()));
        return;
    }
    const QString text = QString::fromUtf8(f.readAll());
    if (!text.contains(QLatin1String(BuildInfo::WebsiteName), Qt::CaseInsensitive)) {
        Dialogs().Message(text);
        return;
    }
    // The text only decides whether the question is asked; the address opened is the program's own
    // constant, not one read from the message.
    if (Globals::GoToWebsite(text))
        Dialogs().OpenUrl(QString::fromLatin1(BuildInfo::Website));
}
