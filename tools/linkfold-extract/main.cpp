// linkfold-extract: the link readers on the command line.
//
//   linkfold-extract [--classic] [--base URL] [--label LABEL]... [--rows] [--text] [FILE]
//   linkfold-extract --split URL...
//   linkfold-extract --resolve BASE URL...

#include "RowPrinter.h"

#include "extract/Linkfold.h"
#include "extract/WebLinkfold.h"
#include "extract/WebURL.h"
#include "platform/Ascii.h"
#include "platform/Classes.h"
#include "platform/FileBlock.h"
#include "platform/Threads.h"
#include "rows/StoredLabels.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace lf;

namespace {

const char Usage[] = "Usage: linkfold-extract [--classic] [--base URL] [--label LABEL]... [--rows] [--text]\n"
                     "                        [FILE]\n"
                     "       linkfold-extract --split URL...\n"
                     "       linkfold-extract --resolve BASE URL...\n"
                     "\n"
                     "Reads the HTML document FILE (standard input when FILE is absent or \"-\") and\n"
                     "prints the URLs it refers to, one line each: the label, a TAB and the URL.\n"
                     "\n"
                     "The web rules (the default) read the page as a browser does: its encoding,\n"
                     "markup, character references, srcset, CSS url() and BASE, in document order;\n"
                     "relative URLs are completed as a browser completes them, case kept.\n"
                     "  <a href=\"/Docs/Manual.PDF\"> with --base http://h.example/dir/\n"
                     "  gives  A HREF<TAB>http://h.example/Docs/Manual.PDF\n"
                     "The classic rules (--classic) are Linkfold's own: one pass per label,\n"
                     "relative URLs joined to the base as text; rows are folded to lower case.\n"
                     "  the same link gives  A HREF<TAB>http://h.example/dir/Docs/Manual.PDF\n"
                     "\n"
                     "  --classic       read with the classic rules\n"
                     "  --base URL      complete relative URLs against URL (none by default; the\n"
                     "                  web rules then take the address a browser wrote into a\n"
                     "                  page it saved: <!-- saved from url=(NNNN)URL -->)\n"
                     "  --label LABEL   report LABEL only; may be given again. Web rules: one of\n"
                     "                  the web link table (\"A HREF\", \"IMG SRCSET\", \"STYLE URL\",\n"
                     "                  ...); classic rules: any label (\"IMG SRC\", \"HREF\").\n"
                     "                  Without it, every label of the rules in use\n"
                     "  --rows          print the rows Linkfold's list would hold instead: host part,\n"
                     "                  directory part and file name, TAB-separated, sorted by host\n"
                     "  --text          add the link's text, what the page shows for it, as a last\n"
                     "                  TAB-separated field, its white space collapsed to single\n"
                     "                  spaces, at most 200 characters: for a, its content with the\n"
                     "                  alt of its images; for img, area and input, their alt; else\n"
                     "                  the title. With --rows, the first text of the row's URL.\n"
                     "                  Empty for none, and always under the classic rules\n"
                     "  --split URL...  print the host part, directory part and file name of each URL\n"
                     "  --resolve BASE URL...\n"
                     "                  print each URL parsed against BASE as a browser parses it\n"
                     "                  (an empty BASE means none), fragment kept; an empty line\n"
                     "                  and \"Invalid URL: URL\" on standard error when it does not parse\n"
                     "\n"
                     "Exit status: 0 on success, 1 when the document cannot be read or imported or\n"
                     "a URL does not resolve, 2 for wrong arguments.\n";

// Output through one large buffer: a document can yield a great many lines.
class TOutput {
public:
    ~TOutput() { Flush(); }
    void Put(std::string_view S)
    {
        FBuffer.append(S);
        if (FBuffer.size() >= (1u << 20))
            Flush();
    }
    void Put(char C) { FBuffer.push_back(C); }
    // A large block goes out as it stands, without a copy.
    void PutLarge(std::string_view S)
    {
        if (S.size() < (1u << 20))
            return Put(S);
        Flush();
        std::fwrite(S.data(), 1, S.size(), stdout);
    }
    void Flush()
    {
        if (!FBuffer.empty()) {
            std::fwrite(FBuffer.data(), 1, FBuffer.size(), stdout);
            FBuffer.clear();
        }
        std::fflush(stdout);
    }

private:
    std::string FBuffer;
};

// One line for what is wrong and a pointer to the help, so the problem is not lost
// above a screenful of help.
int UsageError(const char* Problem)
{
    std::fprintf(stderr, "linkfold-extract: %s\nTry 'linkfold-extract --help'.\n", Problem);
    return 2;
}

int Split(int Argc, char** Argv, int First)
{
    if (First >= Argc)
        return UsageError("--split needs at least one URL");
    TOutput Out;
    for (int I = First; I < Argc; ++I) {
        std::string Host, Dir, FileName;
        SplitURL(Argv[I], Host, Dir, FileName);
        Out.Put(Host);
        Out.Put('\t');
        Out.Put(Dir);
        Out.Put('\t');
        Out.Put(FileName);
        Out.Put('\n');
    }
    return 0;
}

int Resolve(int Argc, char** Argv, int First)
{
    if (First + 1 >= Argc)
        return UsageError("--resolve needs a base (empty for none) and at least one URL");
    const std::string_view BaseText = Argv[First];
    std::optional<TWebURL> Base;
    if (!BaseText.empty()) {
        Base = ParseWebURL(BaseText);
        if (!Base) {
            const std::string Problem = "the base does not parse: " + std::string(BaseText);
            return UsageError(Problem.c_str());
        }
    }
    TOutput Out;
    bool AllParsed = true;
    for (int I = First + 1; I < Argc; ++I) {
        const std::optional<TWebURL> URL = ParseWebURL(Argv[I], Base ? &*Base : nullptr);
        if (URL) {
            Out.Put(URL->Href());
        } else {
            AllParsed = false;
            Out.Flush(); // the lines so far first, so that the message stands by its line
            std::fprintf(stderr, "Invalid URL: %s\n", Argv[I]);
        }
        Out.Put('\n');
    }
    Out.Flush();
    return AllParsed ? 0 : 1;
}

// The options of a run that reads a document.
struct TOptions {
    bool Classic = false;
    std::string Base;
    std::vector<std::string> Labels;
    bool HaveLabels = false;
    bool Rows = false;
    bool Text = false;
    const char* File = nullptr;
};

// The heaps set for a reading on all cores. Each thread's heap is made writable in one
// step, not grown allocation by allocation, and blocks of up to 32 MiB come from the
// heaps instead of mappings of their own: every growth and every mapping or unmapping
// stops the other threads' page faults, and an unmapping interrupts every core. Freed
// memory stays for the next phase, which then finds its pages already touched.
void PrepareHeaps()
{
#if defined(__GLIBC__)
    // Called before any thread starts, so mallopt's lack of locking does not matter.
    mallopt(M_MMAP_THRESHOLD, 32 << 20); // NOLINT(concurrency-mt-unsafe)
    mallopt(M_TOP_PAD, 64 << 20); // NOLINT(concurrency-mt-unsafe)
    mallopt(M_TRIM_THRESHOLD, 1 << 30); // NOLINT(concurrency-mt-unsafe)
#endif
}

// The end of a reading: the output written out, then the error or a failed write told.
int Finish(TOutput& Out, const std::string& Error)
{
    Out.Flush();
    if (!Error.empty()) {
        std::fprintf(stderr, "%s\n", Error.c_str());
        return 1;
    }
    if (std::ferror(stdout)) {
        std::fprintf(stderr, "linkfold-extract: cannot write the output\n");
        return 1;
    }
    return 0;
}

// What a classic reading holds, left to the end of the process on purpose: handing
// the large blocks back one by one would only cost time at exit. They stay reachable
// from here, so a leak checker does not count them.
TFileBlock* ClassicDocument = nullptr;
TLabelledURLs* ClassicURLs = nullptr;

// Gives back the memory of the whole of Block, in parts of whole pages at once.
void DiscardOnThreads(const TFileBlock& Block)
{
    const std::size_t Size = Block.View().size();
    const auto Begin = reinterpret_cast<std::uintptr_t>(Block.View().data());
    const auto PageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t Step = std::size_t {1} << 21;
    const std::size_t Parts = Size / Step + 1;
    // Part K ends where the page of byte (K + 1) * Step begins, so that no page is split.
    auto Cut = [&](std::size_t K) {
        if (K + 1 >= Parts)
            return Size;
        const std::uintptr_t Page = (Begin + (K + 1) * Step) / PageSize * PageSize;
        return static_cast<std::size_t>(Page - Begin);
    };
    RunParallel(
        Parts, HardwareThreads(), [&](std::size_t K) { Block.DiscardRange(K ? Cut(K - 1) : 0, Cut(K)); });
}

int ReadClassic(const TOptions& O)
{
    TStringList Labels;
    for (const std::string& L : O.Labels)
        Labels.Add(L);
    TLinkfold Linkfold(nullptr);
    Linkfold.SetBaseURL(O.Base);
    Linkfold.SetLabels(O.HaveLabels ? Labels : MainFormLabels());
    Linkfold.SetThreads(HardwareThreads());

    TOutput Out;
    std::string Error;
    try {
        try {
            // The whole document in one block, read once for all labels as the list of
            // its lines would be; "-" and no FILE read standard input. A mapped file's
            // pages are read in by the threads that first look through them.
            ClassicDocument = new TFileBlock(TFileBlock::Read(O.File ? O.File : "-", false));
            ClassicURLs = new TLabelledURLs(Linkfold.ImportFileBytes(ClassicDocument->View()));
            ClassicDocument->CheckUnchanged();
            // The URLs hold their own text: the document's memory goes back before the
            // rows are made, which need memory of their own; in parts on all threads, as
            // on one it takes as long as a phase on all.
            DiscardOnThreads(*ClassicDocument);
            TLabelledURLs& URLs = *ClassicURLs;
            Error = URLs.Error();
            if (O.Rows) {
                // What was found before an error is still printed, in the order found; the
                // rows are folded where the URLs stand, which are printed no more.
                WriteClassicRows(
                    URLs.Count(), [&URLs](std::size_t I) { return URLs.URL(I); }, Error.empty(),
                    ThreadsFor(URLs.Count(), HardwareThreads()),
                    [&Out](std::string_view Lines) { Out.PutLarge(Lines); },
                    [&URLs](std::size_t I) { return URLs.Text(I); },
                    [&URLs](std::size_t I) { return URLs.TextOwner(I); }, O.Text);
            } else
                for (std::size_t I = 0; I < URLs.Count(); ++I) {
                    Out.Put(URLs.Label(I));
                    Out.Put('\t');
                    Out.Put(URLs.URL(I));
                    if (O.Text)
                        Out.Put('\t'); // the classic rules give no link text
                    Out.Put('\n');
                }
        } catch (const Exception& E) {
            Error = E.Message();
        }
    } catch (const std::bad_alloc&) {
        Error = "Out of memory";
    }
    return Finish(Out, Error);
}

// The reports of the web reader as lines, straight into the output; WithTexts, each with
// its link text.
struct TPrintSink final : TWebLinkSink {
    TOutput& Out;
    const bool WithTexts;
    TPrintSink(TOutput& AOut, bool Texts)
        : Out(AOut)
        , WithTexts(Texts)
    {
    }
    void Found(std::string_view Lab, std::string_view URL) override
    {
        PutReport(Lab, URL);
        Out.Put('\n');
    }
    bool WantsLinkTexts() const noexcept override { return WithTexts; }
    void FoundWithText(std::string_view Lab, std::string_view URL, std::string_view Text) override
    {
        PutReport(Lab, URL);
        // A link text holds no TAB or line break: its white space is collapsed to spaces.
        Out.Put('\t');
        Out.Put(Text);
        Out.Put('\n');
    }
    void PutReport(std::string_view Lab, std::string_view URL)
    {
        Out.Put(Lab);
        Out.Put('\t');
        // A value kept as it stands may hold tabs and line breaks, which are no part of
        // a URL (its parser drops them too) and would break the line apart.
        for (std::size_t Cut; (Cut = URL.find_first_of("\t\n\r")) != std::string_view::npos;) {
            Out.Put(URL.substr(0, Cut));
            URL.remove_prefix(Cut + 1);
        }
        Out.Put(URL);
    }
};

// The reports of the web reader kept for the rows, taken over in batches where they are made;
// WithTexts, with their link texts.
struct TCollectSink final : TWebLinkBatchSink {
    TFoundURLs URLs;
    bool WithTexts = false;
    void Batches(std::size_t Count) override { URLs.Batches(Count); }
    void Found(std::size_t Index, TWebReportBatch&& Batch) override
    {
        URLs.TakeBatch(Index, std::move(Batch.Text), Batch.Shared, std::move(Batch.Ends));
        URLs.TakeBatchTexts(Index, std::move(Batch.LinkTexts));
    }
    void Keep(TPageBlock&& Memory) override { URLs.Keep(std::move(Memory)); }
    bool WantsLinkTexts() const noexcept override { return WithTexts; }
    // The rows leave out the URLs that repeat one before them.
    bool DropsRepeats() const noexcept override { return true; }
};

// The URLs of a web reading, left to the end of the process as a classic reading's are.
TCollectSink* WebURLs = nullptr;

int ReadWeb(const TOptions& O)
{
    TWebLinkfold Reader(nullptr);
    Reader.SetBaseURL(O.Base);
    Reader.SetThreads(HardwareThreads());
    for (const std::string& L : O.Labels)
        Reader.Labels().Add(L);

    TOutput Out;
    std::string Error;
    try {
        try {
            WebURLs = new TCollectSink();
            TCollectSink& Found = *WebURLs;
            Found.WithTexts = O.Text;
            {
                // The whole document in one block, its pages read in on the threads that
                // read them; "-" and no FILE read standard input. The block gives back what
                // is read (or decoded), and it goes before the rows are made, which need
                // the memory.
                Reader.SetFileBlock(TFileBlock::Read(O.File ? O.File : "-", false));
                if (O.Rows) {
                    Reader.ImportAndDiscard(Found);
                    Found.URLs.EndBatches(HardwareThreads());
                } else {
                    TPrintSink Print(Out, O.Text);
                    Reader.ImportAndDiscard(Print);
                }
            }
            if (O.Rows)
                WriteSortedWebRows(
                    std::move(Found.URLs), ThreadsFor(Found.URLs.Count(), HardwareThreads()),
                    [&Out](std::string_view Lines) { Out.PutLarge(Lines); }, O.Text);
        } catch (const Exception& E) {
            Error = E.Message();
        }
    } catch (const std::bad_alloc&) {
        Error = "Out of memory";
    }
    return Finish(Out, Error);
}

// A label of the web link table, matched without regard to case, as the table spells it.
const std::string* WebTableLabel(std::string_view Lab)
{
    for (const std::string& T : TWebLinkfold::TableLabels())
        if (SameText(T, Lab))
            return &T;
    return nullptr;
}

} // namespace

