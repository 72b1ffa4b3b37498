#pragma once
// Values of the companion's command-line options.
#include <optional>
#include <string>

namespace quorvel::tool {

// A ReverbType from its name (off, timidity, freeverb, vesk, hardware, echo)
// or its number; nullopt for anything else.
std::optional<long> parseReverb(const std::string& text);

// A length in seconds, above 0 and at most an hour; nullopt otherwise.
std::optional<double> parseSeconds(const std::string& text);

} // namespace quorvel::tool
