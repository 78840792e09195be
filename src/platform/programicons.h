// The program's icons and logo, from its resources.
#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, from its built-in resources. Each icon is drawn
// from its scalable picture at every size but 16 x 16, which has a drawing
// of its own; at 32 x 32, and at every whole multiple of it on screens with
// more than one pixel to a point, it is exactly the 32 x 32 drawing. Repeated calls return the same QIcon
// (equal cacheKey()), so a caller may compare icons to see what is showing.
QIcon AppIcon();      // an empty mail slot: no mail waits
QIcon SummaryIcon();  // a letter coming through the slot: mail waits
QIcon SettingsIcon(); // the slot crossed out: periodic checks are off
QIcon ProgramIcon();  // an envelope with a loudspeaker: the program file

// The About page's logo, 88 x 87, drawn for a screen with the given number
// of pixels to a point.
QPixmap LogoPixmap(qreal devicePixelRatio = 1.0);

// Registers the built-in resources (icons, logo, help). The accessors above
// call it themselves; code that opens ":/help/..." directly calls it first.
void InitProgramResources();
