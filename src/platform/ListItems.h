// What a report-style list view shows and keeps per row: the cells, a picture, and
// the selected and focused states. The rows' owner implements it, so that the view
// holds no copy of the rows and the selection lives with the rows it marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lf {

class TListItems {
public:
    static constexpr std::size_t npos = SIZE_MAX;

    virtual ~TListItems() = default;
    virtual std::size_t Count() const noexcept = 0;
    virtual std::string_view Cell(std::size_t Item, int Column) const noexcept = 0;
    // Index into the view's small images, or -1 for none.
    virtual int ImageIndex(std::size_t Item) const noexcept = 0;

    virtual bool Selected(std::size_t Item) const noexcept = 0;
    virtual void SetSelected(std::size_t Item, bool Value) noexcept = 0;
    virtual std::size_t SelCount() const noexcept = 0;
    // Selects exactly the rows First to Last (either order), or none with npos.
    virtual void SelectOnly(std::size_t First, std::size_t Last) noexcept = 0;

    // The row with the keyboard focus, or npos.
    virtual std::size_t ItemFocused() const noexcept = 0;
    virtual void SetItemFocused(std::size_t Item) noexcept = 0;
};

} // namespace lf
