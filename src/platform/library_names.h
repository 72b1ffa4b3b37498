#pragma once

namespace quorvel {

// The file the SDL device's "SDL.dll" stands for on this system (Debian's
// libsdl1.2debian on Linux). Header-only, so the companion can name it too.
#if defined(_WIN32)
inline constexpr const char* kSdlLibraryFile = "SDL.dll";
#else
inline constexpr const char* kSdlLibraryFile = "libSDL-1.2.so.0";
#endif

} // namespace quorvel
