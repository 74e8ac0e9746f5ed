// Qt part of the platform layer: what a screen reader sees of a TListView, a table of
// its rows and cells with the column headers' texts, and of a TStatusBar's panels.
#pragma once

namespace lf {

class TListView;

// Makes Qt's accessibility ask this layer for TListView; called once by the view.
void InstallListViewAccessibility();
// The same for TStatusBar: the bar with one named static text per panel.
void InstallStatusBarAccessibility();
// The view's rows changed, some may be gone: withdraws the cells a screen reader was
// given and tells it to read the table again.
void ListViewRowsReset(TListView* View);

} // namespace lf
