// What the reading of one part of a text finds for each label, and how the parts' finds
// become the passes' values. A large text is read in parts on several threads, each
// part as if every pass stood between tags at its start; a part where that was wrong is
// read again from the true state up to the first tag where both readings stand between
// tags alike, and the two readings are joined there.
#pragma once

#include "ClassicScan.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lf::detail {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// ---- one pass as a machine fed a token at a time

enum TState : std::uint8_t {
    sSeek, // looking for the next "<"
    sTag, // the tag loop reads this token
    sBase1, // after BASE
    sBase2, // after BASE HREF
    sOne, // after the word of a one-word label
    sAttr, // the attribute loop reads this token
    sAfter, // after attribute word Word
    sValue, // the token after "="
    sQuoted, // inside a value in double quotes
};

// What the value being read is: a BASE HREF, the value of a one-word label, or of an
// attribute word.
enum TContext : std::uint8_t { cBase, cOne, cAttr };

// Each machine on cache lines of its own: a reading writes its machines at nearly every
// token, and a small allocation beside them that other threads read or write would
// keep moving between the cores (the whole import took some 10 % longer so).
struct alignas(64) TMachine {
    TState State = sSeek;
    TContext Context = cBase;
    std::uint8_t Word = 0;
    bool InOwnValue = false; // the quoted value so far is in OwnValue
    std::uint64_t At = 0; // where the value is read: the token after "="
    // The quoted value so far while its tokens follow each other in the text with no
    // blank between them.
    std::uint64_t QuotedBegin = kNone;
    std::uint64_t QuotedEnd = 0;
    std::uint64_t Base = kNone; // where the BASE HREF in force was read; kNone: the one before the part
    std::string OwnValue;
};

// ---- what a part finds for one label: bases and values, both in the order read

// Offsets in 32 bits, as the texts read are shorter than 4 GiB; the base by how many the
// reading had found when the value was read, so that a value takes 12 bytes.
struct TPartValue {
    std::uint32_t Off;
    std::uint32_t Len;
    // The bases its reading had found, the last of them in force (0: the one before the part).
    std::uint32_t Base : 23;
    std::uint32_t Word : 8;
    std::uint32_t InOwnText : 1;
};
constexpr std::uint32_t kBaseMask = (1u << 23) - 1;

// The parts' values in small blocks, taken on all threads from one mapping on huge
// pages: blocks of the threads' heaps take fresh pages one by one and cost more to give
// back than to fill. A block is whole pages, given back as soon as its values are copied,
// so that a page dense with links never holds its values twice; the mapping is handed on
// then.
constexpr std::size_t kBlockShift = 10;
constexpr std::size_t kBlock = std::size_t {1} << kBlockShift;
static_assert(kBlock * sizeof(TPartValue) % kPage == 0, "a block of values is whole pages");
class TValueBlocks {
public:
    // Room for about Values values; blocks past that come from the heap.
    explicit TValueBlocks(std::size_t Values);
    TPartValue* Take();
    // Gives back the pages of a block read no more, when they are the mapping's.
    void Discard(TPartValue* Block) const noexcept;
    // The mapping, once no block of it is in use.
    TPageBlock Release() noexcept { return std::move(FMap); }

private:
    std::size_t FCount;
    TPageBlock FMap;
    std::atomic<std::size_t> FNext {0};
    std::mutex FLock;
    std::vector<std::unique_ptr<TPartValue[]>> FHeap;
};

class TPartValues {
public:
    explicit TPartValues(TValueBlocks* Blocks = nullptr) noexcept
        : FFrom(Blocks)
    {
    }
    void push_back(const TPartValue& V)
    {
        if ((FSize & (kBlock - 1)) == 0 && FSize >> kBlockShift == FBlocks.size())
            FBlocks.push_back(FFrom->Take());
        (*this)[FSize++] = V;
    }
    std::size_t size() const noexcept { return FSize; }
    // Gives back the block of value I, which is read no more, nor any other of its block.
    void DiscardBlockOf(std::size_t I) const noexcept { FFrom->Discard(FBlocks[I >> kBlockShift]); }
    TPartValue& operator[](std::size_t I) noexcept { return FBlocks[I >> kBlockShift][I & (kBlock - 1)]; }
    const TPartValue& operator[](std::size_t I) const noexcept
    {
        return FBlocks[I >> kBlockShift][I & (kBlock - 1)];
    }

private:
    TValueBlocks* FFrom;
    std::vector<TPartValue*> FBlocks;
    std::size_t FSize = 0;
};

// A BASE HREF value, in the text or in its part's BaseText.
struct TPartBase {
    std::uint32_t At;
    std::uint32_t Off;
    std::uint32_t Len;
    bool InText;
};

struct TPartLabel {
    // The values in order: Reread (read again from the true state, after a join), then
    // Values from Replaced on.
    TPartValues Reread;
    TPartValues Values;
    std::size_t Replaced = 0;
    // After a join, Values were read by the first reading: a base of theirs from before
    // the join, one of the first JoinBasesBefore, is the one in force there, JoinBase;
    // the later ones follow the JoinAgainBases of the reading again; and their own text
    // has moved on by OwnTextShift. Applied as they are copied, on the threads.
    bool Joined = false;
    std::uint32_t JoinBasesBefore = 0;
    std::uint32_t JoinAgainBases = 0;
    std::uint32_t JoinBase = 0;
    std::uint32_t OwnTextShift = 0;
    std::vector<TPartBase> Bases;
    std::string BaseText;
    std::string OwnText; // quoted values whose tokens stand apart in the text, joined
};

struct TPart {
    std::uint64_t Begin = 0;
    std::uint64_t End = 0;
    std::vector<TPartLabel> Labels;
    std::vector<TMachine> EndState;
    // The first tags met with every machine between tags, where a reading from another
    // start can join this one, and how many values each label had found before each.
    std::vector<std::uint64_t> Joins;
    std::vector<std::uint32_t> ValuesBeforeJoin; // of join K and label I at K * labels + I
    bool JoinsCut = false;
    std::uint64_t JoinedAt = kNone; // a reading again: where it joined the first one
};

// Joins a reading again, Again, up to where it joined the first reading, First, with
// that reading from there on; the result is left in First.
void Join(TPart& Again, TPart& First);

// Copies what the parts found for Count passes into Passes[0] to Passes[Count - 1],
// each value with its BASE HREF in its pass's list, in memory of its own kept in
// Memory; false, with nothing copied, when a pass has more bases than a value can
// name. Frees the parts' finds as they are copied.
bool CollectParts(std::string_view Text, std::vector<TPart>& Parts, TClassicPass* Passes, std::size_t Count,
    unsigned Threads, TPageBlock& Memory);

} // namespace lf::detail
