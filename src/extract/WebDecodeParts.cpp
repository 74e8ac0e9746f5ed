// A large document decoded or checked for UTF-8 in parts on several threads, with the result of
// one pass; and a document tokenized without decoding, its parts decoded as they are asked for.
#include "WebDecodeDetail.h"

#include "platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace lf {

namespace detail {
namespace {

// What the parts are decoded as.
enum class TPartDecoding { CopyUTF8, RepairUTF8, Table };

// The number of CR LF pairs in [P, End); sets CR when there is a CR at all.
std::size_t CountCRLF(const TByte* P, const TByte* End, bool& CR)
{
    std::size_t Pairs = 0;
#if defined(__SSE2__)
    // Counted in byte lanes, summed every 255 steps before a lane can overflow: no branch on
    // the lines' ends, and no popcount, which is a library call without the instruction.
    const __m128i Cr = _mm_set1_epi8('\r');
    const __m128i Lf = _mm_set1_epi8('\n');
    const __m128i Zero = _mm_setzero_si128();
    __m128i AnyCr = Zero, Lanes = Zero;
    auto Sum = [&Zero](__m128i V) {
        const __m128i Halves = _mm_sad_epu8(V, Zero);
        return static_cast<std::size_t>(_mm_cvtsi128_si32(Halves))
            + static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(Halves, 8)));
    };
    for (unsigned Steps = 0; End - P >= 17; P += 16) {
        const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 1));
        const __m128i IsCr = _mm_cmpeq_epi8(A, Cr);
        AnyCr = _mm_or_si128(AnyCr, IsCr);
        Lanes = _mm_sub_epi8(Lanes, _mm_and_si128(IsCr, _mm_cmpeq_epi8(B, Lf)));
        if (++Steps == 255) {
            Pairs += Sum(Lanes);
            Lanes = Zero;
            Steps = 0;
        }
    }
    Pairs += Sum(Lanes);
    CR |= _mm_movemask_epi8(AnyCr) != 0;
#endif
    for (; P < End; ++P) {
        if (*P == '\r') {
            CR = true;
            Pairs += P + 1 < End && P[1] == '\n';
        }
    }
    return Pairs;
}

// The bytes that the upper half of a single-byte encoding adds in UTF-8 over [P, End).
std::size_t TableGrowth(const TSingleByteTable& Table, const TByte* P, const TByte* End)
{
    std::size_t Growth = 0;
#if defined(__SSE2__)
    while (End - P >= 16) {
        const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        for (unsigned Mask = static_cast<unsigned>(_mm_movemask_epi8(V)); Mask; Mask &= Mask - 1)
            Growth += Table.Utf8[P[__builtin_ctz(Mask)] - 0x80][0] - 1u;
        P += 16;
    }
#endif
    for (; P < End; ++P)
        if (*P >= 0x80)
            Growth += Table.Utf8[*P - 0x80][0] - 1u;
    return Growth;
}

// The bytes that replacing the ill-formed UTF-8 of [P, End) adds: each maximal subpart
// becomes the three bytes of U+FFFD.
std::size_t RepairGrowth(const TByte* P, const TByte* End)
{
    std::size_t Growth = 0;
    bool CR = false;
    while (P < End) {
        const TByte* Stop = SkipValidUTF8(P, End, CR);
        if (Stop == End)
            break;
        std::size_t Bad = 1;
        SequenceAt(Stop, End, Bad);
        Growth += 3 - Bad; // may take away: a maximal subpart is at most three bytes
        P = Stop + Bad;
    }
    return Growth;
}

// Decodes [P, End) to D, newlines normalised; D needs 16 bytes of slack beyond the output.
char* DecodePart(
    TPartDecoding Decoding, const TSingleByteTable* Table, const TByte* P, const TByte* End, char* D)
{
    if (Decoding == TPartDecoding::Table) {
        while (P < End) {
            P = CopyNormalizing(P, End, D, true);
            for (; P < End && *P >= 0x80; ++P)
                D = PutFromTable(*Table, D, *P);
        }
        return D;
    }
    if (Decoding == TPartDecoding::CopyUTF8) {
        CopyNormalizing(P, End, D, false);
        return D;
    }
    bool CR = false;
    while (P < End) {
        const TByte* Stop = SkipValidUTF8(P, End, CR);
        CopyNormalizing(P, Stop, D, false);
        if (Stop == End)
            break;
        std::size_t Bad = 1;
        SequenceAt(Stop, End, Bad);
        std::memcpy(D, ReplacementChar.data(), ReplacementChar.size());
        D += ReplacementChar.size();
        P = Stop + Bad;
    }
    return D;
}

// Whether the parts may be cut at At: never between a CR and what follows it, nor before a
// byte that may continue a UTF-8 sequence, so that no sequence, maximal subpart or CR LF is
// cut apart and each part decodes on its own as it would within the whole.
bool CutsCleanly(const TByte* At, const TByte* Begin, const TByte* End)
{
    return At == Begin || At == End || (At[-1] != '\r' && (*At & 0xC0) != 0x80);
}

