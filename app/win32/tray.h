// The resident in the notification area (morvane.exe --tray): a global
// hotkey per conversion that converts the selection of the program the user
// works in, or the clipboard when nothing is selected, without the window.
#pragma once

#include <windows.h>

namespace morvane::win32 {

// Whether the command line asks for the resident.
bool wants_tray(const wchar_t* command_line);

// The exit status: 0 after Quit, or at once when a resident already runs;
// -1 (255) when its icon or hidden window cannot be made.
int run_tray_program(HINSTANCE instance);

}  // namespace morvane::win32
