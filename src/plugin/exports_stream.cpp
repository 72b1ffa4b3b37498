// CD audio intake exports.
#include "plugin/plugin_api.h"

QV_EXPORT void QV_PSE SPUplayADPCMchannel(void* /*xaBlock*/) {}
QV_EXPORT void QV_PSE SPUplayCDDAchannel(short* /*samples*/, int /*byteCount*/) {}