// The size of the parts a large document of Size bytes is cut into for Threads threads: four
// a thread, so that they share the work evenly.
std::size_t DefaultPartSize(std::size_t Size, unsigned Threads)
{
    return std::max<std::size_t>(std::size_t(256) << 10, Size / (std::size_t(Threads) * 4) + 1);
}

// The parts' bounds, Begin first and End last: each cut at PartSize bytes or a little after,
// where CutsCleanly allows.
std::vector<const TByte*> CutInParts(const TByte* Begin, const TByte* End, std::size_t PartSize)
{
    std::vector<const TByte*> Cuts {Begin};
    while (static_cast<std::size_t>(End - Cuts.back()) > PartSize) {
        const TByte* At = Cuts.back() + PartSize;
        while (!CutsCleanly(At, Begin, End))
            ++At;
        if (At == End)
            break;
        Cuts.push_back(At);
    }
    Cuts.push_back(End);
    return Cuts;
}

// Room past the text, for the 16-byte stores and a part's last bytes.
constexpr std::size_t Slack = 64;

// Decodes the part [P, Stop) to D, the place of its Size bytes of text, storing nothing past it.
void WritePart(TPartDecoding Decoding, const TSingleByteTable* Table, const TByte* P, const TByte* Stop,
    char* D, std::size_t Size)
{
    // The last bytes of a part go through a buffer of their own: the 16-byte stores would
    // otherwise run into the next part's place, which another thread may have written.
    const TByte* Tail = Stop - std::min<std::size_t>(static_cast<std::size_t>(Stop - P), Slack);
    while (!CutsCleanly(Tail, P, Stop))
        --Tail;
    char* const End = DecodePart(Decoding, Table, P, Tail, D);
    std::string Last(static_cast<std::size_t>(Stop - Tail) * 3 + Slack, '\0');
    const char* const LastEnd = DecodePart(Decoding, Table, Tail, Stop, Last.data());
    const std::size_t LastSize = static_cast<std::size_t>(LastEnd - Last.data());
    if (static_cast<std::size_t>(End - D) + LastSize != Size)
        throw std::logic_error("DecodeHTML: a part decoded to another size than measured");
    std::memcpy(End, Last.data(), LastSize);
}

// Whether In is well-formed UTF-8; a large one is looked at in parts on Threads threads, cut
// as a decoding in parts cuts it, so that no sequence is cut apart.
bool WellFormedUTF8(std::string_view In, unsigned Threads)
{
    const TByte* const Begin = BytesOf(In);
    const TByte* const End = Begin + In.size();
    const std::size_t Size = DefaultPartSize(In.size(), Threads);
    bool CR = false;
    if (Threads <= 1 || In.size() < 2 * Size)
        return SkipValidUTF8(Begin, End, CR) == End;
    const std::vector<const TByte*> Cuts = CutInParts(Begin, End, Size);
    std::atomic<bool> Bad {false};
    RunParallel(Cuts.size() - 1, Threads, [&](std::size_t K) {
        bool PartCR = false;
        if (!Bad.load(std::memory_order_relaxed)
            && SkipValidUTF8(Cuts[K], Cuts[K + 1], PartCR) != Cuts[K + 1])
            Bad.store(true, std::memory_order_relaxed);
    });
    return !Bad.load();
}

} // namespace

