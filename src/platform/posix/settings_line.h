#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::platform {

// One line of the settings file as the plug-in reads it: "Name=value" with
// blanks around either side ignored. Blank lines, lines starting with '#' and
// lines without '=' assign nothing. The companion reads the file by the same
// rule, so what it shows is what the plug-in gets.
struct SettingsLine {
    std::string_view name;
    std::string_view valueText;
};
std::optional<SettingsLine> splitSettingsLine(std::string_view line);

// A value is a plain decimal that fits 32 bits; anything else is unreadable
// and the setting keeps its default.
std::optional<int32_t> parseSettingsValue(std::string_view text);

} // namespace quorvel::platform
