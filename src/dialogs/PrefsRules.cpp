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
            bool ok = false;
            const int port = v.text.trimmed().toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return QStringLiteral("\"%1\" must be a port number from 1 to 65535; nothing was saved.")
                    .arg(v.caption);
        }
    }
    return {};
}

int SliderValue(const QString& stored)
{
    const double value = Globals::Val(stored);
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(std::round(value), 0.0, 50.0));
}

}
