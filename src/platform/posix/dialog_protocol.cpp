/*
 * Turns a protocol line into a Message and a string into its quoted form. parse walks the line
 * with one index, which unquote moves past each quoted string, and makes the first field the word.
 * number and text then count from the field after that word. quote writes only escapes that
 * unquote reads, so a quoted string comes back byte for byte.
 */
#include "platform/posix/dialog_protocol.h"

#include <charconv>

namespace quorvel::dialog_protocol {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Without the cast, bytes from 0x80 up, as in UTF-8 text, would be negative where char is signed
// and count as control characters.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// A quoted field from just after its opening quote; at ends just after the closing one.
bool unquote(std::string_view line, std::size_t& at, std::string& text) {
    while (at < line.size()) {
        const char c = line[at++];
        if (c == '"') return true;
        if (isControl(c)) return false;
        if (c != '\\') {
            text += c;
            continue;
        }
        if (at >= line.size()) return false;
        switch (line[at++]) {
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'x': {
            // Takes exactly two digits, so \x41b is 'A' followed by a plain 'b'.
            if (at + 2 > line.size()) return false;
            const int high = hexDigit(line[at]), low = hexDigit(line[at + 1]);
            if (high < 0 || low < 0) return false;
            text += static_cast<char>(high * 16 + low);
            at += 2;
            break;
        }
        default: return false;
        }
    }
    return false;
}

} // namespace

std::optional<int> Message::number(std::size_t index) const {
    if (index >= fields.size() || fields[index].quoted) return std::nullopt;
    const std::string& digits = fields[index].text;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops quietly at the first character that is no digit: "12a" yields 12 with end
    // on the 'a', so end must be checked too. A number beyond int sets error.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<std::string> Message::text(std::size_t index) const {
    if (index >= fields.size() || !fields[index].quoted) return std::nullopt;
    return fields[index].text;
}

std::optional<Message> parse(std::string_view line) {
    if (line.size() > kMaxLineLength) return std::nullopt;
    std::vector<Field> all;
    std::size_t at = 0;
    while (at < line.size()) {
        if (!all.empty()) {
            // This also refuses text straight after a closing quote, as in "a"b.
            if (line[at] != ' ') return std::nullopt;
            ++at;
        }
        Field field;
        // The space just skipped may have been the last character, so at is checked again.
        if (at < line.size() && line[at] == '"') {
            ++at;
            field.quoted = true;
            if (!unquote(line, at, field.text)) return std::nullopt;
        } else {
            // Stopping at a quote as well makes ab"c" fail: the next round finds the quote where a
            // space must be.
            const std::size_t end = line.find_first_of(" \"", at);
            field.text = std::string(line.substr(at, end == std::string_view::npos ? end : end - at));
            at += field.text.size();
            // Nothing is left here after a second space or one that ends the line.
            if (field.text.empty()) return std::nullopt;
            for (const char c : field.text)
                if (isControl(c) || c == '\\') return std::nullopt;
        }
        all.push_back(std::move(field));
    }
    if (all.empty() || all.front().quoted) return std::nullopt;
    Message message;
    message.word = std::move(all.front().text);
    message.fields.assign(std::make_move_iterator(all.begin() + 1), std::make_move_iterator(all.end()));
    return message;
}

std::string quote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (isControl(c)) {
                // Byte 0x1b becomes \x1b: the high half gives '1', the low half 11 gives 'b'.
                const auto byte = static_cast<unsigned char>(c);
                ((quoted += "\\x") += kHex[byte >> 4]) += kHex[byte & 15];
            } else {
                quoted += c;
            }
        }
    }
    return quoted += '"';
}

} // namespace quorvel::dialog_protocol
