#pragma once
#include "output/output_control.h"

namespace quorvel {

// The open and close sequences of the plug-in; the realtime settings window
// restarts the clock through its startClock and stopClock.
OutputControl& outputControl();

} // namespace quorvel
