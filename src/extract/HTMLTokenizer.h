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

// One start tag as the tokenizer emits it. Names are folded to lower case (a NUL as
// U+FFFD); a repeated attribute name is already dropped. Values are kept as they stand
// in the text and decoded on demand, so attributes nobody asks for cost no copy.
class THTMLTag {
public:
    std::string_view Name() const noexcept { return std::string_view(FNames).substr(0, FNameLength); }
    bool SelfClosing() const noexcept { return FSelfClosing; }
    std::size_t Count() const noexcept { return FAttributes.size(); }
    std::string_view AttributeName(std::size_t I) const noexcept
    {
        return std::string_view(FNames).substr(FAttributes[I].Name, FAttributes[I].NameLength);
    }
    // The value as it stands in the text.
    std::string_view RawValue(std::size_t I) const noexcept
    {
        return std::string_view(FAttributes[I].Value, FAttributes[I].ValueLength);
    }
    // The value with its character references decoded: a view of the text when nothing
    // had to change, else of Buffer.
    std::string_view Value(std::size_t I, std::string& Buffer) const;
    // The index of the attribute Name, or Count().
    std::size_t Find(std::string_view Name) const noexcept;

private:
    friend class THTMLTokenizer;
    struct TAttribute {
        std::uint32_t Name;
        std::uint32_t NameLength;
        const char* Value;
        std::size_t ValueLength;
        bool Decode; // holds "&" or NUL
    };
    std::string FNames; // the tag name, then every attribute name
    std::uint32_t FNameLength = 0;
    bool FSelfClosing = false;
    std::vector<TAttribute> FAttributes;
};

// What a tokenization hands on.
class THTMLTokenSink {
public:
    // Html: the element is an HTML element outside svg and math content (always true
    // without the tree builder's rules).
    virtual void StartTag(const THTMLTag& Tag, bool Html) = 0;
    // The text of a RAWTEXT element that is an HTML element outside svg and math
    // (style, xmp, ...), as it stands, up to its end tag or the end of the text.
    virtual void RawText(std::string_view /*TagName*/, std::string_view /*Text*/) { }

protected:
    ~THTMLTokenSink() = default;
};

struct THTMLTokenizerOptions {
    // Whether start tags change the state as a browser's tree builder makes them
    // (title to RCDATA, svg to foreign content, ...); off, the tokenizer runs bare.
    bool TreeBuilder = true;
    THTMLState State = THTMLState::Data;
    // The last start tag's name for the first state's end tag; empty for none.
    std::string_view LastStartTag;
};

// Tokenizes Text (UTF-8, CR LF already turned into LF).
void TokenizeHTML(std::string_view Text, THTMLTokenSink& Sink, const THTMLTokenizerOptions& Options = {});

// Appends Raw, an attribute value as it stands, with its character references decoded
// and NUL as U+FFFD.
void DecodeAttributeValue(std::string_view Raw, std::string& Out);

// The longest named character reference that Text starts with (Text without the "&"):
// its length (0 for none) and replacement.
struct TNamedRefMatch {
    std::size_t Length = 0;
    std::string_view Value;
};
TNamedRefMatch MatchNamedRef(std::string_view Text) noexcept;

// Appends code point C as UTF-8.
void AppendUTF8(std::string& Out, std::uint32_t C);

} // namespace lf::detail