// The parts are checked, measured and then written at their places in one block on all
// threads, so that the block's fresh pages are taken on all cores too.
bool DecodeInParts(std::string_view Encoding, std::string_view In, const TSplitRun& Run, TDecodedText& Result)
{
    const unsigned Threads = Run.Split.Threads;
    const bool Unicode = Encoding.empty() || Encoding == "UTF-8";
    const TSingleByteTable* Table = SingleByteTable(Encoding);
    if (Threads <= 1 || (!Unicode && !Table))
        return false;
    const std::size_t PartSize
        = Run.Split.PartSize ? Run.Split.PartSize : DefaultPartSize(In.size(), Threads);
    if (In.size() < 2 * PartSize)
        return false;
    const std::vector<const TByte*> Cuts = CutInParts(BytesOf(In), BytesOf(In) + In.size(), PartSize);
    const std::size_t N = Cuts.size() - 1;
    const auto Offset = [&Run](const TByte* P) { return static_cast<std::size_t>(P - Run.Origin); };

    struct TPart {
        bool Valid = true; // well-formed UTF-8
        bool CR = false;
        std::size_t Size = 0; // of its text
    };
    std::vector<TPart> Parts(N);
    bool Valid = true, CR = false;
    auto Prepare = [&](std::size_t K) {
        if (Run.Block)
            Run.Block->Populate(Offset(Cuts[K]), Offset(Cuts[K + 1]));
    };
    if (Unicode) {
        RunParallel(N, Threads, [&](std::size_t K) {
            Prepare(K);
            // A local mark: the parts' share cache lines, and the scan sets it at every CR.
            bool PartCR = false;
            TPart& Part = Parts[K];
            Part.Valid = SkipValidUTF8(Cuts[K], Cuts[K + 1], PartCR) == Cuts[K + 1];
            Part.CR = PartCR;
        });
        for (const TPart& Part : Parts) {
            Valid = Valid && Part.Valid;
            CR = CR || Part.CR;
        }
        if (Valid && !CR) {
            Result.Encoding = "UTF-8";
            Result.Text = In; // the common case: no copy
            return true;
        }
        if (!Valid && Encoding.empty())
            Table = SingleByteTable("windows-1252");
    }
    // Table is none only for declared UTF-8 that is not well formed.
    const TPartDecoding Decoding = Unicode && Valid ? TPartDecoding::CopyUTF8
        : Table                                     ? TPartDecoding::Table
                                                    : TPartDecoding::RepairUTF8;
    Result.Encoding = Decoding == TPartDecoding::Table ? Table->Name : "UTF-8";
    bool Changes = false;
    RunParallel(N, Threads, [&](std::size_t K) {
        if (!Unicode)
            Prepare(K);
        TPart& Part = Parts[K];
        const TByte* const P = Cuts[K];
        const TByte* const Stop = Cuts[K + 1];
        bool PartCR = false; // local, as above
        Part.Size = static_cast<std::size_t>(Stop - P) - CountCRLF(P, Stop, PartCR);
        Part.CR = PartCR;
        if (Decoding == TPartDecoding::Table)
            Part.Size += TableGrowth(*Table, P, Stop);
        else if (Decoding == TPartDecoding::RepairUTF8 && !Part.Valid)
            Part.Size += RepairGrowth(P, Stop);
    });
    std::vector<std::size_t> At(N + 1, 0);
    for (std::size_t K = 0; K < N; ++K) {
        At[K + 1] = At[K] + Parts[K].Size;
        Changes = Changes || Parts[K].CR;
    }
    if (Decoding == TPartDecoding::Table && !Changes && At[N] == In.size()) {
        Result.Text = In; // ASCII without a CR reads the same in each of them
        return true;
    }
    Result.Pages = TPageBlock::Claim(At[N] + Slack);
    AdviseHugePages(Result.Pages.Data(), Result.Pages.Size());
    char* const Out = Result.Pages.Data();
    RunParallel(N, Threads, [&](std::size_t K) {
        const bool Copy = Decoding == TPartDecoding::RepairUTF8 && Parts[K].Valid;
        WritePart(Copy ? TPartDecoding::CopyUTF8 : Decoding, Table, Cuts[K], Cuts[K + 1], Out + At[K],
            Parts[K].Size);
        if (Run.Block)
            Run.Block->DiscardRange(Offset(Cuts[K]), Offset(Cuts[K + 1]));
    });
    Result.Text = std::string_view(Out, At[N]);
    return true;
}

} // namespace detail

bool ReadableAsBytes(
    std::string_view In, std::string_view TransportLabel, TByteDocument& Document, unsigned Threads)
{
    std::string_view Encoding = detail::SniffEncoding(In, TransportLabel);
    bool Repair = false;
    if (Encoding.empty() || Encoding == "UTF-8") {
        if (detail::WellFormedUTF8(In, Threads))
            Encoding = "UTF-8";
        else if (Encoding.empty())
            Encoding = "windows-1252";
        else
            Repair = true; // declared so: its bad sequences become U+FFFD
    } else if (!detail::SingleByteTable(Encoding)) {
        return false;
    }
    Document.Bytes = In;
    Document.Encoding = Encoding;
    Document.FTable = detail::SingleByteTable(Encoding);
    Document.FRepair = Repair;
    Document.HighBytesNeedDecoding = Document.FTable || Repair;
    Document.DecodesOneToOne = !Repair;
    return true;
}

void TByteDocument::AppendText(std::string_view Part, std::string& Out) const
{
    using detail::TPartDecoding;
    const TPartDecoding Decoding = FTable ? TPartDecoding::Table
        : FRepair                         ? TPartDecoding::RepairUTF8
                                          : TPartDecoding::CopyUTF8;
    const std::size_t Old = Out.size();
    // The stores of 16 bytes need their slack; a byte of the upper half takes at most three,
    // as does a bad byte of UTF-8.
    Out.resize(Old + Part.size() * (Decoding == TPartDecoding::CopyUTF8 ? 1 : 3) + 16);
    const detail::TByte* const P = detail::BytesOf(Part);
    char* const End = detail::DecodePart(Decoding, FTable, P, P + Part.size(), Out.data() + Old);
    Out.resize(static_cast<std::size_t>(End - Out.data()));
}

} // namespace lf
