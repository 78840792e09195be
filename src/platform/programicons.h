// The program's icons and logo, from its resources.
#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, from its built-in resources, each named (QIcon::name())
// as the icon theme knows it: postlark-slot, postlark-letter, postlark-crossed,
// postlark. At 16, 22, 24 and 32 px, and twice each, an icon is exactly its
// drawing for that size; at other sizes it is drawn from its
// scalable picture, exact at whole multiples of 32. Repeated calls return the
// same QIcon (equal cacheKey()), so a caller may compare icons to see what is
// showing.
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
