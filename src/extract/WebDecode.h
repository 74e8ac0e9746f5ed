// Bytes of an HTML document to UTF-8 text, the way a browser decodes a page: byte-order
// mark, transport charset, the document's own declaration in its first 1024 bytes, then
// UTF-8 when the bytes are valid UTF-8 and windows-1252 otherwise; CR LF and CR become LF.
#pragma once

#include "platform/FileBlock.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace lf {

namespace detail {
struct TSingleByteTable;
}

struct TDecodedText {
    std::string_view Text; // UTF-8, BOM removed, CR LF and lone CR turned into LF; points into
                           // the input bytes when nothing had to change, else into Storage
                           // or Pages
    std::string Storage;
    TPageBlock Pages; // a large text decoded on several threads

    std::string Encoding; // the canonical name of what was used: "UTF-8", "windows-1252", ...

    // Copies and moves keep Text on the copy's own Storage (a short Storage lives inside the
    // object, so a member-wise copy would leave Text pointing into the original).
    TDecodedText() = default;
    TDecodedText(const TDecodedText& Other);
    TDecodedText(TDecodedText&& Other) noexcept;
    TDecodedText& operator=(const TDecodedText& Other);
    TDecodedText& operator=(TDecodedText&& Other) noexcept;
    ~TDecodedText() = default;

    // Whether Text is a copy of this object's own (and not a view of the input bytes).
    bool OwnsText() const noexcept;
};

// How DecodeHTML spreads its work over threads: a large document that needs a copy is
// decoded in parts at once, with the same result as in one pass.
struct TDecodeSplit {
    unsigned Threads = 1;
    // The size of a part; 0 chooses one from the size of the document and the threads.
    // Tests set small parts so that small documents are cut many times.
    std::size_t PartSize = 0;
};

// Decodes an HTML document's bytes. TransportLabel is a charset from the transport (an HTTP
// Content-Type), empty for none; when it names a known encoding it ranks after the BOM and
// before the document's own declaration. For bytes that can be given up as they are decoded:
// when the text has to be a copy, Release(N) is called as decoding goes on, N growing from
// call to call, once the first N bytes of Bytes are read no more (a file block discards them,
// so that the document is not held twice). The decoder never reads released bytes again.
TDecodedText DecodeHTML(std::string_view Bytes, std::string_view TransportLabel = {},
    const std::function<void(std::size_t)>& Release = {});
// The same on several threads.
TDecodedText DecodeHTML(std::string_view Bytes, std::string_view TransportLabel, TDecodeSplit Split);
// The same for a whole file's block, which gives its memory back as decoding goes on (on
// several threads, each part as it is done) and is emptied when the text is a copy; else the
// text points into the block, which the caller keeps alive while the text is read.
TDecodedText DecodeHTML(TFileBlock& Block, std::string_view TransportLabel = {}, TDecodeSplit Split = {});
// A document that the tokenizer can read without decoding it first: UTF-8, or windows-1252 or
// ISO-8859-16, whose lower half is ASCII and whose other bytes each stand for one character
// that is not ASCII. Its decoded text, as DecodeHTML gives it, differs from the bytes only at
// a CR and, but in well-formed UTF-8, at a byte above 0x7F; and a stretch of the bytes cut at
// ASCII bytes decodes on its own as it does within the whole.
class TByteDocument {
public:
    std::string_view Bytes; // the document without its BOM
    std::string_view Encoding; // as TDecodedText::Encoding names it
    bool HighBytesNeedDecoding = false; // whether a byte above 0x7F differs from its text
    // Whether two stretches that differ as bytes differ as text: not so in ill-formed UTF-8,
    // whose bad sequences all become U+FFFD.
    bool DecodesOneToOne = true;

    // Appends the text of Part, a stretch of Bytes that does not start on the LF of a CR LF.
    void AppendText(std::string_view Part, std::string& Out) const;

private:
    friend bool ReadableAsBytes(std::string_view, std::string_view, TByteDocument&, unsigned);
    const detail::TSingleByteTable* FTable = nullptr; // windows-1252's or ISO-8859-16's
    bool FRepair = false; // ill-formed UTF-8
};

// Whether a document (the transport's label as for DecodeHTML) can be tokenized without
// decoding it first; Document then tells how its parts decode. A large document's UTF-8 is
// checked on Threads threads.
bool ReadableAsBytes(
    std::string_view Bytes, std::string_view TransportLabel, TByteDocument& Document, unsigned Threads = 1);

// "Get an encoding": the canonical name for a label, empty when unknown.
std::string_view EncodingForLabel(std::string_view Label);
// The prescan of the first 1024 bytes for a declared encoding; the canonical name or empty.
std::string_view PrescanEncoding(std::string_view Bytes);

} // namespace lf
