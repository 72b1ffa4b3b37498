#pragma once
#include <cstdint>

// Calling conventions of the two export families. Hosts on Windows expect the
// PSEmu family as __stdcall and the SPU_ family as __cdecl; Linux hosts use
// the plain C convention for both.
#if defined(_WIN32)
#define QV_EXPORT extern "C"
#define QV_PSE __stdcall
#define QV_ALT __cdecl
#else
#define QV_EXPORT extern "C" __attribute__((visibility("default")))
#define QV_PSE
#define QV_ALT
#endif
