/*
 * Converts the text of an edit control to a 32-bit number, or to nothing. Both readings share
 * parse, which returns sign and magnitude separately, and each then narrows the result to its own
 * type.
 */
#include "settings/dialog_numbers.h"

#include <cctype>
#include <limits>

namespace quorvel {

namespace {

// The cast matters: isspace is undefined for a negative char other than EOF.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The magnitude and its sign; empty unless the whole text is one number
// whose magnitude fits limit.
std::optional<std::pair<bool, uint64_t>> parse(const std::string& text, bool allowSign, uint64_t limit) {
    size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    bool negative = false;
    // The index moves past either sign, but only '-' sets negative.
    if (allowSign && at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    const size_t firstDigit = at;
    uint64_t magnitude = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[at] - '0');
        // Checked after each digit, so with limits within 32 bits the 64-bit product cannot
        // overflow, however long the text.
        if (magnitude > limit) return std::nullopt;
    }
    // Rejects empty text, blanks alone and a lone sign.
    if (at == firstDigit) return std::nullopt;
    while (at < text.size() && isBlank(text[at])) ++at;
    if (at != text.size()) return std::nullopt;
    return std::pair{negative, magnitude};
}

} // namespace

std::optional<uint32_t> unsignedFromText(const std::string& text) {
    const auto parsed = parse(text, false, std::numeric_limits<uint32_t>::max());
    if (!parsed) return std::nullopt;
    return static_cast<uint32_t>(parsed->second);
}

std::optional<int32_t> signedFromText(const std::string& text) {
    // One past INT32_MAX, for INT32_MIN's magnitude.
    const auto parsed = parse(text, true, uint64_t{1} << 31);
    if (!parsed) return std::nullopt;
    const auto [negative, magnitude] = *parsed;
    // Negated in 64 bits, because 2147483648 has no positive int32_t form.
    if (negative) return static_cast<int32_t>(-static_cast<int64_t>(magnitude));
    // parse lets 2147483648 through for the negative case; without a minus it is refused here.
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(magnitude);
}

} // namespace quorvel
