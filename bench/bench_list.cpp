// The URL list of the main window with a million rows: adding them through AddURL
// inside one batch-update bracket, sorting by each column (a header click each), and
// deleting every second row through the selection, with the window shown (offscreen
// unless QT_QPA_PLATFORM says otherwise) and the repaint that follows each step.
//
// BM_LoadList and BM_SaveList read and write a list file of a million URLs.
//
// BM_SelectMatching runs Select matching over the million rows, wildcards on each
// column and a regular expression, from the click in the dialog to the repaint.
//
// The columns beside them, on a million rows of a page whose links carry their text
// and whose URLs were all checked (a type, a size for most, a status): BM_ImportWithText
// imports the page into an empty list under the web rules, BM_SortWithText sorts by each
// of the seven columns (Host, Dir, File name, Text, Type, Size, Status) with all of them
// shown, and BM_SelectMatchingWithText runs Select matching on the new columns, by kind
// and by size. The goal for each is under half a second.
//
// BM_ListMemory reports the resident memory that the rows take beyond their URL text,
// in bytes per row.

#include "GenerateHTML.h"
#include "UnattendedApplication.h"

#include "dialogs/SelectMatching.h"
#include "dialogs/openHTML.h"
#include "main/main.h"
#include "rows/SortState.h"

#include <QAction>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lf;

