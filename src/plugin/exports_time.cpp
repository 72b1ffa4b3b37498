// Time, rendering and callback exports.
#include "plugin/plugin_api.h"

QV_EXPORT void QV_PSE SPUasync(uint32_t /*cycles*/) {}
QV_EXPORT void QV_PSE SPUupdate(void) {}
QV_EXPORT void QV_PSE SPUrender(short* /*frames*/, int /*byteCount*/) {}
QV_EXPORT void QV_PSE SPUregisterCallback(void (*/*irq*/)(void)) {}
QV_EXPORT void QV_PSE SPUregisterCDDAVolume(void (*/*volume*/)(unsigned short, unsigned short)) {}
