// TLinkfold::ImportAll against the import written out step by step: OnStartImport,
// ScanLabel for each label in turn (the count taken once), OnEndImport. Two importers
// get the same properties; every event (start, each label and URL, end) and the error
// that ends an import, if any, must be the same, in the same order.
//
// Input: byte 0 holds flags, bytes 1 and 2 drive a change made by the URL handler; the
// rest is split at the byte 0x1F into the base URL, the labels and the document (the
// last part). With fewer than three parts the importer keeps a label table of its own.
//   flags bit 0: with no labels given, the stored table (commas in the OBJECT entry)
//   flags bit 1: document lines split at LF only, so that they keep CR and NUL bytes
//   flags bit 2: the URL handler changes the document, labels or base once, at the
//                event counted by byte 1, in the way chosen by byte 2
//   flags bit 3: a second import after the first, with that change made before it
//   flags bit 4: no URL handler at all
//   flags bit 5: ImportAll reads the passes ahead on three threads
// Every input also checks the one scan for all labels, read in parts of byte 1 + 1
// bytes on three threads, against each label's pass read step by step by the scanner:
// over the document's text, and, for a document split as a file is, over its bytes;
// and the URLs that ImportFileBytes gives against the step-by-step import's events.
#include "extract/ClassicScan.h"
#include "extract/ImportPass.h"
#include "extract/Linkfold.h"
#include "extract/ScannerSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

using namespace lf;

