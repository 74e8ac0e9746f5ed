// Where the scanner's tokens end in a text: at its first NUL byte, or where the buffer
// fill begins that fails with "Line too long". Found before the text is read, by
// following the scanner's fills, so that a reading in parts ends where the scanner
// would.
#pragma once

#include <cstdint>
#include <string_view>

namespace lf::detail {

// How the text's lines are laid out, for the line-too-long rule.
enum class TTextForm {
    // The text as the scanner reads it, such as TStringList::Text gives it.
    Scanner,
    // A file's bytes as TStringList::LoadFromFile takes them: the text ends at the first
    // NUL byte, and its lines, broken at CR, LF or CR LF, each end in CR LF for the
    // scanner. The tokens are the same, as CR and LF are both blanks.
    File,
};

struct TTextEnd {
    std::uint64_t Limit = 0; // the tokens end here
    std::int32_t TooLongLine = 0; // the line too long that ends them there; 0: none
};

// Looks through Text on up to Threads threads.
TTextEnd FindTextEnd(std::string_view Text, TTextForm Form, unsigned Threads);

} // namespace lf::detail
