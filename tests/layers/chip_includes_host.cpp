// Must not compile: the chip cannot see the host's folders.
#include "voice/mixer.h"

#include "output/device_factory.h"
