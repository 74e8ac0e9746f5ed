// window-import: the window's import of a file into its list, without the window, for
// bench/peak-memory.sh, as src/main does it: under the web rules the page decoded, its URLs
// found one by one (each URL once) and added to the list at once; under the classic rules its URLs added as
// one batch. Prints how many rows the list holds.
//
//   window-import [--classic] [--base URL] FILE

#include "extract/DistinctURLsSink.h"
#include "extract/Linkfold.h"
#include "extract/WebLinkfold.h"
#include "platform/FileBlock.h"
#include "platform/Threads.h"
#include "rows/StoredLabels.h"
#include "rows/URLList.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace lf;

int main(int Argc, char** Argv)
{
    bool Classic = false;
    std::string Base;
    const char* File = nullptr;
    for (int I = 1; I < Argc; ++I) {
        if (std::strcmp(Argv[I], "--classic") == 0)
            Classic = true;
        else if (std::strcmp(Argv[I], "--base") == 0 && I + 1 < Argc)
            Base = Argv[++I];
        else
            File = Argv[I];
    }
    if (!File) {
        std::fputs("Usage: window-import [--classic] [--base URL] FILE\n", stderr);
        return 2;
    }
    StartThreads(HardwareThreads(), true);
    TFileBlock Block = TFileBlock::Read(File);
    TURLList List(Classic ? TLinkRules::Classic : TLinkRules::Web);
    if (Classic) {
        TLinkfold Linkfold(nullptr);
        Linkfold.SetBaseURL(Base);
        Linkfold.SetLabels(MainFormLabels());
        Linkfold.SetThreads(HardwareThreads());
        TLabelledURLs Found = Linkfold.ImportFileBytes(Block.View());
        Block = TFileBlock();
        List.AddClassicURLs(Found, HardwareThreads());
    } else {
        TDistinctURLsSink Found; // as the window's import
        TWebLinkfold Reader(nullptr);
        Reader.SetBaseURL(Base);
        Reader.SetThreads(HardwareThreads());
        const std::size_t Size = Block.View().size();
        Reader.SetDecodedText(DecodeHTML(Block));
        Found.URLs.Reserve(Size / 64);
        Reader.ImportAndDiscard(Found);
        Block = TFileBlock();
        List.AddURLs(std::move(Found.URLs), HardwareThreads());
    }
    std::printf("%zu\n", List.Count());
    return 0;
}
