// The byte search against its plain loop: the same answer for every start alignment, every
// end (a match just past the end is no match) and bytes on either side of each 16-byte step.
#include "platform/ByteScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace lf {
namespace {

std::string At(std::size_t Length, std::initializer_list<std::size_t> Where, char C)
{
    std::string S(Length, 'a');
    for (std::size_t W : Where)
        S[W] = C;
    return S;
}

TEST(ByteScan, FindByteEqualsThePlainLoop)
{
    struct TCase {
        std::string Text;
        char C;
    };
    const TCase Cases[] = {
        {"", '<'},
        {"<", '<'},
        {"no such byte here", '<'},
        {At(15, {14}, '<'), '<'},
        {At(40, {15, 16, 31, 32}, '<'), '<'},
        {At(80, {63}, '<'), '<'},
        {At(80, {64}, '<'), '<'}, // the first byte that the library's search looks at
        {At(200, {65, 130, 199}, '"'), '"'},
        {At(200, {}, '<'), '<'},
        {At(90, {0, 1, 2}, '\0'), '\0'},
        {At(90, {20, 70}, '\xFF'), '\xFF'},
        {std::string(100, '\xBC') + "<", '<'}, // '<' with its high bit set is not '<'
        {std::string(100, '<'), '\xBC'},
    };
    for (const TCase& Case : Cases) {
        // The text at every offset from a 16-byte boundary, searched from every start to every end.
        for (std::size_t Shift = 0; Shift < 16; ++Shift) {
            // The bytes outside the text are the byte looked for, found by a search that reads too far.
            alignas(16) char Buffer[256 + 32];
            std::fill(std::begin(Buffer), std::end(Buffer), Case.C);
            Case.Text.copy(Buffer + Shift, Case.Text.size());
            const char* const Text = Buffer + Shift;
            const std::size_t N = Case.Text.size();
            for (std::size_t Begin = 0; Begin <= N; Begin += Begin < 20 ? 1 : 7)
                for (std::size_t End = Begin; End <= N; ++End)
                    ASSERT_EQ(FindByte(Text + Begin, Text + End, Case.C),
                        FindBytePlain(Text + Begin, Text + End, Case.C))
                        << "text of " << N << " bytes at offset " << Shift << ", [" << Begin << ", " << End
                        << ")";
        }
    }
}

} // namespace
} // namespace lf
