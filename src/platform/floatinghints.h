// FloatLikeADialog: a resizable window that a tiling desktop still floats.
#pragma once

class QWidget;

// Makes a resizable window float on tiling desktops (sway, i3) as the
// program's fixed-size windows do: such desktops float a window whose size
// hints say it cannot be resized (minimum equal to maximum) when it first
// maps, and tile every other one over the screen. So each time the window is
// shown, its size is held fixed until the desktop has shown it, then its own
// limits come back and the user can resize it as before.
void FloatLikeADialog(QWidget* window);
