/*
 * Turns typed texts into preference values, all or none, and fits a stored number to a slider.
 * Refusal() stores nothing itself: an empty result means that every text passed.
 */
#include "dialogs/PrefsRules.h"

#include "core/Globals.h"

#include <algorithm>
#include <cmath>

namespace PrefsRules {

// Stops at the first text refused, leaving `read` untouched. On success `read` has one entry per
// typed text in the same order, so a caller can use one index for both.
QString Refusal(const std::vector<Typed>& typed, std::vector<std::optional<Prefs::Value>>* read)
{
    const QString nothing = QStringLiteral(" Nothing was saved.");
    std::vector<std::optional<Prefs::Value>> values;
    for (const Typed& t : typed) {
        const QString where = QLatin1Char('"') + t.caption + QLatin1Char('"');
        // A field stored elsewhere: held to the rule of a text key (every one's is alike).
        const Prefs::Key key = t.key.value_or(Prefs::Key::Headline);
        std::optional<Prefs::Value> value;
        if (Prefs::Info(key).kind != Prefs::Kind::Number) {
            value = Prefs::Value(t.text);
        } else if (t.text.trimmed().isEmpty()) {
            // An empty number field still yields a value, one without a number, and goes through
            // the check below.
            value = Prefs::Value(std::nullopt);
        } else if (const std::optional<double> number = Globals::ValTyped(t.text)) {
            value = Prefs::Value(*number);
        } else {
            const Prefs::Range range = Prefs::Info(key).range.value_or(Prefs::Range{});
            return Globals::NotANumber(where, t.text,
                                       range.whole ? std::optional(Globals::WholeRange{range.min, range.max})
                                                   : std::nullopt)
                   + nothing;
        }
        if (const Prefs::Taken taken = Prefs::Check(key, *value); !taken)
            return taken.Said(where, t.text) + nothing;
        // A text without a key keeps its place as an empty entry.
        values.push_back(t.key ? value : std::nullopt);
    }
    if (read)
        *read = std::move(values);
    return {};
}

int SliderValue(Prefs::Key key, double value)
{
    const Prefs::Range range = Prefs::Info(key).range.value_or(Prefs::Range{});
    // NaN would pass through the clamp, and converting it to int is undefined.
    if (!std::isfinite(value))
        return static_cast<int>(range.min);
    // With a range of 0 to 100, 49.5 gives 50 and 130 gives 100.
    return static_cast<int>(std::clamp(std::round(value), range.min, range.max));
}

}
