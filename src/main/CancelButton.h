// The status bar's Cancel button of a long command that leaves the window usable: at the
// right end of the first panel, kept there as the bar changes its size.
#pragma once

class QToolButton;

namespace lf {

class TStatusBar;

// A hidden button named Name on Bar, without focus, its tool tip ToolTip.
QToolButton* MakeCancelButton(TStatusBar* Bar, const char* Name, const char* ToolTip);
// Puts it at the right end of the first panel.
void PlaceCancelButton(TStatusBar* Bar, QToolButton* Button);

} // namespace lf
