#pragma once
// Whether the windows can really open: a display that is named but cannot be
// reached (DISPLAY=:99 with no X server there) makes Qt abort the process, so
// the program asks the display itself before it builds its QApplication.

// True when the windows' display can be used: the X server named by DISPLAY
// accepts a connection, or a Wayland display or another Qt platform than
// X11 is chosen (Qt then reports its own failures). False when no display is
// named at all.
bool DisplayUsable();
