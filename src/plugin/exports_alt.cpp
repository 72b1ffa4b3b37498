// The second plug-in convention: thin adapters onto the PSEmu exports.
#include "plugin/plugin_api.h"

QV_EXPORT long QV_ALT SPU_Open(void* /*hostRecord*/) { return 0; }
QV_EXPORT long QV_ALT SPU_Close(void) { return 0; }
QV_EXPORT unsigned long QV_ALT SPU_Read(unsigned long /*address*/) { return 0; }
QV_EXPORT void QV_ALT SPU_Write(unsigned long /*address*/, unsigned long /*value*/) {}
QV_EXPORT long QV_ALT SPU_DmaExec(uint32_t /*address*/, uint32_t /*blockControl*/, uint32_t /*channelControl*/) { return 0; }
QV_EXPORT void QV_ALT SPU_PlayStream(void* /*pcm*/, int /*frequency*/, int /*channels*/) {}
QV_EXPORT long QV_ALT SPU_Configure(void) { return 0; }
QV_EXPORT void QV_ALT SPU_About(void* /*info*/) {}
QV_EXPORT void* QV_ALT SPU_GetCallBack(void) { return nullptr; }
QV_EXPORT void QV_ALT SPU_LoadState(void* /*state*/) {}
QV_EXPORT void QV_ALT SPU_SaveState(void* /*state*/) {}
