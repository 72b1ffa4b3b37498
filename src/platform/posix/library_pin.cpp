// Linux needs no hold: dlclose runs the static destructors, which close an
// output still open, and no loader lock keeps its threads from ending.
#include "platform/library_pin.h"

namespace quorvel::platform {

void holdThisLibrary() {}
void releaseThisLibrary() {}

} // namespace quorvel::platform
