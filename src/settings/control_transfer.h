#pragma once
#include <cstdint>

#include "platform/dialog_window.h"

namespace quorvel {

// Fills the four drop-down lists of dialog 101 with their labels, in order.
void fillSettingLists(DialogWindow& dialog);

// Async mode counts only with the host-driven clock, the XA wait only without it.
void enableForAudioOutMethod(DialogWindow& dialog, int32_t audioOutMethod);

} // namespace quorvel
