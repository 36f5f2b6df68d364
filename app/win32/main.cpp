// morvane.exe: the window and its message loop (see start.h), or with --tray
// the resident in the notification area (see tray.h).
#include <windows.h>

#include "start.h"
#include "tray.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  if (morvane::win32::wants_tray(GetCommandLineW())) {
    return morvane::win32::run_tray_program(instance);
  }
  return morvane::win32::run_window_program(instance);
}
