// The Encoding Standard's multi-byte decoders (gb18030 and GBK, Big5, EUC-JP, ISO-2022-JP,
// Shift_JIS, EUC-KR), from its indexes. Each follows the standard's handler byte by byte; where
// the handler restores bytes to the stream, those are always the last bytes read, so the loop
// steps back over them and reads them again.
#include "WebDecodeDetail.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace lf::detail {

namespace {

struct TRange {
    std::uint32_t Pointer;
    std::uint32_t CodePoint;
};
#include "EncodingIndexes.inc"

constexpr std::uint32_t NoCodePoint = 0; // no index maps a pointer to U+0000

// "Index code point": the code point for Pointer in Index, or NoCodePoint.
template <std::size_t N> std::uint32_t IndexCodePoint(const std::uint16_t (&Index)[N], std::uint32_t Pointer)
{
    return Pointer < N ? Index[Pointer] : NoCodePoint;
}

// "Index code point" in index Big5, whose array holds the lower 16 bits of a plane-2 code point.
std::uint32_t Big5CodePoint(std::uint32_t Pointer)
{
    const std::uint32_t Low = IndexCodePoint(Big5Index, Pointer);
    if (Low == NoCodePoint)
        return NoCodePoint;
    const bool Plane2 = (Big5Plane2[Pointer / 32] >> (Pointer % 32)) & 1u;
    return Plane2 ? 0x20000 | Low : Low;
}

// Encoding Standard, 5 Indexes: "index gb18030 ranges code point".
std::uint32_t Gb18030RangesCodePoint(std::uint32_t Pointer)
{
    if ((Pointer > 39419 && Pointer < 189000) || Pointer > 1237575)
        return NoCodePoint;
    if (Pointer == 7457)
        return 0xE7C7;
    const TRange* Last = std::upper_bound(std::begin(Gb18030Ranges), std::end(Gb18030Ranges), Pointer,
                             [](std::uint32_t P, const TRange& R) { return P < R.Pointer; })
        - 1;
    return Last->CodePoint + Pointer - Last->Pointer;
}

// Code points written to Out as UTF-8, through a buffer.
class TOutput {
public:
    TOutput(std::string& Out, std::size_t InSize)
        : FOut(Out)
    {
        FOut.clear();
        FOut.reserve(InSize + InSize / 2 + 16);
    }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;
    ~TOutput() { Flush(); }

    void Put(std::uint32_t C)
    {
        if (FEnd > FBuffer + sizeof FBuffer - 8)
            Flush();
        FEnd = PutUTF8(FEnd, C);
    }
    void Error() { Put(0xFFFD); }

private:
    void Flush()
    {
        FOut.append(FBuffer, static_cast<std::size_t>(FEnd - FBuffer));
        FEnd = FBuffer;
    }

