// Pastes into the window that has the keyboard focus, as if the user pressed
// Ctrl+V: through the XTest extension, after releasing the modifiers the user
// may still hold from the shortcut that started us (they would turn Ctrl+V
// into Ctrl+Shift+Alt+V), which are pressed again afterwards.
#pragma once

#include "failure.h"

namespace morvane {

MaybeFailure paste_into_focused_window_x11();

}  // namespace morvane
