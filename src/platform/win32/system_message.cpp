#include "platform/win32/system_message.h"

#include <windows.h>

#include <cstdio>

namespace quorvel {

std::string systemMessage(unsigned long code) {
    char text[256] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    // The system's text ends in a full stop and a line break.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == '.')) --length;
    char number[32];
    std::snprintf(number, sizeof number, "error %lu", code);
    return length ? std::string(text, length) + " (" + number + ")" : std::string(number);
}

} // namespace quorvel