namespace {

constexpr char kSeparator = '\x1F';

struct TCase {
    bool StoredTable = false;
    bool RawLines = false;
    bool Change = false;
    bool Twice = false;
    bool NoHandler = false;
    bool Threads = false;
    unsigned PartBytes = 1;
    unsigned ChangeAt = 0;
    unsigned ChangeKind = 0;
    std::string BaseURL;
    bool OwnLabels = false;
    TStringList Labels;
    TStringList HTML;
};

TCase Decode(const std::uint8_t* Data, std::size_t Size, std::string& Document)
{
    TCase C;
    const std::uint8_t Flags = Size > 0 ? Data[0] : 0;
    C.StoredTable = Flags & 1;
    C.RawLines = Flags & 2;
    C.Change = Flags & 4;
    C.Twice = Flags & 8;
    C.NoHandler = Flags & 16;
    C.Threads = Flags & 32;
    C.PartBytes = Size > 1 ? Data[1] + 1u : 1u;
    C.ChangeAt = Size > 1 ? Data[1] % 64 : 0;
    C.ChangeKind = Size > 2 ? Data[2] : 0;
    const std::string Rest = Size > 3 ? std::string(reinterpret_cast<const char*>(Data) + 3, Size - 3) : "";

    std::vector<std::string> Parts;
    std::size_t From = 0;
    for (;;) {
        const std::size_t At = Rest.find(kSeparator, From);
        Parts.push_back(Rest.substr(From, At == std::string::npos ? std::string::npos : At - From));
        if (At == std::string::npos)
            break;
        From = At + 1;
    }
    Document = Parts.back();
    if (Parts.size() >= 2)
        C.BaseURL = Parts.front();
    if (Parts.size() >= 3) {
        C.OwnLabels = true;
        for (std::size_t I = 1; I + 1 < Parts.size(); ++I)
            C.Labels.Add(Parts[I]);
    } else if (C.StoredTable) {
        C.OwnLabels = true;
        C.Labels = TLinkfold::DefaultLabels();
        C.Labels.Put(13, "OBJECT CLASSID,CODEBASE,DATA,NAME,USEMAP");
    }
    if (C.RawLines) {
        std::size_t L = 0;
        while (L < Document.size()) {
            std::size_t E = Document.find('\n', L);
            if (E == std::string::npos)
                E = Document.size();
            C.HTML.Add(Document.substr(L, E - L));
            L = E + 1;
        }
    } else {
        C.HTML.SetText(Document);
    }
    return C;
}

// The change a handler makes, the same on both importers.
void ApplyChange(TLinkfold& L, unsigned Kind)
{
    TStringList& H = L.HTML();
    TStringList& Lab = L.Labels();
    switch (Kind % 10) {
    case 0:
        if (H.Count() > 0)
            H.Put(0, "<A HREF=c0.html><IMG SRC=c0.gif><BASE HREF=http://c/>");
        break;
    case 1:
        H.Add("<a href=\"c 1.html\"><img src=c1.gif>");
        break;
    case 2:
        H.Clear();
        break;
    case 3:
        if (H.Count() > 0)
            H.Delete(0);
        break;
    case 4:
        if (H.Count() > 0)
            H.Put(static_cast<std::int64_t>(H.Count() - 1), std::string(5000, 'x'));
        break;
    case 5:
        if (Lab.Count() > 0)
            Lab.Delete(static_cast<std::int64_t>(Lab.Count() - 1));
        break;
    case 6:
        Lab.Add("IMG SRC");
        break;
    case 7:
        if (Lab.Count() > 0)
            Lab.Put(0, "base href");
        break;
    case 8:
        L.SetBaseURL("http://changed/base");
        break;
    case 9:
        Lab.Clear();
        break;
    }
}

struct TRecorder {
    std::vector<std::string> Events;
    unsigned URLs = 0;
};

void Attach(TLinkfold& L, TRecorder& R, const TCase& C)
{
    L.OnStartImport = [&R](TObject*) { R.Events.push_back("start"); };
    L.OnEndImport = [&R](TObject*) { R.Events.push_back("end"); };
    if (C.NoHandler)
        return;
    L.OnImportURL = [&R, &L, &C](TObject* Sender, std::string Lab, std::string URL) {
        if (Sender != &L) {
            std::fprintf(stderr, "fuzz_importer: wrong sender\n");
            std::abort();
        }
        R.Events.push_back("url [" + Lab + "] [" + URL + "]");
        if (C.Change && R.URLs == C.ChangeAt)
            ApplyChange(L, C.ChangeKind);
        ++R.URLs;
    };
}

void Setup(TLinkfold& L, const TCase& C)
{
    L.SetBaseURL(C.BaseURL);
    if (C.OwnLabels)
        L.SetLabels(C.Labels);
    L.SetHTML(C.HTML);
}

template <class F> void Guarded(TRecorder& R, F Run)
{
    try {
        Run();
    } catch (const Exception& E) {
        R.Events.push_back(std::string("error ") + typeid(E).name() + " [" + E.Message() + "]");
    }
}

void Reference(TLinkfold& L)
{
    L.DoStartImport();
    const std::size_t Count = L.Labels().Count();
    for (std::size_t I = 0; I < Count; ++I) {
        const std::string Lab(L.Labels().Strings(static_cast<std::int64_t>(I)));
        L.ScanLabel(Lab);
    }
    L.DoEndImport();
}

void Compare(const TRecorder& A, const TRecorder& B)
{
    if (A.Events == B.Events)
        return;
    std::fprintf(stderr, "fuzz_importer: ImportAll and the step-by-step import differ\n");
    const std::size_t N = std::max(A.Events.size(), B.Events.size());
    for (std::size_t I = 0; I < N; ++I) {
        const std::string* X = I < A.Events.size() ? &A.Events[I] : nullptr;
        const std::string* Y = I < B.Events.size() ? &B.Events[I] : nullptr;
        const bool Same = X && Y && *X == *Y;
        std::fprintf(stderr, "%c %4zu ImportAll: %s\n       reference: %s\n", Same ? ' ' : '!', I,
            X ? X->c_str() : "(none)", Y ? Y->c_str() : "(none)");
    }
    std::abort();
}

// The values of passes as text, each with its base and word.
struct TPassText final : detail::TPassReport {
    std::vector<std::string> Lines;
    void Found(const std::string& BaseHref, std::size_t WordIndex, std::string_view Value, bool) override
    {
        Lines.push_back(BaseHref + "|" + std::to_string(WordIndex) + "|" + std::string(Value));
    }
};

// Each label's pass read by the scanner, up to the first that fails, as an import reads them.
std::vector<std::string> ScannerPasses(const std::string& Text, const std::vector<std::string>& Labels)
{
    TPassText T;
    for (std::size_t I = 0; I < Labels.size(); ++I) {
        try {
            detail::ScanPass(Text, detail::LabelWords(Labels[I]), T);
        } catch (const Exception& E) {
            T.Lines.push_back("stop " + std::to_string(I) + " " + E.Message());
            break;
        }
        T.Lines.push_back("--");
    }
    return T.Lines;
}

std::vector<std::string> ScannedPasses(const detail::TClassicScan& S, std::string_view Text)
{
    std::vector<std::string> Lines;
    for (std::size_t I = 0; I < S.Passes.size(); ++I) {
        const detail::TClassicPass& P = S.Passes[I];
        for (const detail::TClassicValue& V : P.Values)
            Lines.push_back(std::string(P.Bases[V.Base]) + "|" + std::to_string(V.Word) + "|"
                + std::string(P.Value(V, Text)));
        if (S.Stop.Stopped() && I == S.Stop.Pass) {
            Lines.push_back("stop " + std::to_string(I) + " " + S.Stop.Message);
            break;
        }
        Lines.push_back("--");
    }
    return Lines;
}

void CompareLines(const char* What, const std::vector<std::string>& A, const std::vector<std::string>& B)
{
    if (A == B)
        return;
    std::fprintf(stderr, "fuzz_importer: %s differs from the passes read step by step\n", What);
    const std::size_t N = std::max(A.size(), B.size());
    for (std::size_t I = 0; I < N; ++I) {
        const std::string* X = I < A.size() ? &A[I] : nullptr;
        const std::string* Y = I < B.size() ? &B[I] : nullptr;
        std::fprintf(stderr, "%c %4zu scan: %s\n       step: %s\n", X && Y && *X == *Y ? ' ' : '!', I,
            X ? X->c_str() : "(none)", Y ? Y->c_str() : "(none)");
    }
    std::abort();
}

void CompareOneScan(const TCase& C, const std::string& Document)
{
    const TStringList Table = C.OwnLabels ? C.Labels : TLinkfold::DefaultLabels();
    std::vector<std::string> Labels;
    for (std::size_t I = 0; I < Table.Count(); ++I)
        Labels.emplace_back(Table[I]);
    const std::string Text = C.HTML.Text();
    const std::vector<std::string> Step = ScannerPasses(Text, Labels);
    const detail::TClassicScan S
        = detail::ScanClassic(Text, detail::TTextForm::Scanner, Labels, 3, C.PartBytes);
    if (S.Done)
        CompareLines("the one scan of the text", ScannedPasses(S, Text), Step);
    if (C.RawLines)
        return;
    const detail::TClassicScan F
        = detail::ScanClassic(Document, detail::TTextForm::File, Labels, 3, C.PartBytes);
    if (F.Done != S.Done) {
        std::fprintf(stderr, "fuzz_importer: only one form could be scanned\n");
        std::abort();
    }
    if (F.Done)
        CompareLines("the one scan of the file's bytes", ScannedPasses(F, Document), Step);

    // The URLs as one batch against the events of the import step by step.
    TLinkfold A(nullptr), B(nullptr);
    for (TLinkfold* L : {&A, &B}) {
        L->SetBaseURL(C.BaseURL);
        if (C.OwnLabels)
            L->SetLabels(C.Labels);
    }
    B.SetHTML(C.HTML);
    A.SetThreads(3);
    TRecorder RB;
    B.OnImportURL = [&RB](TObject*, std::string Lab, std::string URL) {
        RB.Events.push_back("url [" + Lab + "] [" + URL + "]");
    };
    Guarded(RB, [&] { Reference(B); });
    const TLabelledURLs URLs = A.ImportFileBytes(Document);
    TRecorder RA;
    for (std::size_t I = 0; I < URLs.Count(); ++I)
        RA.Events.push_back("url [" + URLs.Label(I) + "] [" + std::string(URLs.URL(I)) + "]");
    if (!URLs.Error().empty())
        RA.Events.push_back(std::string("error ") + typeid(EParserError).name() + " [" + URLs.Error() + "]");
    Compare(RA, RB);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    std::string Document;
    const TCase C = Decode(Data, Size, Document);
    TRecorder RA, RB;
    TLinkfold A(nullptr), B(nullptr);
    Setup(A, C);
    Setup(B, C);
    if (C.Threads)
        A.SetThreads(3);
    Attach(A, RA, C);
    Attach(B, RB, C);

    Guarded(RA, [&] { A.ImportAll(); });
    Guarded(RB, [&] { Reference(B); });
    Compare(RA, RB);

    if (C.Twice) {
        ApplyChange(A, C.ChangeKind);
        ApplyChange(B, C.ChangeKind);
        Guarded(RA, [&] { A.ImportAll(); });
        Guarded(RB, [&] { Reference(B); });
        Compare(RA, RB);
    }
    CompareOneScan(C, Document);
    return 0;
}
