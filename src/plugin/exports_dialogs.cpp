// Configure and About exports.
#include "plugin/plugin_api.h"

QV_EXPORT long QV_PSE SPUconfigure(void) { return 0; }
QV_EXPORT void QV_PSE SPUabout(void) {}
