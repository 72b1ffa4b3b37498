// Save-state export.
#include "plugin/plugin_api.h"

QV_EXPORT long QV_PSE SPUfreeze(uint32_t /*mode*/, void* record) { return record ? 1 : 0; }
