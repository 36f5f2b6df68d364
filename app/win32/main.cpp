// morvane.exe: the window and its message loop, nothing more (see start.h).
#include <windows.h>

#include "start.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  return morvane::win32::run_window_program(instance);
}
