#pragma once
// The page setup as a settings text, as the preference "PrinterSetup" keeps it
// (Base64 of this text): paper size, orientation and margins.

#include <QByteArray>

class QPageLayout;

namespace PageSetup {
QByteArray ToText(const QPageLayout& layout);
// False, and the layout unchanged, when the text is not a page setup.
bool FromText(const QByteArray& text, QPageLayout& layout);
}
