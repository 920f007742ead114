// A table's chart as PDF in memory on one core, against gnuplot's cairo PDF
// of the same table: one gnuplot process draws N charts to N pdfcairo files
// on a memory file system and times them itself, so that its start is not
// counted (skipped where gnuplot is not installed).
#include "BenchSupport.h"
#include "ChartRenderer.h"
#include "PdfWriter.h"
#include "QtFonts.h"
#include "WindData.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The table recorded, month names shown, and written as PDF: by the
// program's writer (0) or by Qt's through a painter (1), its fallback.
void BM_PdfOfTableChart(benchmark::State& state)
{
    RecordAndWrite(state, state.range(0) == 0 ? PdfBytes : QtPdfBytes, true);
}
BENCHMARK(BM_PdfOfTableChart)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Apply(AddFastest);

// A folder on a memory file system where there is one; removed at exit.
class GnuplotScratch {
public:
    GnuplotScratch()
    {
        std::string name = (std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
        name += "/quorvel-pdf-XXXXXX";
        if (!mkdtemp(name.data()))
            return;
        FFolder = name;
        if (std::FILE* f = std::fopen(Table().c_str(), "w")) {
            std::fputs("Month,Strength,Direction\n", f);
            ResetWindData(); // the table the program's charts are drawn from
            for (int i = 0; i < WindDataCount; ++i) {
                const TWindRecord& m = WindData[i];
                std::fprintf(f, "%s,%g,%g\n", QString::fromStdU16String(m.Month).toUtf8().constData(), m.Strength,
                             m.Direction);
            }
            FOk = std::fclose(f) == 0;
        }
    }
    ~GnuplotScratch()
    {
        if (!FFolder.empty())
            std::filesystem::remove_all(FFolder);
    }
    bool Ok() const { return FOk; }
    const std::string& Folder() const { return FFolder; }
    std::string Table() const { return FFolder + "/table.csv"; }

private:
    std::string FFolder;
    bool FOk = false;
};

// Seconds a chart as one gnuplot process reports for `charts` of them, each
// to its own file; negative when it fails.
double GnuplotSecondsPerChart(const GnuplotScratch& scratch, int charts)
{
    const std::string script = "set terminal pdfcairo size 553/96.0,385/96.0; set polar; set angles degrees; "
                               "set datafile separator ','; unset key; set print '-'; t0 = time(0.0); "
                               "do for [i=1:" +
                               std::to_string(charts) + "] { set output sprintf('" + scratch.Folder() +
                               "/%06d.pdf', i); plot '" + scratch.Table() +
                               "' skip 1 using (90-\\$3):2 with impulses }; set output; "
                               "print sprintf('%.9f', (time(0.0) - t0) / " +
                               std::to_string(charts) + ")";
    const std::string command = "gnuplot -e \"" + script + "\" 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    double seconds = -1;
    if (std::fscanf(p, "%lf", &seconds) != 1)
        seconds = -1;
    return pclose(p) == 0 ? seconds : -1;
}

void BM_GnuplotCairoPdf(benchmark::State& state)
{
    static const GnuplotScratch scratch;
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0) {
        state.SkipWithError("gnuplot is not installed (the gnuplot-nox package)");
        return;
    }
    if (!scratch.Ok()) {
        state.SkipWithError("no scratch folder for the table");
        return;
    }
    for (auto _ : state) {
        const double seconds = GnuplotSecondsPerChart(scratch, 200);
        if (seconds <= 0) {
            state.SkipWithError("gnuplot did not write its charts");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::error_code error;
    state.counters["bytes"] = double(std::filesystem::file_size(scratch.Folder() + "/000001.pdf", error));
}
BENCHMARK(BM_GnuplotCairoPdf)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3)->Apply(AddFastest);

} // namespace
