// The HTML tokenizer of the web rules: start tags with their attributes, the text of
// RAWTEXT elements, and the state changes that a browser's tree builder makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lf::detail {

// The states a tokenization may start in.
enum class THTMLState : std::uint8_t { Data, RCDATA, RAWTEXT, ScriptData, PLAINTEXT, CDATA };

// A text tokenized without decoding it first, in an encoding whose lower half is ASCII,
// whose other bytes stand for characters that are not ASCII, and whose parts cut at ASCII
// bytes decode alone as they do within the whole, so that the tags read the same. CR and
// CR LF count as LF. Values and RAWTEXT texts whose bytes change when decoded are handed on
// decoded (by AppendText), and so are such tag names when decoding is not one to one;
// attribute names keep their bytes.
class THTMLByteText {
public:
    bool HighBytesNeedDecoding = false; // else only CR does
    bool DecodesOneToOne = true; // whether two parts that differ as bytes differ once decoded
    // Appends Bytes decoded, a part of the text that does not start on the LF of a CR LF.
    virtual void AppendText(std::string_view Bytes, std::string& Out) const = 0;

protected:
    ~THTMLByteText() = default;
};

// One start tag as the tokenizer emits it. Names are folded to lower case (a NUL as
// U+FFFD); a repeated attribute name is already dropped. Attribute names and values are
// kept as written in the text and folded or decoded on demand, so attributes nobody asks
// for cost no copy.
class THTMLTag {
public:
    std::string_view Name() const noexcept { return FName; }
    bool SelfClosing() const noexcept { return FSelfClosing; }
    std::size_t Count() const noexcept { return FAttributes.size(); }
    // Whether the name of attribute I, folded, is Lower (a name in lower case).
    bool AttributeIs(std::size_t I, std::string_view Lower) const noexcept
    {
        const TAttribute& A = FAttributes[I];
        if (A.NameLength != Lower.size() && !A.Nul)
            return false;
        return AttributeIsSlow(A, I, Lower);
    }
    // The name of attribute I, folded; valid as long as the tag.
    std::string_view AttributeName(std::size_t I) const;
    // The value as written in the text.
    std::string_view RawValue(std::size_t I) const noexcept
    {
        return std::string_view(FAttributes[I].Value, FAttributes[I].ValueLength);
    }
    // The value with its character references decoded: a view of the text when nothing
    // had to change, else of Buffer.
    std::string_view Value(std::size_t I, std::string& Buffer) const
    {
        const TAttribute& A = FAttributes[I];
        if (!A.Decode)
            return std::string_view(A.Value, A.ValueLength);
        return DecodedValue(A, Buffer);
    }
    // The index of the attribute Lower (a name in lower case), or Count().
    std::size_t Find(std::string_view Lower) const noexcept;
    // The index of attribute I's name in THTMLTokenizerOptions::Attributes (among the
    // first 255), or NoId: none of them, or no names were given.
    static constexpr std::uint8_t NoId = 0xFF;
    std::uint8_t AttributeId(std::size_t I) const noexcept { return FAttributes[I].Id; }

private:
    friend class THTMLTokenizer;
    static constexpr std::uint32_t NotFolded = 0xFFFFFFFFu;
    struct TAttribute {
        const char* Name;
        const char* Value;
        std::uint32_t NameLength;
        std::uint32_t ValueLength;
        mutable std::uint32_t Folded; // offset of the folded name in FFolded, or NotFolded
        mutable std::uint32_t FoldedLength;
        bool Upper; // the name holds upper case
        bool Nul; // the name holds NUL
        bool Decode; // the value holds "&" or NUL, or bytes that change when decoded
        std::uint8_t Id; // see AttributeId
    };
    bool AttributeIsSlow(const TAttribute& A, std::size_t I, std::string_view Lower) const noexcept;
    std::string_view DecodedValue(const TAttribute& A, std::string& Buffer) const;

