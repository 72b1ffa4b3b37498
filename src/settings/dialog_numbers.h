#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// An edit's text as a number, the way the dialogs read it: blanks around
// the digits allowed, a sign only for the signed reading, nothing else, and
// the value within 32 bits. Empty when the text does not convert.
std::optional<uint32_t> unsignedFromText(const std::string& text);
std::optional<int32_t> signedFromText(const std::string& text);

} // namespace quorvel