int main(int Argc, char** Argv)
{
    TOptions O;
    for (int I = 1; I < Argc; ++I) {
        const char* A = Argv[I];
        auto Value = [&](const char* Name) -> const char* {
            const std::size_t N = std::strlen(Name);
            if (std::strncmp(A, Name, N) == 0 && A[N] == '=')
                return A + N + 1;
            if (std::strcmp(A, Name) == 0 && I + 1 < Argc)
                return Argv[++I];
            return nullptr;
        };
        if (std::strcmp(A, "--split") == 0) {
            if (I != 1)
                return UsageError("--split goes with no other option");
            return Split(Argc, Argv, I + 1);
        }
        if (std::strcmp(A, "--resolve") == 0) {
            if (I != 1)
                return UsageError("--resolve goes with no other option");
            return Resolve(Argc, Argv, I + 1);
        }
        if (std::strcmp(A, "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(A, "--rows") == 0)
            O.Rows = true;
        else if (std::strcmp(A, "--text") == 0)
            O.Text = true;
        else if (std::strcmp(A, "--classic") == 0)
            O.Classic = true;
        else if (std::strncmp(A, "--base", 6) == 0 && (A[6] == 0 || A[6] == '=')) {
            const char* V = Value("--base");
            if (!V)
                return UsageError("--base needs a URL");
            O.Base = V;
        } else if (std::strncmp(A, "--label", 7) == 0 && (A[7] == 0 || A[7] == '=')) {
            const char* V = Value("--label");
            if (!V)
                return UsageError("--label needs a label");
            O.Labels.emplace_back(V);
            O.HaveLabels = true;
        } else if (std::strcmp(A, "--") == 0) {
            if (I + 1 < Argc)
                O.File = Argv[++I];
            if (I + 1 < Argc)
                return UsageError("only one FILE may be given");
        } else if (A[0] == '-' && A[1] != 0) {
            std::string Problem = std::string("unknown option ") + A;
            return UsageError(Problem.c_str());
        } else if (O.File)
            return UsageError("only one FILE may be given");
        else
            O.File = A;
    }
    PrepareHeaps();
    // One thread a core, each on its own, for the whole run.
    StartThreads(HardwareThreads(), true);
    if (O.Classic)
        return ReadClassic(O);
    // The options are read whole first, so that --classic may come after a label.
    for (std::string& L : O.Labels) {
        const std::string* Known = WebTableLabel(L);
        if (!Known) {
            const std::string Problem = "no such label under the web rules: " + L;
            return UsageError(Problem.c_str());
        }
        L = *Known;
    }
    return ReadWeb(O);
}
