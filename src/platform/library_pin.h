#pragma once

namespace quorvel::platform {

// Holds the library this code lives in loaded, once, until released. While
// the output is open its threads run our code; a host that unloads the
// plug-in without SPUclose must not pull that code from under them, and on
// Windows the static destructors, which would stop them, run under the
// loader lock, where waiting for a thread to end never returns.
void holdThisLibrary();
void releaseThisLibrary();

} // namespace quorvel::platform
