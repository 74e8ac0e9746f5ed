// The html5lib tokenizer suite, run over the start tags: every case, in each of its
// initial states, gives the expected start tags with their attribute names and values.

#include "../support/JSONReader.h"
#include "../support/TestFiles.h"
#include "extract/HTMLTokenizer.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace lf;
using namespace lf::detail;
using lf::test::TJSONReader;
using lf::test::TJSONValue;

namespace {

// The second round of unescaping of the doubleEscaped cases: "\uHHHH" to its code point
// (a pair of surrogates to one, a lone one to U+FFFD).
std::string Unescape(const std::string& S)
{
    std::string Out;
    auto Hex4 = [&](std::size_t At, std::uint32_t& V) {
        if (At + 6 > S.size() || S[At] != '\\' || S[At + 1] != 'u')
            return false;
        V = 0;
        for (std::size_t K = At + 2; K < At + 6; ++K) {
            const char C = S[K];
            if (!std::isxdigit(static_cast<unsigned char>(C)))
                return false;
            V = V * 16
                + static_cast<std::uint32_t>(
                    std::isdigit(static_cast<unsigned char>(C)) ? C - '0' : (C | 0x20) - 'a' + 10);
        }
        return true;
    };
    for (std::size_t I = 0; I < S.size();) {
        std::uint32_t V = 0;
        if (!Hex4(I, V)) {
            Out.push_back(S[I++]);
            continue;
        }
        I += 6;
        if (V >= 0xD800 && V <= 0xDBFF) {
            std::uint32_t Low = 0;
            if (Hex4(I, Low) && Low >= 0xDC00 && Low <= 0xDFFF) {
                V = 0x10000 + ((V - 0xD800) << 10) + (Low - 0xDC00);
                I += 6;
            } else {
                V = 0xFFFD;
            }
        } else if (V >= 0xDC00 && V <= 0xDFFF) {
            V = 0xFFFD;
        }
        AppendUTF8(Out, V);
    }
    return Out;
}

// The input stream's preprocessing: CR LF and a lone CR become LF.
std::string Preprocess(const std::string& S)
{
    std::string Out;
    for (std::size_t I = 0; I < S.size(); ++I) {
        if (S[I] == '\r') {
            Out.push_back('\n');
            if (I + 1 < S.size() && S[I + 1] == '\n')
                ++I;
        } else {
            Out.push_back(S[I]);
        }
    }
    return Out;
}

struct TStartTag {
    std::string Name;
    std::map<std::string, std::string> Attributes;
    bool operator==(const TStartTag& O) const { return Name == O.Name && Attributes == O.Attributes; }
};

std::string Show(const std::vector<TStartTag>& Tags)
{
    std::string S;
    for (const TStartTag& T : Tags) {
        S += "<" + T.Name;
        for (const auto& [N, V] : T.Attributes)
            S += " " + N + "=\"" + V + "\"";
        S += "> ";
    }
    return S.empty() ? "(none)" : S;
}

struct TCollect final : THTMLTokenSink {
    std::vector<TStartTag> Tags;
    void StartTag(const THTMLTag& Tag, TNamespace) override
    {
        TStartTag T {std::string(Tag.Name()), {}};
        std::string Buffer;
        for (std::size_t I = 0; I < Tag.Count(); ++I) {
            const bool Added
                = T.Attributes.emplace(std::string(Tag.AttributeName(I)), std::string(Tag.Value(I, Buffer)))
                      .second;
            EXPECT_TRUE(Added) << "a repeated attribute reported: " << Tag.AttributeName(I);
        }
        Tags.push_back(std::move(T));
    }
};

bool StateOf(const std::string& Name, THTMLState& State)
{
    static const std::map<std::string, THTMLState> States {{"Data state", THTMLState::Data},
        {"PLAINTEXT state", THTMLState::PLAINTEXT}, {"RCDATA state", THTMLState::RCDATA},
        {"RAWTEXT state", THTMLState::RAWTEXT}, {"Script data state", THTMLState::ScriptData},
        {"CDATA section state", THTMLState::CDATA}};
    const auto It = States.find(Name);
    if (It == States.end())
        return false;
    State = It->second;
    return true;
}

class HTMLTokenizerConformance : public ::testing::TestWithParam<std::string> { };

TEST_P(HTMLTokenizerConformance, StartTagsAndAttributes)
{
    const std::filesystem::path File = lf::test::ConformanceFile("html-tokenizer/" + GetParam());
    ASSERT_TRUE(std::filesystem::exists(File)) << File.string();
    const TJSONValue Root = TJSONReader::Parse(lf::test::ReadFile(File.string()));
    const TJSONValue* Tests = Root.Find("tests");
    ASSERT_TRUE(Tests) << File.string();
    std::size_t Runs = 0;
    for (const TJSONValue& Case : Tests->Array) {
        const std::string Description = Case.Find("description")->String;
        const bool Double = Case.Find("doubleEscaped") && Case.Find("doubleEscaped")->Bool;
        const std::string Input
            = Preprocess(Double ? Unescape(Case.Find("input")->String) : Case.Find("input")->String);
        std::vector<TStartTag> Expected;
        for (const TJSONValue& Token : Case.Find("output")->Array) {
            if (Token.Array.at(0).String != "StartTag")
                continue;
            TStartTag T {Double ? Unescape(Token.Array.at(1).String) : Token.Array.at(1).String, {}};
            for (const auto& [N, V] : Token.Array.at(2).Object)
                T.Attributes.emplace(Double ? Unescape(N) : N, Double ? Unescape(V.String) : V.String);
            Expected.push_back(std::move(T));
        }
        std::vector<std::string> States {"Data state"};
        if (const TJSONValue* S = Case.Find("initialStates"))
            for (std::size_t I = 0; I < S->Array.size(); ++I)
                States.resize(I + 1), States[I] = S->Array[I].String;
        const std::string Last
            = Case.Find("lastStartTag") ? Case.Find("lastStartTag")->String : std::string();
        for (const std::string& StateName : States) {
            THTMLTokenizerOptions Options;
            Options.TreeBuilder = false;
            ASSERT_TRUE(StateOf(StateName, Options.State)) << "unknown state " << StateName;
            Options.LastStartTag = Last;
            TCollect Sink;
            TokenizeHTML(Input, Sink, Options);
            EXPECT_TRUE(Sink.Tags == Expected)
                << GetParam() << ": " << Description << " [" << StateName << "]\n"
                << "  expected " << Show(Expected) << "\n  got      " << Show(Sink.Tags);
            ++Runs;
        }
    }
    EXPECT_GT(Runs, 0u) << File.string() << " holds no cases";
}

INSTANTIATE_TEST_SUITE_P(Suite, HTMLTokenizerConformance,
    ::testing::Values("contentModelFlags.test", "domjs.test", "entities.test", "escapeFlag.test",
        "namedEntities.test", "numericEntities.test", "pendingChanges.test", "test1.test", "test2.test",
        "test3.test", "test4.test", "unicodeChars.test"),
    [](const ::testing::TestParamInfo<std::string>& I) {
        std::string N = I.param.substr(0, I.param.find('.'));
        return N;
    });

} // namespace
