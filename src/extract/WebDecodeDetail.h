// What the decoding files share: the byte loops of decoding in one pass and in parts, the
// single-byte tables, and the steps that one file hands to another.
#pragma once

#include "WebDecode.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lf::detail {

using TByte = unsigned char;

inline const TByte* BytesOf(std::string_view S)
{
    return reinterpret_cast<const TByte*>(S.data());
}

constexpr std::string_view ReplacementChar = "\xEF\xBF\xBD";

// A single-byte encoding whose lower half is ASCII: the UTF-8 of each byte of its upper half.
struct TSingleByteTable {
    const char* Name;
    unsigned char Utf8[128][4]; // length, then the bytes
};

// The table of windows-1252 or ISO-8859-16, which a document can be read without decoding
// in; null for any other encoding.
const TSingleByteTable* SingleByteTable(std::string_view Encoding);
// The table of any single-byte encoding (Encoding Standard, 9 Legacy single-byte encodings);
// null for the others.
const TSingleByteTable* DecoderTable(std::string_view Encoding);

// Writes the UTF-8 of B, a byte of the upper half, at D (three bytes stored, up to three used).
inline char* PutFromTable(const TSingleByteTable& Table, char* D, TByte B)
{
    const unsigned char* Cell = Table.Utf8[B - 0x80];
    std::memcpy(D, Cell + 1, 3);
    return D + Cell[0];
}

// The length of the well-formed sequence at P, whose first byte is not ASCII, or 0 when
// there is none; then Bad is the length of its maximal subpart, the bytes that together
// become one U+FFFD (Encoding Standard, 8.1.1 UTF-8 decoder).
inline std::size_t SequenceAt(const TByte* P, const TByte* End, std::size_t& Bad)
{
    const TByte Lead = *P;
    std::size_t Need = 0;
    TByte Lo = 0x80, Hi = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Need = 1;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Need = 2;
        if (Lead == 0xE0)
            Lo = 0xA0;
        else if (Lead == 0xED)
            Hi = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Need = 3;
        if (Lead == 0xF0)
            Lo = 0x90;
        else if (Lead == 0xF4)
            Hi = 0x8F;
    } else {
        Bad = 1;
        return 0;
    }
    for (std::size_t I = 1; I <= Need; ++I) {
        if (P + I >= End || P[I] < Lo || P[I] > Hi) {
            Bad = I;
            return 0;
        }
        Lo = 0x80;
        Hi = 0xBF;
    }
    return Need + 1;
}

// The first byte at or after P where the UTF-8 is not well formed, or End; sets CR at a CR.
const TByte* SkipValidUTF8(const TByte* P, const TByte* End, bool& CR);

// Copies bytes from P to D, turning CR LF and a lone CR into LF, up to End or, when
// StopAtHigh, up to the first byte that is not ASCII; returns where it stopped. D needs
// 16 bytes of slack beyond what it is given.
const TByte* CopyNormalizing(const TByte* P, const TByte* End, char*& D, bool StopAtHigh);

// The encoding by the byte-order mark, the transport's label and the prescan, empty when none
// is named; In loses its BOM.
std::string_view SniffEncoding(std::string_view& In, std::string_view TransportLabel);

// Decodes In as gb18030, GBK, Big5, EUC-JP, ISO-2022-JP, Shift_JIS or EUC-KR, newlines as they
// stand.
void DecodeMultiByte(std::string_view Encoding, std::string_view In, std::string& Out);

// How a decoding in parts runs: the threads, the size of a part, and the file block, if any, of
// the bytes at Origin, whose parts are read in by the threads that read them and given back.
struct TSplitRun {
    TDecodeSplit Split;
    const TFileBlock* Block = nullptr;
    const TByte* Origin = nullptr;
};

// Decodes a large document (In without its BOM) in parts on several threads when its encoding
// allows: UTF-8 or none named, windows-1252, ISO-8859-16. False, with Result untouched, when
// it does not or the document is not worth cutting.
bool DecodeInParts(
    std::string_view Encoding, std::string_view In, const TSplitRun& Run, TDecodedText& Result);

} // namespace lf::detail
