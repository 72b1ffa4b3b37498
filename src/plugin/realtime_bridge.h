#pragma once
#include "settings/realtime_host.h"

namespace quorvel {

// The realtime settings window's way into the running plug-in: the global
// lock, the apply step, the clocks of the open output and the recorder.
RealtimeHost& realtimeBridge();

} // namespace quorvel
