// CentreOnScreen: puts a window in the middle of its screen.
#pragma once

class QWidget;

// Moves a top-level window so that its frame is centred on its screen's
// available area (the primary screen before it has one).
void CentreOnScreen(QWidget* window);
