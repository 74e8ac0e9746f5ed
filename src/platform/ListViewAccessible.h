// Qt part of the platform layer: what a screen reader sees of a TListView, a table of
// its rows and cells with the column headers' texts.
#pragma once

namespace lf {

// Makes Qt's accessibility ask this layer for TListView; called once by the view.
void InstallListViewAccessibility();

} // namespace lf
