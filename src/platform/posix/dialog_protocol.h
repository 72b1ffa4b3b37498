#pragma once
// The lines the plug-in and its dialog process, spuQuorvel-config, exchange
// (docs/dialog-protocol.md): one request, one answer line, each a word
// followed by fields, separated by single spaces. A field is a decimal
// integer, a bare word, or a string in double quotes with backslash escapes.
// Both sides compile this file; neither knows the other's code.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel_version.h"

namespace quorvel::dialog_protocol {

// hello's fields: a program that speaks another protocol, or was built with
// another plug-in, says so instead of showing dialogs that may differ.
inline constexpr int kVersion = 1;
#define QV_PROTOCOL_STR2(x) #x
#define QV_PROTOCOL_STR(x) QV_PROTOCOL_STR2(x)
inline constexpr const char* kBuildVersion =
    QV_PROTOCOL_STR(QV_VERSION_MAJOR) "." QV_PROTOCOL_STR(QV_VERSION_MINOR) "." QV_PROTOCOL_STR(QV_VERSION_PATCH);
#undef QV_PROTOCOL_STR
#undef QV_PROTOCOL_STR2
// The program, installed beside the plug-in.
inline constexpr const char* kProgramName = "spuQuorvel-config";

// Longer lines are garbled: nothing either side sends comes near.
inline constexpr std::size_t kMaxLineLength = 64 * 1024;

// The notifications of an event, as words.
inline constexpr const char* kClicked = "clicked";
inline constexpr const char* kChanged = "changed";
inline constexpr const char* kSelectionChanged = "selchange";

struct Field {
    std::string text;
    bool quoted = false;
};

// A parsed line: its first word and the fields after it.
struct Message {
    std::string word;
    std::vector<Field> fields;

    bool is(std::string_view name, std::size_t fieldCount) const {
        return word == name && fields.size() == fieldCount;
    }
    // The field as a 32-bit decimal; empty when it is not one, or quoted.
    std::optional<int> number(std::size_t index) const;
    // The field as a string; empty unless it was quoted.
    std::optional<std::string> text(std::size_t index) const;
};

// A line without its newline; empty when it is not well formed (no word,
// an unterminated string, a bad escape, a control character, two spaces).
std::optional<Message> parse(std::string_view line);

// What a string field looks like on the line, quotes included.
std::string quote(std::string_view text);

// Composes a line: compose("settext", 1, 1000, Quoted{"64"}).
struct Quoted {
    std::string_view text;
};

namespace detail {
inline void append(std::string& line, int value) { line += ' ' + std::to_string(value); }
inline void append(std::string& line, const char* word) { (line += ' ') += word; }
inline void append(std::string& line, Quoted quoted) { (line += ' ') += quote(quoted.text); }
} // namespace detail

template <typename... Fields>
std::string compose(const char* word, const Fields&... fields) {
    std::string line = word;
    (detail::append(line, fields), ...);
    return line;
}

} // namespace quorvel::dialog_protocol
