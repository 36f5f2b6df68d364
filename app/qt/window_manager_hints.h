// What the window asks of an X11 window manager beyond Qt's window flags.
#pragma once

#include <QWidget>

namespace morvane {

// The window has one size: no maximise button and no resizing. Qt's own
// Motif hints leave out maximise but still offer resizing, and window
// managers that tie maximise to resizing (openbox) then show the button;
// these hints offer neither. Nothing happens on other platforms.
void ask_for_one_size(QWidget& window);

}  // namespace morvane
