// URL Standard, 3.5 host parsing and 3.6 host serializing: a URL's host text (still
// percent-encoded) to its serialization, through ICU's UTS #46 for domains that are not
// ASCII.
#pragma once

#include "extract/WebURLBuffer.h"

#include <string>
#include <string_view>

namespace lf::detail {

// The host parser: the serialized host appended to Out; false on failure. IsOpaque for a
// URL that is not special. Scratch is room for the decoded domain.
bool ParseHost(std::string_view Input, bool IsOpaque, TURLBuffer& Out, std::string& Scratch);

} // namespace lf::detail
