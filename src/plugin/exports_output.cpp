// Open and close of the sound output.
#include "plugin/plugin_api.h"

#if defined(_WIN32)
QV_EXPORT long QV_PSE SPUopen(void* /*window*/) { return 0; }
#else
QV_EXPORT long QV_PSE SPUopen(void) { return 0; }
#endif
QV_EXPORT long QV_PSE SPUclose(void) { return 0; }