    std::string_view FName; // into the text, FShortName or FFoldedName
    char FShortName[32]; // a short name folded
    std::string FFoldedName;
    bool FSelfClosing = false;
    std::vector<TAttribute> FAttributes;
    mutable std::string FFolded;
    std::size_t FNameBytes = 0; // the length of all attribute names in the text
    const THTMLByteText* FBytes = nullptr; // see THTMLTokenizerOptions::Bytes
    mutable std::string FDecodedBytes; // a value's bytes decoded, before its references
};

// The namespace of the element that a start tag makes.
enum class TNamespace : std::uint8_t { HTML, SVG, MathML };

// What a tokenization hands on.
class THTMLTokenSink {
public:
    // Ns: HTML for a start tag processed as HTML (always, without the tree builder's rules),
    // else the namespace of the svg or math element it makes.
    virtual void StartTag(const THTMLTag& Tag, TNamespace Ns) = 0;
    // The text of an HTML RAWTEXT element (style, xmp, ...), up to its end tag or the end of
    // the text; or the character data of an SVG style element (TagName "style"), once the
    // element is closed.
    virtual void RawText(std::string_view /*TagName*/, std::string_view /*Text*/) { }
    // While TextWanted is set: the text between tags in the data state (HTML Standard,
    // 13.2.5.1 Data state), its character references decoded and NUL left out, and the
    // names of end tags, folded. Off, the text between tags is not looked at.
    virtual void Text(std::string_view /*Text*/) { }
    virtual void EndTag(std::string_view /*Name*/) { }
    bool TextWanted = false;

protected:
    ~THTMLTokenSink() = default;
};

struct THTMLTokenizerOptions {
    // Whether start tags change the state as a browser's tree builder makes them
    // (title to RCDATA, svg to foreign content, ...); off, the tokenizer runs alone.
    bool TreeBuilder = true;
    THTMLState State = THTMLState::Data;
    // The last start tag's name for the first state's end tag; empty for none.
    std::string_view LastStartTag;
    // The attribute names a start tag is to hand over, all when empty; the others are
    // skipped (the names the tree builder needs are always kept).
    std::vector<std::string_view> Attributes;
    // How to decode the text's bytes, when it is tokenized without decoding first; null for
    // UTF-8 with CR LF already turned into LF.
    const THTMLByteText* Bytes = nullptr;
};

// Tokenizes Text (UTF-8, CR LF already turned into LF, or see Options.Bytes).
void TokenizeHTML(std::string_view Text, THTMLTokenSink& Sink, const THTMLTokenizerOptions& Options = {});

class THTMLTokenizer;

// A tokenization that stops where the data state meets a "<" at or after a given offset,
// before that "<", and goes on from there: a text read in parts on several threads, each
// part from the data state, is read as a whole would be when every part before ends at
// the next one's start in the state that part was read from.
class THTMLStoppingTokenizer {
public:
    THTMLStoppingTokenizer(
        std::string_view Text, THTMLTokenSink& Sink, const THTMLTokenizerOptions& Options = {});
    ~THTMLStoppingTokenizer();
    THTMLStoppingTokenizer(const THTMLStoppingTokenizer&) = delete;
    THTMLStoppingTokenizer& operator=(const THTMLStoppingTokenizer&) = delete;

    // Goes on up to the first "<" at offset Stop or later that the data state reaches, and
    // returns its offset; Text.size() when the text ends first.
    std::size_t RunTo(std::size_t Stop);
    // Whether the tokenizer is where one started from the data state with the tree builder
    // would be: in the data state, outside svg and math.
    bool AtDataStart() const noexcept;

private:
    THTMLTokenizer* FTokenizer;
};

// Appends Raw, an attribute value as written, with its character references decoded and
// NUL as U+FFFD.
void DecodeAttributeValue(std::string_view Raw, std::string& Out);
// Appends Raw, text of the data state as written, with its character references decoded
// and NUL left out, as the tree builder ignores it in a body.
void DecodeDataText(std::string_view Raw, std::string& Out);

// The longest named character reference that Text starts with (Text without the "&"):
// its length (0 for none) and replacement.
struct TNamedRefMatch {
    std::size_t Length = 0;
    std::string_view Value;
};
TNamedRefMatch MatchNamedRef(std::string_view Text) noexcept;

} // namespace lf::detail
