#pragma once
// The stored page setup of the data sheet: paper size, orientation and margins, kept
// in the preference "PrinterSetup" as the Base64 text of a small settings text.
// "Printer Setup..." writes it; printing restores it and never writes it back. A
// value that cannot be read (damaged Base64, a foreign or truncated text, a size or
// margins the printer refuses) leaves the printer's defaults in force.

#include <QByteArray>
#include <QPageLayout>

#include <optional>

class QPrinter;
class QWidget;

namespace PageSetup {

// The settings text of a page layout: one "key value" line each for the format,
// the paper size, the orientation and the margins with their unit.
QByteArray SettingsText(const QPageLayout& layout);
// The page layout of a settings text; nothing when the text is not a complete one.
std::optional<QPageLayout> FromSettingsText(const QByteArray& text);

// Stores the layout under "PrinterSetup" (Base64 without its "=" padding).
void Store(const QPageLayout& layout);
// Gives the printer the stored layout; true when one was stored and accepted.
bool Restore(QPrinter& printer);

// The "Printer Setup..." command: shows the system's page-setup dialog with the stored
// setup and stores the setup the user confirms. False when cancelled (nothing stored).
bool PrinterSetup(QWidget* parent);

}
