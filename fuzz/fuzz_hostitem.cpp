// The request item on arbitrary bytes, as the download manager reads it: an item it
// accepts is built again from its parts byte for byte, and an item built from parts
// that hold no double quote in the URL is read back into those parts.
#include "hostcontract/HostContract.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using namespace lf;

namespace {

void Check(bool Ok, const char* What)
{
    if (!Ok) {
        std::fprintf(stderr, "fuzz_hostitem: %s\n", What);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
    if (const std::optional<THostRequest> R = ParseHostItem(Bytes)) {
        Check(R->URL.find('"') == std::string::npos, "a URL read with a double quote in it");
        const std::string Again = HostItemName(R->URL, R->LocalName);
        // An empty local name in quotes reads as none.
        Check(Again == Bytes || (R->LocalName.empty() && Again + ",\"\"" == Bytes),
            "an accepted item is not built again from its parts");
    }
    // The bytes split in two, as a URL and a local name.
    const std::size_t Cut = Size ? Data[0] % (Size + 1) : 0;
    const std::string URL(Bytes.substr(0, Cut));
    const std::string Local(Bytes.substr(Cut));
    const std::string Item = HostItemName(URL, Local);
    const std::optional<THostRequest> Back = ParseHostItem(Item);
    Check(Back.has_value(), "a built item is not read");
    Check(Back->LocalName == Local, "the local name does not come back");
    std::string Encoded;
    for (char C : URL)
        C == '"' ? Encoded += "%22" : Encoded += C;
    Check(Back->URL == Encoded, "the URL does not come back with its quotes as %22");
    // A reply's text ends at its first NUL.
    const THostReply Reply = HostReplyOf(std::string(Bytes));
    const std::string Text(Bytes.substr(0, Bytes.find('\0')));
    Check((Reply.Kind == THostReplyKind::hrAccepted) == Text.empty(), "an empty reply is not acceptance");
    Check(Reply.Kind != THostReplyKind::hrError || Reply.Text == Text,
        "the error text is not the reply's text");
    return 0;
}
