/*
 * Serves help pages cut from one larger HTML file. PageFor needs that file to open, even to return
 * a page already on disk; without such a page it creates one and has ExtractHelpContext fill it
 * with a single section. Nothing compares the ages of the two, so a changed help file does not
 * refresh pages already written.
 */
#include "app/ContextHelp.h"

#include "core/Places.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>

namespace Help {

QString HelpFolder()
{
    return Places::InAppDir(QStringLiteral("QXHelp"));
}

QString HelpFile()
{
    return QDir(HelpFolder()).filePath(QStringLiteral("help_en.html"));
}

bool ExtractHelpContext(QIODevice& input, QIODevice& output, const QString& context)
{
    static const char* const header[] = {
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 TRANSITIONAL//EN\">",
        "<html>",
        "<head>",
        "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">",
        "</head>",
        "<body>",
    };
    for (const char* line : header) {
        output.write(line);
        output.write("\n");
    }
    // Both sides are lowered, so case does not matter, and the closing quote keeps longer names
    // out: "Motor" looks for name="motor" and passes over name="motors".
    const QByteArray anchor = "name=\"" + context.toUtf8().toLower() + '"';
    // Starts as a line end so that no blank line is added when nothing was copied.
    QByteArray last = "\n";
    auto copy = [&](const QByteArray& line) {
        output.write(line);
        last = line;
    };
    bool found = false;
    while (!input.atEnd()) {
        const QByteArray line = input.readLine();
        if (line.toLower().contains(anchor)) {
            found = true;
            copy(line);
            break;
        }
    }
    if (found) {
        // Reading goes on after the anchor line, so "#index" on that line does not end the
        // section. A later line with "#index" is still copied, while the closing body line is not,
        // as the footer supplies its own.
        while (!input.atEnd()) {
            const QByteArray line = input.readLine();
            const QByteArray lower = line.toLower();
            if (lower.contains("</body>"))
                break;
            copy(line);
            if (lower.contains("#index"))
                break;
        }
    }
    // The last line of a file may lack its line end; the page's lines keep theirs.
    if (!last.endsWith('\n'))
        output.write("\n");
    output.write("</body>\n</html>\n");
    output.close();
    return found;
}

QString PageFor(const QString& context)
{
    QFile help(HelpFile());
    if (!help.exists() || !help.open(QIODevice::ReadOnly))
        return {};
    const QString page = QDir(HelpFolder()).filePath(context + QStringLiteral(".html"));
    if (QFileInfo::exists(page))
        return page;
    QFile out(page);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    return ExtractHelpContext(help, out, context) ? page : QString();
}

bool IsContextualClick(const QMouseEvent* event)
{
    if (!event)
        return false;
    return event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier));
}

}
