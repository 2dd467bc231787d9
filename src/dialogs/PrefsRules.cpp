#include "dialogs/PrefsRules.h"

#include "core/Globals.h"

#include <algorithm>
#include <cmath>

namespace PrefsRules {

QString Refusal(const std::vector<Typed>& values)
{
    for (const Typed& v : values) {
        if (!Globals::PrefValueAllowed(v.text))
            return QStringLiteral("\"%1\" cannot hold the characters \";\" or \"=\". Please remove them; "
                                  "nothing was saved.")
                .arg(v.caption);
        if (v.port) {
            const Prefs::Range range = Prefs::Info(*v.port).range.value_or(Prefs::Range{});
            bool ok = false;
            const int port = v.text.trimmed().toInt(&ok);
            if (!ok || port < range.min || port > range.max)
                return QStringLiteral("\"%1\" must be a port number from %2 to %3; nothing was saved.")
                    .arg(v.caption, Globals::Str(range.min), Globals::Str(range.max));
        }
    }
    return {};
}

int SliderValue(Prefs::Key key, double value)
{
    const Prefs::Range range = Prefs::Info(key).range.value_or(Prefs::Range{});
    if (!std::isfinite(value))
        return static_cast<int>(range.min);
    return static_cast<int>(std::clamp(std::round(value), range.min, range.max));
}

}
