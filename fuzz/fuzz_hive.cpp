// The registry hive reader on arbitrary bytes: no crash, and reading the same file
// twice says what reading it once says, for every key the file names.
#include "platform/RegistryHive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace lf;

namespace {

void Check(bool Ok, const char* What)
{
    if (!Ok) {
        std::fprintf(stderr, "fuzz_hive: %s\n", What);
        std::abort();
    }
}

// The key names of the input's "[HKEY_LOCAL_MACHINE\...]" lines, below the root.
std::vector<std::string> KeysNamed(std::string_view Text)
{
    std::vector<std::string> Keys {""};
    const std::string_view Root = "HKEY_LOCAL_MACHINE\\";
    for (std::size_t At = 0; (At = Text.find('[', At)) != std::string_view::npos; ++At) {
        std::size_t Begin = At + 1;
        if (Begin < Text.size() && Text[Begin] == '-')
            ++Begin;
        if (Text.substr(Begin, Root.size()) != Root)
            continue;
        const std::size_t End = Text.find(']', Begin);
        if (End == std::string_view::npos)
            break;
        Keys.emplace_back(Text.substr(Begin + Root.size(), End - Begin - Root.size()));
        if (Keys.size() > 64)
            break;
    }
    return Keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
    THive Once;
    Once.Load(Bytes);
    THive Twice;
    Twice.Load(Bytes);
    Twice.Load(Bytes);
    for (const std::string& Key : KeysNamed(Bytes)) {
        const TRegValues* A = Once.FindKey(HKEY_LOCAL_MACHINE, Key);
        const TRegValues* B = Twice.FindKey(HKEY_LOCAL_MACHINE, Key);
        Check((A == nullptr) == (B == nullptr), "a key exists after one load but not after two");
        if (!A)
            continue;
        Check(A->size() == B->size(), "another number of values after two loads");
        for (const auto& [Name, Value] : *A) {
            const auto It = B->find(Name);
            Check(It != B->end(), "a value is missing after two loads");
            Check(It->second.Type == Value.Type && It->second.Data == Value.Data,
                "a value differs after two loads");
        }
    }
    return 0;
}
