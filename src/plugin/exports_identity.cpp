// Identification, SPUtest and the exports that do nothing.
#include "plugin/exports.h"
#include "quorvel_version.h"

// Hosts read the version as one byte each; a larger part would spill into
// the next.
static_assert(QV_VERSION_MAJOR < 256 && QV_VERSION_MINOR < 256 && QV_VERSION_PATCH < 256);

QV_EXPORT const char* QV_PSE PSEgetLibName(void) { return "Quorvel SPU Plugin"; }
QV_EXPORT unsigned long QV_PSE PSEgetLibType(void) { return 4; }
// The project's version: major, minor and patch in bytes 2, 1 and 0.
QV_EXPORT unsigned long QV_PSE PSEgetLibVersion(void) {
    return (QV_VERSION_MAJOR << 16) | (QV_VERSION_MINOR << 8) | QV_VERSION_PATCH;
}

QV_EXPORT long QV_PSE SPUtest(void) { return 0; }

QV_EXPORT unsigned short QV_PSE SPUgetOne(unsigned long /*address*/) { return 0; }
QV_EXPORT void QV_PSE SPUputOne(unsigned long /*address*/, unsigned short /*value*/) {}
QV_EXPORT void QV_PSE SPUsetAddr(int /*voice*/, unsigned short /*address*/) {}
QV_EXPORT void QV_PSE SPUsetPitch(int /*voice*/, unsigned short /*pitch*/) {}
QV_EXPORT void QV_PSE SPUsetVolumeL(int /*voice*/, short /*volume*/) {}
QV_EXPORT void QV_PSE SPUsetVolumeR(int /*voice*/, short /*volume*/) {}
QV_EXPORT void QV_PSE SPUplaySample(unsigned char /*voice*/) {}
QV_EXPORT void QV_PSE SPUstartChannels1(unsigned short /*bits*/) {}
QV_EXPORT void QV_PSE SPUstartChannels2(unsigned short /*bits*/) {}
QV_EXPORT void QV_PSE SPUstopChannels1(unsigned short /*bits*/) {}
QV_EXPORT void QV_PSE SPUstopChannels2(unsigned short /*bits*/) {}
QV_EXPORT void QV_ALT SPUplaySector(unsigned long /*mode*/, unsigned char* /*sector*/) {}
