// Every suite runs without the user's display: a dialog the plug-in opened
// there would wait for someone to close it. The gui suite starts private
// displays of its own.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool noDisplay = [] {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    return true;
}();

} // namespace
