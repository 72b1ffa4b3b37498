#pragma once
#include <string>

namespace quorvel {

// Windows' own words for an error code (FormatMessage), with the code.
std::string systemMessage(unsigned long code);

} // namespace quorvel
