/*
 * Turns option text into numbers with the C library's parsers, giving nullopt unless the whole
 * text is used up.
 */
#include "quorvel/option_values.h"

#include <cstdlib>
#include <utility>

#include "core/setting_values.h"

namespace quorvel::tool {

// Names are compared exactly, case included, before the text is tried as a decimal number.
std::optional<long> parseReverb(const std::string& text) {
    using namespace reverb_type;
    static const std::pair<const char*, long> kNames[] = {
        {"off", kOff},           {"timidity", kTimidity}, {"freeverb", kFreeverb}, {"vesk", kTapLine}, {"vesks", kTapLine},
        {"hardware", kHardware}, {"orlan", kHardware},    {"orlans", kHardware},   {"echo", kEcho},
    };
    for (const auto& [name, value] : kNames) {
        if (text == name) return value;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // strtol reads empty text as 0 with end on the terminator, so emptiness is tested separately.
    // "3x" leaves end on the x.
    if (text.empty() || *end != '\0') return std::nullopt;
    return value;
}

std::optional<double> parseSeconds(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Written as !(seconds > 0) so that "nan", which strtod accepts, is rejected as well.
    if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 3600) return std::nullopt;
    return seconds;
}

} // namespace quorvel::tool
