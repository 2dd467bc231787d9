#pragma once
// Context help: the help file "help_en.html" in the folder "QXHelp" beside the
// program holds one section per context, starting at the line with the anchor
// name="context". The first request for a context copies its section into the
// page "<context>.html" in the same folder; later requests open that page.
// A window opens its context's help at a contextual click on its background (and on
// the controls it names), as the Help menu does. When no program opens the page, the
// message names the file instead, as Feedback names the address when no mail program
// opens (App).

#include <QString>

class QIODevice;
class QMouseEvent;

namespace Help {

QString HelpFolder();
QString HelpFile();
// Writes the page of the context's section from the help file (read line by line,
// bytes unchanged) and closes the output. True when the section was found.
bool ExtractHelpContext(QIODevice& input, QIODevice& output, const QString& context);
// The page to open for a context, written first when it does not exist yet; empty
// when there is no help file or the context has no section.
QString PageFor(const QString& context);
// A click that asks for a context menu: the right button, or the left one with Control.
bool IsContextualClick(const QMouseEvent* event);

}
