// Keeps a program alive when a file that it has mapped is shortened by another program
// (a browser saving a page again under the same name): reading a page past the file's new
// end would raise SIGBUS and end the process. A watched mapping reads zeros there instead,
// and says that it did, so that the reader can report the change and drop what it read.
#pragma once

#include <cstddef>

namespace lf::detail {

// Watches the mapping [Begin, Begin + Size). Returns its slot, or -1 when every slot is
// taken (the mapping is then not watched). Installs the SIGBUS handler on first use.
int WatchMapping(void* Begin, std::size_t Size) noexcept;
// Whether a read of the mapping in Slot has met a page the file no longer has.
bool MappingFaulted(int Slot) noexcept;
// Before the mapping goes.
void UnwatchMapping(int Slot) noexcept;

} // namespace lf::detail
