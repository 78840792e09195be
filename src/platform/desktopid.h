// DesktopFileId: the name by which the desktop knows the program.
#pragma once

// The id of the program's desktop entry (example.postlark.Postlark.desktop).
// Desktops match a window (its Wayland app_id, its X11 class), a tray item
// (its Id) and a notice (its "desktop-entry" hint) to the entry by it, for
// the entry's name, icon and the user's per-program settings.
inline constexpr char DesktopFileId[] = "example.postlark.Postlark";