    std::string& FOut;
    char FBuffer[4096];
    char* FEnd = FBuffer;
};

bool InRange(TByte B, TByte Lo, TByte Hi)
{
    return B >= Lo && B <= Hi;
}

// What a leading byte and B decode to when the pointer they make has the code point C: C, or,
// when there is none, U+FFFD with an ASCII B read again on its own (the byte after B is at I).
void PutPair(std::uint32_t C, TByte B, std::size_t& I, TOutput& Out)
{
    if (C != NoCodePoint) {
        Out.Put(C);
        return;
    }
    if (B < 0x80)
        --I;
    Out.Error();
}

// Encoding Standard, 10.2.1 gb18030 decoder (GBK's is the same).
void DecodeGb18030(const TByte* P, std::size_t N, TOutput& Out)
{
    TByte First = 0, Second = 0, Third = 0;
    for (std::size_t I = 0;;) {
        if (I == N) {
            if (First != 0 || Second != 0 || Third != 0)
                Out.Error();
            return;
        }
        const TByte B = P[I++];
        if (Third != 0) {
            if (!InRange(B, 0x30, 0x39)) {
                I -= 3; // Second, Third and B are read again
                Out.Error();
            } else {
                const std::uint32_t C = Gb18030RangesCodePoint((First - 0x81u) * (10 * 126 * 10)
                    + (Second - 0x30u) * (10 * 126) + (Third - 0x81u) * 10 + B - 0x30u);
                C == NoCodePoint ? Out.Error() : Out.Put(C);
            }
            First = Second = Third = 0;
        } else if (Second != 0) {
            if (InRange(B, 0x81, 0xFE)) {
                Third = B;
                continue;
            }
            I -= 2; // Second and B are read again
            First = Second = 0;
            Out.Error();
        } else if (First != 0) {
            if (InRange(B, 0x30, 0x39)) {
                Second = B;
                continue;
            }
            const TByte Leading = First;
            First = 0;
            std::uint32_t C = NoCodePoint;
            if (InRange(B, 0x40, 0x7E) || InRange(B, 0x80, 0xFE))
                C = IndexCodePoint(Gb18030Index, (Leading - 0x81u) * 190 + (B - (B < 0x7F ? 0x40u : 0x41u)));
            PutPair(C, B, I, Out);
        } else if (B < 0x80) {
            Out.Put(B);
        } else if (B == 0x80) {
            Out.Put(0x20AC);
        } else if (B != 0xFF) {
            First = B;
        } else {
            Out.Error();
        }
    }
}

// The loop that Big5, Shift_JIS and EUC-KR share: a byte on its own, or a leading byte and the
// byte after it. Single(B) decodes a byte on its own, or says that it leads a pair (true);
// Pair(Leading, B) decodes a pair, or says that it has no code point (false): then an ASCII B
// is read again on its own.
template <typename TSingle, typename TPair>
void DecodePairs(const TByte* P, std::size_t N, TSingle Single, TPair Pair, TOutput& Out)
{
    TByte Lead = 0;
    for (std::size_t I = 0; I < N;) {
        const TByte B = P[I++];
        if (Lead == 0) {
            if (Single(B))
                Lead = B;
            continue;
        }
        const TByte Leading = Lead;
        Lead = 0;
        if (!Pair(Leading, B)) {
            if (B < 0x80)
                --I;
            Out.Error();
        }
    }
    if (Lead != 0)
        Out.Error(); // cut short by the end
}

// Puts C unless it is NoCodePoint; whether it was put.
bool PutFound(std::uint32_t C, TOutput& Out)
{
    if (C == NoCodePoint)
        return false;
    Out.Put(C);
    return true;
}

// A byte on its own in Big5 and EUC-KR: ASCII, or 0x81 to 0xFE leading a pair.
bool AsciiOrLeading(TByte B, TOutput& Out)
{
    if (InRange(B, 0x81, 0xFE))
        return true;
    B < 0x80 ? Out.Put(B) : Out.Error();
    return false;
}

// Encoding Standard, 11.1.1 Big5 decoder.
void DecodeBig5(const TByte* P, std::size_t N, TOutput& Out)
{
    const auto Single = [&Out](TByte B) { return AsciiOrLeading(B, Out); };
    const auto Pair = [&Out](TByte Leading, TByte B) {
        if (!InRange(B, 0x40, 0x7E) && !InRange(B, 0xA1, 0xFE))
            return false;
        const std::uint32_t Pointer = (Leading - 0x81u) * 157 + (B - (B < 0x7F ? 0x40u : 0x62u));
        // The four pointers that stand for two code points each.
        if (Pointer == 1133 || Pointer == 1135 || Pointer == 1164 || Pointer == 1166) {
            Out.Put(Pointer < 1164 ? 0x00CA : 0x00EA);
            Out.Put(Pointer == 1133 || Pointer == 1164 ? 0x0304 : 0x030C);
            return true;
        }
        return PutFound(Big5CodePoint(Pointer), Out);
    };
    DecodePairs(P, N, Single, Pair, Out);
}

// Encoding Standard, 12.1.1 EUC-JP decoder.
void DecodeEucJp(const TByte* P, std::size_t N, TOutput& Out)
{
    TByte Lead = 0;
    bool Jis0212 = false;
    for (std::size_t I = 0;;) {
        if (I == N) {
            if (Lead != 0)
                Out.Error();
            return;
        }
        const TByte B = P[I++];
        if (Lead == 0x8E && InRange(B, 0xA1, 0xDF)) {
            Lead = 0;
            Out.Put(0xFF61 - 0xA1 + B);
        } else if (Lead == 0x8F && InRange(B, 0xA1, 0xFE)) {
            Jis0212 = true;
            Lead = B;
        } else if (Lead != 0) {
            const TByte Leading = Lead;
            Lead = 0;
            std::uint32_t C = NoCodePoint;
            if (InRange(Leading, 0xA1, 0xFE) && InRange(B, 0xA1, 0xFE)) {
                const std::uint32_t Pointer = (Leading - 0xA1u) * 94 + B - 0xA1u;
                C = Jis0212 ? IndexCodePoint(Jis0212Index, Pointer) : IndexCodePoint(Jis0208Index, Pointer);
            }
            Jis0212 = false;
            PutPair(C, B, I, Out);
        } else if (B < 0x80) {
            Out.Put(B);
        } else if (B == 0x8E || B == 0x8F || InRange(B, 0xA1, 0xFE)) {
            Lead = B;
        } else {
            Out.Error();
        }
    }
}

// Encoding Standard, 12.2.1 ISO-2022-JP decoder.
void DecodeIso2022Jp(const TByte* P, std::size_t N, TOutput& Out)
{
    enum class TState { ASCII, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
    TState State = TState::ASCII, OutputState = TState::ASCII;
    TByte Lead = 0;
    bool Output = false;
    for (std::size_t I = 0;;) {
        const bool AtEnd = I == N;
        const TByte B = AtEnd ? 0 : P[I++];
        switch (State) {
        case TState::ASCII:
        case TState::Roman:
        case TState::Katakana:
        case TState::LeadByte:
            if (AtEnd)
                return;
            if (B == 0x1B) {
                State = TState::EscapeStart;
                break;
            }
            Output = false;
            if (State == TState::Katakana) {
                InRange(B, 0x21, 0x5F) ? Out.Put(0xFF61 - 0x21 + B) : Out.Error();
            } else if (State == TState::LeadByte) {
                if (InRange(B, 0x21, 0x7E)) {
                    Lead = B;
                    State = TState::TrailByte;
                } else {
                    Out.Error();
                }
            } else if (B > 0x7F || B == 0x0E || B == 0x0F) {
                Out.Error();
            } else if (State == TState::Roman && (B == 0x5C || B == 0x7E)) {
                Out.Put(B == 0x5C ? 0x00A5 : 0x203E);
            } else {
                Out.Put(B);
            }
            break;
        case TState::TrailByte:
            if (!AtEnd && B == 0x1B) {
                State = TState::EscapeStart;
                Out.Error();
                break;
            }
            State = TState::LeadByte;
            if (!AtEnd && InRange(B, 0x21, 0x7E)) {
                const std::uint32_t C = IndexCodePoint(Jis0208Index, (Lead - 0x21u) * 94 + B - 0x21u);
                if (C != NoCodePoint) {
                    Out.Put(C);
                    break;
                }
            }
            Out.Error();
            break;
        case TState::EscapeStart:
            if (!AtEnd && (B == 0x24 || B == 0x28)) {
                Lead = B;
                State = TState::Escape;
                break;
            }
            if (!AtEnd)
                --I;
            Output = false;
            State = OutputState;
            Out.Error();
            break;
        case TState::Escape: {
            const TByte Leading = Lead;
            Lead = 0;
            TState Next = TState::Escape; // none
            if (!AtEnd && Leading == 0x28)
                Next = B == 0x42 ? TState::ASCII
                    : B == 0x4A  ? TState::Roman
                    : B == 0x49  ? TState::Katakana
                                 : Next;
            else if (!AtEnd && Leading == 0x24 && (B == 0x40 || B == 0x42))
                Next = TState::LeadByte;
            if (Next != TState::Escape) {
                State = OutputState = Next;
                // Two escapes in a row, with nothing between them, are an error.
                if (Output)
                    Out.Error();
                Output = true;
                break;
            }
            I -= AtEnd ? 1 : 2; // the byte that followed ESC, and B, are read again
            Output = false;
            State = OutputState;
            Out.Error();
            break;
        }
        }
    }
}

// Encoding Standard, 12.3.1 Shift_JIS decoder.
void DecodeShiftJis(const TByte* P, std::size_t N, TOutput& Out)
{
    const auto Single = [&Out](TByte B) {
        if (InRange(B, 0x81, 0x9F) || InRange(B, 0xE0, 0xFC))
            return true;
        if (B <= 0x80)
            Out.Put(B);
        else if (InRange(B, 0xA1, 0xDF))
            Out.Put(0xFF61 - 0xA1 + B);
        else
            Out.Error();
        return false;
    };
    const auto Pair = [&Out](TByte Leading, TByte B) {
        if (!InRange(B, 0x40, 0x7E) && !InRange(B, 0x80, 0xFC))
            return false;
        const std::uint32_t Pointer
            = (Leading - (Leading < 0xA0 ? 0x81u : 0xC1u)) * 188 + B - (B < 0x7F ? 0x40u : 0x41u);
        // Windows' end-user-defined characters, in the Private Use Area.
        if (Pointer >= 8836 && Pointer <= 10715)
            return PutFound(0xE000 - 8836 + Pointer, Out);
        return PutFound(IndexCodePoint(Jis0208Index, Pointer), Out);
    };
    DecodePairs(P, N, Single, Pair, Out);
}

// Encoding Standard, 13.1.1 EUC-KR decoder.
void DecodeEucKr(const TByte* P, std::size_t N, TOutput& Out)
{
    const auto Single = [&Out](TByte B) { return AsciiOrLeading(B, Out); };
    const auto Pair = [&Out](TByte Leading, TByte B) {
        return InRange(B, 0x41, 0xFE)
            && PutFound(IndexCodePoint(EucKrIndex, (Leading - 0x81u) * 190 + (B - 0x41u)), Out);
    };
    DecodePairs(P, N, Single, Pair, Out);
}

} // namespace

void DecodeMultiByte(std::string_view Encoding, std::string_view In, std::string& Out)
{
    using TDecoder = void (*)(const TByte*, std::size_t, TOutput&);
    static const std::pair<std::string_view, TDecoder> Decoders[] = {
        {"gb18030", DecodeGb18030},
        {"GBK", DecodeGb18030},
        {"Big5", DecodeBig5},
        {"EUC-JP", DecodeEucJp},
        {"ISO-2022-JP", DecodeIso2022Jp},
        {"Shift_JIS", DecodeShiftJis},
        {"EUC-KR", DecodeEucKr},
    };
    for (const auto& [Name, Decoder] : Decoders) {
        if (Name == Encoding) {
            TOutput Output(Out, In.size());
            Decoder(BytesOf(In), In.size(), Output);
            return;
        }
    }
    throw std::logic_error("DecodeMultiByte: not a multi-byte encoding");
}

} // namespace lf::detail
