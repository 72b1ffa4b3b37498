// Must not compile: the host cannot see the plug-in's folder.
#include "output/device_factory.h"

#include "plugin/plugin_state.h"
