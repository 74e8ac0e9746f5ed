// linkfold-extract: the link importer on the command line.
//
//   linkfold-extract [--base URL] [--label LABEL]... [--rows] [FILE]
//   linkfold-extract --split URL...

#include "extract/Linkfold.h"
#include "main/StoredLabels.h"
#include "main/URLList.h"
#include "platform/Classes.h"
#include "platform/Threads.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

using namespace lf;

namespace {

const char Usage[] = "Usage: linkfold-extract [--base URL] [--label LABEL]... [--rows] [FILE]\n"
                     "       linkfold-extract --split URL...\n"
                     "\n"
                     "Reads the HTML document FILE (standard input when FILE is absent or \"-\") and\n"
                     "prints the URLs its tags name, one line each: the label, a TAB and the URL.\n"
                     "\n"
                     "  --base URL      complete relative URLs against URL (none by default)\n"
                     "  --label LABEL   look for LABEL (\"IMG SRC\", \"HREF\"); may be given again;\n"
                     "                  without it, the label table of Linkfold's window\n"
                     "  --rows          print the rows Linkfold's list would hold instead: host part,\n"
                     "                  directory part and file name, TAB-separated, sorted by host\n"
                     "  --split URL...  print the host part, directory part and file name of each URL\n"
                     "\n"
                     "Exit status: 0 on success, 1 when the document cannot be read or imported,\n"
                     "2 for wrong arguments.\n";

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

void PutRow(TOutput& Out, const TURLRow& Row)
{
    Out.Put(Row.Host());
    Out.Put('\t');
    Out.Put(Row.Dir());
    Out.Put('\t');
    Out.Put(Row.FileName());
    Out.Put('\n');
}

int UsageError(const char* Problem)
{
    if (Problem)
        std::fprintf(stderr, "linkfold-extract: %s\n", Problem);
    std::fputs(Usage, stderr);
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

} // namespace

int main(int Argc, char** Argv)
{
    std::string Base;
    TStringList Labels;
    bool HaveLabels = false;
    bool Rows = false;
    const char* File = nullptr;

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
        if (std::strcmp(A, "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(A, "--rows") == 0)
            Rows = true;
        else if (std::strncmp(A, "--base", 6) == 0 && (A[6] == 0 || A[6] == '=')) {
            const char* V = Value("--base");
            if (!V)
                return UsageError("--base needs a URL");
            Base = V;
        } else if (std::strncmp(A, "--label", 7) == 0 && (A[7] == 0 || A[7] == '=')) {
            const char* V = Value("--label");
            if (!V)
                return UsageError("--label needs a label");
            Labels.Add(V);
            HaveLabels = true;
        } else if (std::strcmp(A, "--") == 0) {
            if (I + 1 < Argc)
                File = Argv[++I];
            if (I + 1 < Argc)
                return UsageError("only one FILE may be given");
        } else if (A[0] == '-' && A[1] != 0) {
            std::string Problem = std::string("unknown option ") + A;
            return UsageError(Problem.c_str());
        } else if (File)
            return UsageError("only one FILE may be given");
        else
            File = A;
    }

    TLinkfold Linkfold(nullptr);
    Linkfold.SetBaseURL(Base);
    Linkfold.SetLabels(HaveLabels ? Labels : MainFormLabels());
    Linkfold.SetThreads(HardwareThreads());

    TOutput Out;
    TURLList List;
    // The rows are made after the import, in the order found, on all cores at once.
    std::vector<std::string> Found;
    if (Rows)
        Linkfold.OnImportURL
            = [&Found](TObject*, const std::string&, std::string URL) { Found.push_back(std::move(URL)); };
    else
        Linkfold.OnImportURL = [&Out](TObject*, const std::string& Lab, const std::string& URL) {
            Out.Put(Lab);
            Out.Put('\t');
            Out.Put(URL);
            Out.Put('\n');
        };

    std::string Error;
    try {
        try {
            if (!File || std::strcmp(File, "-") == 0) {
                THandleStream Input(STDIN_FILENO);
                Linkfold.HTML().LoadFromStream(Input);
            } else
                Linkfold.HTML().LoadFromFile(File);
            if (Rows) // about one link in a hundred bytes: room for them at once
                Found.reserve(Linkfold.HTML().Count() * 3 / 4);
            Linkfold.ImportAll();
        } catch (const Exception& E) {
            Error = E.Message();
        }
        Linkfold.HTML().Clear(); // the rows hold their own text
        if (Rows) {
            // What was found before an error is still printed, in the order found.
            List.AddURLs(std::move(Found), HardwareThreads());
            if (Error.empty())
                List.Sort(TURLList::colHost, true);
            for (const TURLRow& Row : List.Rows())
                PutRow(Out, Row);
        }
    } catch (const std::bad_alloc&) {
        Error = "Out of memory";
    }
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
