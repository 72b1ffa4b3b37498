/*
 * Splits a settings line into name and value text, and reads such text as a number. The views
 * returned point into the caller's line, so they last only as long as its characters do.
 */
#include "platform/posix/settings_line.h"

#include <charconv>

namespace quorvel::platform {
namespace {

std::string_view trim(std::string_view text) {
    // The '\r' lets lines ending in CR LF read like the others.
    constexpr std::string_view blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<SettingsLine> splitSettingsLine(std::string_view line) {
    const std::string_view content = trim(line);
    if (content.empty() || content.front() == '#') return std::nullopt;
    // The first '=' splits: "A=1=2" has the value text "1=2", which parseSettingsValue refuses.
    const auto equals = content.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return SettingsLine{trim(content.substr(0, equals)), trim(content.substr(equals + 1))};
}

std::optional<int32_t> parseSettingsValue(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace quorvel::platform