namespace {

constexpr std::size_t Rows = 1000000;

// URLs as a large page gives them: a few hundred hosts, some thousands of folders,
// mostly distinct file names, mixed case.
const std::vector<std::string>& URLs()
{
    static const std::vector<std::string> List = [] {
        std::vector<std::string> L;
        L.reserve(Rows);
        std::mt19937 Random(42);
        const char* Schemes[] = {"http://", "https://", "HTTP://", "ftp://"};
        for (std::size_t I = 0; I < Rows; ++I) {
            std::string U = Schemes[Random() % 4];
            U += "www.host" + std::to_string(Random() % 300) + ".example.org";
            U += "/Files/set" + std::to_string(Random() % 40) + "/part" + std::to_string(Random() % 100)
                + "/";
            U += "Image_" + std::to_string(Random() % 200000) + (Random() % 3 ? ".jpg" : ".GIF");
            L.push_back(std::move(U));
        }
        return L;
    }();
    return List;
}

// The window, made on first use; main closes it while the application still stands.
std::unique_ptr<TFetchwellAddonForm> TheForm;

TFetchwellAddonForm& Form()
{
    if (!TheForm) {
        TheForm = std::make_unique<TFetchwellAddonForm>();
        TheForm->show();
        QCoreApplication::processEvents();
    }
    return *TheForm;
}

void Fill(TFetchwellAddonForm& F)
{
    F.Trash(nullptr);
    TListViewUpdate Bracket(*F.ListView);
    for (const std::string& U : URLs())
        F.AddURL(U);
}

std::size_t ResidentBytes()
{
    long Pages = 0, Resident = 0;
    if (FILE* F = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(F, "%ld %ld", &Pages, &Resident) != 2)
            Resident = 0;
        std::fclose(F);
    }
    return static_cast<std::size_t>(Resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void BM_ListMemory(benchmark::State& State)
{
    TFetchwellAddonForm& F = Form();
    double PerRow = 0;
    for (auto _ : State) {
        F.Trash(nullptr);
        QCoreApplication::processEvents();
        std::size_t Text = 0;
        for (const std::string& U : URLs())
            Text += U.size();
        const std::size_t Before = ResidentBytes();
        Fill(F);
        QCoreApplication::processEvents();
        const std::size_t After = ResidentBytes();
        PerRow = (double(After) - double(Before) - double(Text)) / double(F.URLs().Count());
        State.counters["text_bytes_per_row"] = double(Text) / double(F.URLs().Count());
    }
    State.counters["bytes_per_row_beyond_text"] = PerRow;
}
// Run first, in a process that has not held a million rows before.
BENCHMARK(BM_ListMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AddURL(benchmark::State& State)
{
    URLs();
    TFetchwellAddonForm& F = Form();
    for (auto _ : State) {
        State.PauseTiming();
        F.Trash(nullptr);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        Fill(F);
        QCoreApplication::processEvents();
    }
    State.counters["rows"] = double(F.URLs().Count());
}
BENCHMARK(BM_AddURL)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortByColumn(benchmark::State& State)
{
    TFetchwellAddonForm& F = Form();
    Fill(F);
    QCoreApplication::processEvents();
    const int Column = static_cast<int>(State.range(0));
    for (auto _ : State) {
        // Every click sorts; the direction alternates.
        F.ListViewColumnClick(F.ListView, Column);
        QCoreApplication::processEvents();
    }
    State.counters["rows"] = double(F.URLs().Count());
}
BENCHMARK(BM_SortByColumn)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_DeleteEverySecondRow(benchmark::State& State)
{
    TFetchwellAddonForm& F = Form();
    std::size_t Deleted = 0;
    for (auto _ : State) {
        State.PauseTiming();
        Fill(F);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        TURLList& List = F.URLs();
        for (std::size_t I = 0; I < List.Count(); I += 2)
            List.SetSelected(I, true);
        const std::size_t Before = List.Count();
        F.DeleteURL(F.ListView);
        Deleted = Before - List.Count();
        QCoreApplication::processEvents();
    }
    State.counters["deleted"] = double(Deleted);
}
BENCHMARK(BM_DeleteEverySecondRow)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SelectMatching(benchmark::State& State)
{
    TFetchwellAddonForm& F = Form();
    if (F.URLs().Count() != Rows) {
        Fill(F);
        QCoreApplication::processEvents();
    }
    struct TCase {
        const char* Pattern;
        int Column;
        bool RegExp;
    };
    static const TCase Cases[] = {
        {"*.gif", 3, false},
        {"*host1?.example.org", 1, false},
        {"/files/set3/*", 2, false},
        {"https://*/part7/*.jpg", 0, false},
        {"^https?://www\\.host(1|2)[0-9]\\.example\\.org/files/set[0-9]+/part5", 0, true},
    };
    const TCase& C = Cases[State.range(0)];
    std::size_t Matched = 0;
    for (auto _ : State) {
        F.URLs().SelectOnly(TURLList::npos, TURLList::npos);
        const auto Old = SetSelectMatchingFunction([&](TMatchChoice& Choice) {
            Choice = {C.Pattern, C.Column, C.RegExp, false};
            return 1;
        });
        F.miSelectMatchingClick(&F);
        SetSelectMatchingFunction(Old);
        QCoreApplication::processEvents();
        Matched = F.URLs().SelCount();
    }
    State.SetLabel(C.Pattern);
    State.counters["rows"] = double(F.URLs().Count());
    State.counters["matched"] = double(Matched);
}
BENCHMARK(BM_SelectMatching)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the columns of the link's text and of the check

// The page of the million URLs, each link with a text of its own.
const std::string& PageWithText()
{
    static const std::string Page = [] {
        const char* Words[] = {"Release notes", "Windows installer, 64-bit", "Photo", "Source archive",
            "Manual (PDF)", "Checksums", "Episode", "Download"};
        std::string P = "<!DOCTYPE html><html><body>\n";
        std::mt19937 Random(7);
        for (const std::string& U : URLs()) {
            P += "<a href=\"" + U + "\">";
            P += Words[Random() % 8];
            P += " " + std::to_string(Random() % 100000) + "</a>\n";
        }
        return P + "</body></html>\n";
    }();
    return Page;
}

// What a check of every row would have found: types by the file name, sizes from a
// few bytes to a gigabyte (none for one row in ten), a status, and one row in twenty
// redirected.
void CheckAll(TURLList& List)
{
    std::mt19937 Random(9);
    const char* Types[] = {"image/jpeg", "image/gif", "text/html", "application/zip", "application/pdf"};
    const char* Statuses[] = {"200 OK", "200 OK", "200 OK", "404 Not Found", "403 Forbidden"};
    for (std::size_t I = 0; I < List.Count(); ++I) {
        TLinkCheckResult R;
        R.Outcome = TLinkCheckResult::TOutcome::Alive;
        R.Type = Types[Random() % 5];
        R.Size = Random() % 10 == 0 ? -1 : static_cast<std::int64_t>(Random() % (1u << 30));
        R.Status = Statuses[Random() % 5];
        if (Random() % 20 == 0)
            R.FinalURL = "https://mirror.example.org/" + std::to_string(I);
        List.SetCheckResult(List.Row(I).FullURL(), std::move(R));
    }
}

void ImportWithText(TFetchwellAddonForm& F)
{
    const std::string& Page = PageWithText();
    F.ImportPage(Page, "utf-8", "http://www.example.org/", "the page", true, [] {});
}

// The window with every column shown, holding the page's rows, all checked.
TFetchwellAddonForm& CheckedForm()
{
    TFetchwellAddonForm& F = Form();
    F.miClassicLinkRules->setChecked(false);
    for (int Field = TURLList::colText; Field < TURLList::colCount; ++Field)
        if (QAction* Item = F.ColumnItem(Field); !Item->isChecked())
            Item->trigger();
    if (F.URLs().Rules() != TLinkRules::Web || F.URLs().Count() < Rows / 2 || !F.URLs().CheckResult(0)) {
        ImportWithText(F);
        CheckAll(F.URLs());
        F.ListView->ItemsChanged();
        QCoreApplication::processEvents();
    }
    return F;
}

void BM_ImportWithText(benchmark::State& State)
{
    PageWithText();
    TFetchwellAddonForm& F = Form();
    F.miClassicLinkRules->setChecked(false);
    for (auto _ : State) {
        State.PauseTiming();
        F.Trash(nullptr);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        ImportWithText(F);
        QCoreApplication::processEvents();
    }
    State.counters["rows"] = double(F.URLs().Count());
}
BENCHMARK(BM_ImportWithText)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SortWithText(benchmark::State& State)
{
    TFetchwellAddonForm& F = CheckedForm();
    const int Column = static_cast<int>(State.range(0));
    for (auto _ : State) {
        // Every click sorts; the direction alternates.
        F.ListViewColumnClick(F.ListView, Column);
        QCoreApplication::processEvents();
    }
    State.SetLabel(TSortState::ColumnName(Column));
    State.counters["rows"] = double(F.URLs().Count());
}
BENCHMARK(BM_SortWithText)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_SelectMatchingWithText(benchmark::State& State)
{
    TFetchwellAddonForm& F = CheckedForm();
    struct TCase {
        const char* Label;
        TMatchChoice Choice;
    };
    static const TCase Cases[] = {
        {"text *installer*", {"*installer*", 4, false, false}},
        {"text regexp", {"^(photo|episode) 1[0-9]+$", 4, true, false}},
        {"type image/*", {"image/*", 5, false, false}},
        {"size *MiB", {"*MiB", 6, false, false}},
        {"status 404*", {"404*", 7, false, false}},
        {"kind images", {"", 0, false, false, 1}},
        {"kind archives, at least 100 MiB", {"", 0, false, false, 4, 1, 100, 1}},
        {"at most 512 KiB", {"", 0, false, false, 0, 2, 512, 0}},
    };
    const TCase& C = Cases[State.range(0)];
    std::size_t Matched = 0;
    for (auto _ : State) {
        F.URLs().SelectOnly(TURLList::npos, TURLList::npos);
        const auto Old = SetSelectMatchingFunction([&](TMatchChoice& Choice) {
            Choice = C.Choice;
            return 1;
        });
        F.miSelectMatchingClick(&F);
        SetSelectMatchingFunction(Old);
        QCoreApplication::processEvents();
        Matched = F.URLs().SelCount();
    }
    State.SetLabel(C.Label);
    State.counters["rows"] = double(F.URLs().Count());
    State.counters["matched"] = double(Matched);
}
BENCHMARK(BM_SelectMatchingWithText)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(5);

bool ListFileMade = false;

// A list file of a million URLs, written once per process.
const std::string& ListFile()
{
    static const std::string Name = [] {
        char Pattern[] = "/tmp/linkfold-bench-XXXXXX";
        const int Fd = mkstemp(Pattern);
        std::string Text;
        for (const std::string& U : URLs())
            Text += U + "\r\n";
        if (Fd < 0 || write(Fd, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
            std::abort();
        close(Fd);
        ListFileMade = true;
        return std::string(Pattern);
    }();
    return Name;
}

void BM_LoadList(benchmark::State& State)
{
    TFetchwellAddonForm& F = Form();
    const std::string& File = ListFile();
    for (auto _ : State) {
        State.PauseTiming();
        F.Trash(nullptr);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        {
            TListViewUpdate Bracket(*F.ListView);
            F.LoadList(File);
        }
        QCoreApplication::processEvents();
    }
    State.counters["rows"] = double(F.URLs().Count());
}
BENCHMARK(BM_LoadList)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveList(benchmark::State& State)
{
    TFetchwellAddonForm& F = Form();
    F.Trash(nullptr);
    F.LoadList(ListFile());
    const std::string Out = ListFile() + ".saved.lkf";
    F.ListFileName = Out;
    for (auto _ : State)
        F.SaveList(true);
    std::remove(Out.c_str());
    State.counters["rows"] = double(F.URLs().Count());
}
BENCHMARK(BM_SaveList)->Unit(benchmark::kMillisecond)->Iterations(3);

// The import command from the open dialog's Ok to the sorted list: a generated
// document of 50 MB with about 500,000 links, into an empty list, under the web rules
// (Arg 0) and under the classic rules (Arg 1). The switch is set for the run only.
std::string PageFileName; // the generated page, removed at the end

void BM_ImportCommand(benchmark::State& State)
{
    static const std::string Document = [] {
        char Pattern[] = "/tmp/linkfold-bench-page-XXXXXX";
        const int Fd = mkstemp(Pattern);
        bench::TGenerateOptions Options;
        Options.Bytes = 50u * 1000u * 1000u;
        const std::string Text = bench::GenerateHTML(Options);
        if (Fd < 0 || write(Fd, Text.data(), Text.size()) != static_cast<ssize_t>(Text.size()))
            std::abort();
        close(Fd);
        PageFileName = Pattern;
        return std::string(Pattern);
    }();
    TFetchwellAddonForm& F = Form();
    const bool WasClassic = F.miClassicLinkRules->isChecked();
    F.miClassicLinkRules->setChecked(State.range(0) != 0);
    const auto Old
        = SetOpenDialogFunction([](std::string& URL, std::string& FileName, bool& Clear, bool& Web) {
              URL = "http://www.example.com/pages/";
              FileName = Document;
              Clear = true;
              Web = false;
              return 1;
          });
    for (auto _ : State) {
        State.PauseTiming();
        F.Trash(nullptr);
        QCoreApplication::processEvents();
        State.ResumeTiming();
        F.ImportHTML(&F);
        QCoreApplication::processEvents();
    }
    SetOpenDialogFunction(Old);
    F.miClassicLinkRules->setChecked(WasClassic);
    State.counters["rows"] = double(F.URLs().Count());
}
BENCHMARK(BM_ImportCommand)->ArgName("classic")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    bench::TUnattendedApplication App(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheForm.reset();
    if (ListFileMade)
        std::remove(ListFile().c_str());
    if (!PageFileName.empty())
        std::remove(PageFileName.c_str());
    return 0;
}
