// Bulk runs: which inputs a walk gives and where their outputs go, the pool
// working each input once and going on after failures, and the progress bar
// drawn on a terminal only.
#include "BulkRun.h"
#include "JobLimits.h"
#include "Progress.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owns one folder of its own below /tmp: the constructor makes it and the destructor removes it
// with its contents, so a path got from here is good only while the object lives.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/quorvel-bulk-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }
    fs::path File(const fs::path& relative, const std::string& text = "") const
    {
        // An ofstream makes no folders, so the parents come first. The stream is a temporary,
        // closed at the end of its statement, so the text is in the file before the path is
        // returned.
        fs::create_directories((path_ / relative).parent_path());
        std::ofstream(path_ / relative) << text;
        return path_ / relative;
    }

private:
    fs::path path_;
};

using Walked = std::vector<std::pair<std::string, std::string>>; // path, output stem or "! error", in order

// The walk of arguments below tmp, its paths and messages shown below tmp.
Walked Walk(const TempFolder& tmp, const std::vector<std::string>& arguments, bool recursive,
            const WalkOutputs& outputs = {})
{
    // The slash belongs to the prefix, so that what remains is a relative path: the temporary
    // folder's "…/r/a.csv" is shown as "r/a.csv".
    const std::string prefix = tmp.Path().string() + "/";
    auto shown = [&](std::string text) {
        // A message can hold more than one path, so each occurrence is cut out. Every turn
        // shortens the text by the prefix, which ends the loop.
        for (std::size_t at; (at = text.find(prefix)) != std::string::npos;)
            text.erase(at, prefix.size());
        return text;
    };
    std::vector<std::string> paths;
    // "-" goes to the walk as it stands, not as a file of that name. The others are joined as
    // plain text, so the trailing slash of "stations/" reaches the walk too.
    for (const std::string& a : arguments)
        paths.push_back(a == "-" ? a : prefix + a);
    WalkOutputs below = outputs;
    // An empty folder has to stay empty, for joining it would name the temporary folder itself. A
    // "." is joined like other names, which is why one expected message reads "./stations/z/b.*"
    // once the prefix is cut.
    if (!below.Folder.empty())
        below.Folder = tmp.Path() / below.Folder;
    Walked walked;
    InputWalk walk(paths, recursive, below);
    // A fault takes a place in the sequence like a readable input does. Its message stands where
    // the stem would, marked with "! " to tell the two apart.
    while (const auto input = walk.Next())
        walked.emplace_back(shown(input->Path.string()),
                            input->Error.empty() ? input->OutputStem.string() : "! " + shown(input->Error));
    // The count is worked out apart from the walk and has to agree with it, faults included: a
    // folder given without recursion is one entry in both. Being here, the check runs for each
    // case that uses this helper.
    EXPECT_EQ(CountInputs(paths, recursive, below), walked.size());
    return walked;
}

const std::string NoInput = "! no .csv, .tsv, .txt, .dat or .nc file below it";
const std::string Folder = "! a folder; -r reads the .csv, .tsv, .txt, .dat and .nc files below it";
// The earlier name is written as the message shows it: the bare "a.TSV" for namesakes within a
// folder, but the path "x/c.csv" for files named as arguments.
std::string ReplacesOutputsOf(const std::string& earlier)
{
    return "! its outputs would replace those of " + earlier + ", of the same name; rename one of them";
}

// Which inputs a walk gives, in which order, and where their outputs go.
// Files are made in the reverse order of their names, so that a folder's own
// order is not already the sorted one.
TEST(InputWalk, InputsInOrderAndWhereTheirOutputsGo)
{
    // Besides inputs, the tree holds notes.md and e.csv.bak, which a walk has to pass over. B.TSV
    // and f.NC show that the case of an extension does not matter, and B.TSV sorts before a.csv
    // because capitals come first in byte order.
    const std::vector<std::string> stations{"stations/b.csv",
                                            "stations/a.csv",
                                            "stations/B.TSV",
                                            "stations/m.csv",
                                            "stations/notes.md",
                                            "stations/north/c.txt",
                                            "stations/north/coast/d.csv",
                                            "stations/north/coast/e.csv.bak",
                                            "stations/north/f.NC",
                                            "single/x.dat"};
    // Names, arguments and the output folder are relative to the case's own temporary folder, but
    // a link's target is stored as written and so counts from the link's own place. Expected order
    // is by the bytes of whole names: "a-.csv" precedes "a.Csv" as '-' is below '.', and "a.c.txt"
    // precedes "a.csv" as '.' is below 's'.
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::string>> links; // name, target
        std::vector<std::string> arguments;
        bool recursive;
        WalkOutputs outputs;
        Walked walked;
    } cases[] = {
        {"one folder: sorted by name, folders where their names fall, its structure kept",
         stations,
         {{"stations/north/loop", ".."}},
         {"stations"},
         true,
         {},
         {{"stations/B.TSV", "B"},
          {"stations/a.csv", "a"},
          {"stations/b.csv", "b"},
          {"stations/m.csv", "m"},
          {"stations/north/c.txt", "north/c"},
          {"stations/north/coast/d.csv", "north/coast/d"},
          {"stations/north/f.NC", "north/f"}}},
        {"several: in the order given, each folder's outputs below its own name",
         stations,
         {},
         {"single/x.dat", "stations/", "-"},
         true,
         {},
         {{"single/x.dat", "x"},
          {"stations/B.TSV", "stations/B"},
          {"stations/a.csv", "stations/a"},
          {"stations/b.csv", "stations/b"},
          {"stations/m.csv", "stations/m"},
          {"stations/north/c.txt", "stations/north/c"},
          {"stations/north/coast/d.csv", "stations/north/coast/d"},
          {"stations/north/f.NC", "stations/north/f"},
          {"-", "-"}}},
        {"without recursion a folder is a fault of its own",
         stations,
         {},
         {"single/x.dat", "stations"},
         false,
         {},
         {{"single/x.dat", "x"}, {"stations", Folder}}},
        {"nothing given", {}, {}, {}, true, {}, {}},
        {"loggers' .dat tables are inputs, in any case",
         {"loggers/b.DAT", "loggers/Hourly.dat", "loggers/Hourly.dat.bak", "loggers/notes.md"},
         {},
         {"loggers"},
         true,
         {},
         {{"loggers/Hourly.dat", "Hourly"}, {"loggers/b.DAT", "b"}}},
        {"namesakes in a folder: the first by name is read",
         {"r/a.txt", "r/a.csv", "r/a.TSV", "r/b.Csv", "r/b.CSV", "r/c.tsv", "r/sub/a.txt"},
         {},
         {"r"},
         true,
         {},
         {{"r/a.TSV", "a"},
          {"r/a.csv", ReplacesOutputsOf("a.TSV")},
          {"r/a.txt", ReplacesOutputsOf("a.TSV")},
          {"r/b.CSV", "b"},
          {"r/b.Csv", ReplacesOutputsOf("b.CSV")},
          {"r/c.tsv", "c"},
          {"r/sub/a.txt", "sub/a"}}},
        {"names kept without their usual extension sort and meet as whole names",
         {"s/a.csvx.dat", "s/a.csv.txt", "s/a.csv", "s/a.c.txt", "s/a.Csv.nc", "s/a.Csv", "s/a-.csv"},
         {},
         {"s"},
         true,
         {},
         {{"s/a-.csv", "a-"},
          {"s/a.Csv", "a"},
          {"s/a.Csv.nc", "a.Csv"},
          {"s/a.c.txt", "a.c"},
          {"s/a.csv", ReplacesOutputsOf("a.Csv")},
          {"s/a.csv.txt", "a.csv"},
          {"s/a.csvx.dat", "a.csvx"}}},
        {"names that could drive a terminal are shown escaped",
         {"r/\x1b]0;x\a.csv", "r/\x1b]0;x\a.txt"},
         {{"r/\n.csv", "\x1b[2J"}},
         {"r"},
         true,
         {},
         {{"r/\n.csv", "! a symbolic link to \"\\x1B[2J\", which is not there"},
          {"r/\x1b]0;x\a.csv", "\x1b]0;x\a"},
          {"r/\x1b]0;x\a.txt", ReplacesOutputsOf("\\x1B]0;x\\x07.csv")}}},
        {"files named: the later namesake is a fault naming the earlier",
         {"x/c.csv", "y/c.txt"},
         {},
         {"x/c.csv", "y/c.txt"},
         false,
         {},
         {{"x/c.csv", "c"}, {"y/c.txt", ReplacesOutputsOf("x/c.csv")}}},
        {"a file named beside a folder holding its namesake",
         {"rootA/x.csv", "rootB/x.csv"},
         {},
         {"rootA", "rootB/x.csv"},
         true,
         {},
         {{"rootA/x.csv", "rootA/x"}, {"rootB/x.csv", "x"}}},
        {"two folders of one name: the later is a fault",
         {"data/2022/x.csv", "more/2022/x.csv", "data/2023/x.csv"},
         {},
         {"data/2022", "more/2022", "data/2023", "data/2022"},
         true,
         {},
         {{"data/2022/x.csv", "2022/x"},
          {"more/2022", "! its outputs would go to the folder \"2022\" with those of data/2022, of the same name; "
                        "give them in separate runs"},
          {"data/2023/x.csv", "2023/x"},
          {"data/2022", "! its outputs would go to the folder \"2022\" with those of data/2022, of the same name; "
                        "give them in separate runs"}}},
        {"folders without an input, links to nothing",
         {"docs/readme.md", "empty/sub/notes.md", "r/ok.csv"},
         {{"r/gone.csv", "nowhere"}, {"r/gone.md", "nowhere"}},
         {"docs", "empty", "r"},
         true,
         {},
         {{"docs", NoInput},
          {"empty", NoInput},
          {"r/gone.csv", "! a symbolic link to \"nowhere\", which is not there"},
          {"r/ok.csv", "r/ok"}}},
        {"the output folder below the folder walked is left out",
         {"in/a.csv", "in/out/a.csv", "in/out/out/a.csv", "in/outer/b.csv"},
         {},
         {"in"},
         true,
         {"in/out", {"csv"}},
         {{"in/a.csv", "a"}, {"in/outer/b.csv", "outer/b"}}},
        {"the output folder named through a link",
         {"in/a.csv", "in/out/a.csv"},
         {{"link", "in"}},
         {"in"},
         true,
         {"link/out/", {"csv"}},
         {{"in/a.csv", "a"}}},
        {"the output folder is a folder walked: those made in it left out, tables written in it faults",
         {"y.tsv", "in/a.csv", "in/y.csv", "in/in/a.csv", "in/other/b.csv", "in/z/c.csv", "other/b.csv"},
         {},
         {"y.tsv", "in", "other"},
         true,
         {"in", {"csv"}},
         {{"y.tsv", "! its outputs would be written to in/y.*, among the files read as inputs; give an output "
                    "folder outside the folders read"},
          {"in/a.csv", "in/a"},
          {"in/y.csv", "in/y"},
          {"in/z/c.csv", "in/z/c"},
          {"other/b.csv", "other/b"}}},
        {"charts written among the inputs are no inputs",
         {"y.tsv", "in/a.csv"},
         {},
         {"y.tsv", "in"},
         true,
         {"in", {"svg", "png"}},
         {{"y.tsv", "y"}, {"in/a.csv", "in/a"}}},
        {"tables beside their inputs, in folders read already",
         {"in/a.tsv", "in/b.csv", "in/sub/c.txt"},
         {},
         {"in"},
         true,
         {"in", {"csv"}},
         {{"in/a.tsv", "a"}, {"in/b.csv", "b"}, {"in/sub/c.txt", "sub/c"}}},
        {"a folder inside the output folder: tables that would land in it are faults",
         {"stations/a.csv", "stations/stations/z/b.csv", "stations/z/c.csv"},
         {},
         {"stations"},
         true,
         {".", {"csv"}},
         {{"stations/a.csv", "a"},
          {"stations/stations/z/b.csv", "! its outputs would be written to ./stations/z/b.*, among the files "
                                        "read as inputs; give an output folder outside the folders read"},
          {"stations/z/c.csv", "z/c"}}},
        {"an output folder of nothing but outputs",
         {"in/out/a.csv"},
         {},
         {"in"},
         true,
         {"in/out", {"emf", "svg"}},
         {{"in", NoInput}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, or the files of one would turn up in the walks of the next.
        TempFolder tmp;
        for (auto file = c.files.rbegin(); file != c.files.rend(); ++file)
            tmp.File(*file);
        // Links come after the files, whose making creates the folders that links such as
        // stations/north/loop stand in. A target need not exist, which is how the links to nothing
        // are made.
        for (const auto& [name, target] : c.links)
            fs::create_symlink(target, tmp.Path() / name);
        EXPECT_EQ(Walk(tmp, c.arguments, c.recursive, c.outputs), c.walked);
    }
}

TEST(InputWalk, AFolderKeepsTheNameItIsGivenBy)
{
    TempFolder tmp;
    fs::create_directories(tmp.Path() / "stations/2022");
    // The link has another name than its target, so "../../latest" tells whether the name given is
    // kept ("latest") or the link is followed ("2022").
    fs::create_directory_symlink(tmp.Path() / "stations/2022", tmp.Path() / "latest");
    const fs::path here = fs::current_path();
    // The current folder belongs to the whole process. It is put back below before tmp is removed,
    // or later tests would run from a folder that is gone.
    fs::current_path(tmp.Path() / "stations/2022");
    // "." and ".." hold no name themselves, so it has to come from the folder they lead to: from
    // stations/2022 these are "2022" and "stations". The root has none and gives an empty name.
    const struct {
        const char* folder;
        const char* name;
    } cases[] = {{"../2022", "2022"},        {"../2022/", "2022"}, {".", "2022"},
                 {"../../latest", "latest"}, {"..", "stations"},   {"/", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(FolderName(c.folder).string(), c.name) << c.folder;
    fs::current_path(here);
}

TEST(Progress, TheBarsText)
{
    struct Case {
        std::uint64_t done, total;
        // At 0 seconds there is no rate to work out, so the first line shows neither a rate nor a
        // time left.
        double seconds;
        // The line stays one column short of the width. At 80, count, percentage, rate and time of
        // the second case take 43 columns and the bar's space and brackets 3, so 79 - 46 leaves 33
        // cells; at 60 it leaves 13. A bar has at most 40 cells, as the width of 100 shows.
        int width;
        const char* line;
    };
    // 2500 done in 2 s are 1250 a second, and the 7500 left take 6 s. Percentage and filled cells
    // are rounded down, so 9999 of 10000 is 99% with 39 of 40 cells, while its time left is
    // rounded up to 0:01. In narrow terminals the bar goes first, then the time left, and at last
    // the text is cut: at 10 columns, 9 characters remain.
    const Case cases[] = {
        {0, 10000, 0, 80, "     0/10000   0% [........................................]"},
        {2500, 10000, 2, 80, "  2500/10000  25% [########.........................]  1250 charts/s  0:06 left"},
        {2500, 10000, 2, 60, "  2500/10000  25% [###..........]  1250 charts/s  0:06 left"},
        {9999, 10000, 100, 100,
         "  9999/10000  99% [#######################################.]  100 charts/s  0:01 left"},
        {3, 3, 0.5, 80, " 3/3 100% [########################################]  6 charts/s"},
        {40, 400, 1, 40, "  40/400  10%  40 charts/s  0:09 left"},
        {1, 120, 1, 30, "   1/120   0%  1 charts/s"},
        {1, 120, 1, 10, "   1/120 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ProgressLine(c.done, c.total, c.seconds, c.width), c.line);
    }
}

// A terminal of our own, to tell the bar where it may draw.
struct PseudoTerminal {
    // Both ends stay open for the object's life, since closing the primary hangs up the terminal
    // behind the secondary, the end given to the code under test.
    int primary = -1, secondary = -1;
    PseudoTerminal() { EXPECT_EQ(openpty(&primary, &secondary, nullptr, nullptr, nullptr), 0); }
    ~PseudoTerminal()
    {
        close(primary);
        close(secondary);
    }
};

TEST(Progress, OnlyOnATerminalWithMoreThanOneInput)
{
    PseudoTerminal terminal;
    // The one call that has everything a bar needs. Each call below changes a single condition:
    // the number of inputs, quiet, or the kind of descriptor.
    EXPECT_TRUE(ShowsProgress(terminal.secondary, 2, false));
    EXPECT_FALSE(ShowsProgress(terminal.secondary, 1, false));
    EXPECT_FALSE(ShowsProgress(terminal.secondary, 2, true));
    std::FILE* file = std::tmpfile();
    EXPECT_FALSE(ShowsProgress(fileno(file), 2, false));
    std::fclose(file);
}

// Each input whose name holds "bad" fails, one with "fault" fails but goes
// on; the others write a note.
const BulkWork FailTheBadOnes = [](const BulkInput& input, BulkReport& report) {
    // Only the file's own name is searched: the random part of the temporary folder's name could
    // hold "bad" by chance.
    const std::string name = input.Path.filename().string();
    // The exception ends this input's work, so its note is not reached. A fault below only
    // reports, and the note still follows it.
    if (name.find("bad") != std::string::npos)
        throw std::runtime_error(name + ":3: a direction of 400 is outside 0 to 360");
    if (name.find("fault") != std::string::npos)
        report.Fault(name + ": Cannot create file");
    report.Note(name + ": read");
};

TEST(BulkRun, EveryInputOnceAndFailuresReported)
{
    TempFolder tmp;
    // Numbers 3, 13, 23 and 33 are bad and 7 has the fault, which leaves 35 good ones.
    for (int i = 0; i < 40; ++i)
        tmp.File("in/" + std::string(i % 10 == 3 ? "bad" : i == 7 ? "fault" : "good") + std::to_string(i) + ".csv");
    std::mutex mutex;
    // A multiset keeps repeats: an input worked twice would make it larger than the set built from
    // it below.
    std::multiset<std::string> worked;
    const BulkWork work = [&](const BulkInput& input, BulkReport& report) {
        {
            // Four jobs call this work at once. The stem is noted before the work that may throw,
            // so failing inputs are counted too, and the lock is let go first so that the jobs do
            // not wait for each other's work.
            std::lock_guard lock(mutex);
            worked.insert(input.OutputStem.string());
        }
        FailTheBadOnes(input, report);
    };
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        worked.clear();
        std::ostringstream messages;
        BulkSettings settings;
        // In the second round the folder is there already, which create_directory does not treat
        // as an error. It stays empty, so the walk gives it as a fault, and the line break in its
        // name has to come out escaped as \x0A.
        fs::create_directory(tmp.Path() / "no\ninput");
        settings.Inputs = {(tmp.Path() / "in").string(), (tmp.Path() / "nothing-here.csv").string(),
                           (tmp.Path() / "no\ninput").string()};
        settings.Recursive = true;
        settings.Jobs = 4;
        settings.Quiet = quiet;
        // Standard error is a file here: no terminal to draw on.
        std::FILE* file = std::tmpfile();
        const BulkOutcome outcome = RunBulk(settings, work, messages, fileno(file));
        std::fclose(file);
        // Done are the 35 good files and nothing-here.csv, which this work never opens. Failed are
        // the four bad ones, the one with the fault and the empty folder. That folder is not given
        // to the work, hence 41 worked and not 42.
        EXPECT_EQ(outcome.Done, 36u);
        EXPECT_EQ(outcome.Failed, 6u);
        EXPECT_EQ(worked.size(), 41u);
        EXPECT_EQ(std::set<std::string>(worked.begin(), worked.end()).size(), 41u) << "an input worked twice";

        const std::string text = messages.str();
        for (const char* failure : {"bad3.csv:3: a direction",
                                    "bad13.csv:3:", "bad23.csv:3:", "bad33.csv:3:", "fault7.csv: Cannot create file",
                                    "/no\\x0Ainput: no .csv, .tsv, .txt, .dat or .nc file below it\n"})
            EXPECT_NE(text.find(failure), std::string::npos) << failure;
        // Quiet drops the notes only: the failures above are expected in both rounds.
        EXPECT_EQ(text.find("good0.csv: read") != std::string::npos, !quiet);
        EXPECT_EQ(text.find('\r'), std::string::npos) << "a bar in a file";
        EXPECT_EQ(text.find("charts/s"), std::string::npos) << "a bar in a file";
    }
}

TEST(BulkRun, TheBarOnATerminalAndClearedAtTheEnd)
{
    TempFolder tmp;
    const std::vector<std::string> inputs{tmp.File("one.csv").string(), tmp.File("bad.csv").string(),
                                          tmp.File("three.csv").string()};
    PseudoTerminal terminal;
    std::ostringstream messages;
    BulkSettings settings;
    settings.Inputs = inputs;
    settings.Jobs = 1;
    // The terminal's descriptor only decides whether a bar is drawn. The bar itself goes to the
    // message stream, where its text can be examined.
    const BulkOutcome outcome = RunBulk(settings, FailTheBadOnes, messages, terminal.secondary);
    EXPECT_EQ(outcome.Done, 2u);
    EXPECT_EQ(outcome.Failed, 1u);
    const std::string text = messages.str();
    // The bar counts inputs finished, not inputs that succeeded, so it reaches 3/3 although one
    // failed.
    EXPECT_NE(text.find("3/3 100%"), std::string::npos) << text;
    EXPECT_NE(text.find("charts/s"), std::string::npos) << text;
    EXPECT_NE(text.find("bad.csv:3: a direction of 400"), std::string::npos) << text;
    // The carriage return goes to the start of the line and the escape sequence erases from there
    // to its end. These are four characters, and nothing may follow them.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\x1b[K") << "the bar is left on the screen";

    // One input, or quiet: no bar on the terminal either.
    for (const auto& [files, quiet] :
         {std::pair{std::vector<std::string>{inputs[0]}, false}, std::pair{inputs, true}}) {
        std::ostringstream out;
        // The settings are used again, so both fields are set in each round: first a single input
        // that is not quiet, then three inputs that are.
        settings.Inputs = files;
        settings.Quiet = quiet;
        RunBulk(settings, FailTheBadOnes, out, terminal.secondary);
        const std::string plain = out.str();
        EXPECT_EQ(plain.find("charts/s"), std::string::npos) << plain;
        EXPECT_EQ(plain.find("\x1b[K"), std::string::npos) << plain;
    }
}

// Messages come out in the order of the inputs, whatever order the jobs
// finish them in: here the earlier an input, the longer its work. A step an
// input leaves for later runs on its job once every input's work has
// returned, and its lines follow its input's.
TEST(BulkRun, MessagesInTheOrderOfTheInputs)
{
    TempFolder tmp;
    std::vector<std::string> inputs, expected;
    // The lines are added in the order the work below reports them. Input 9 meets every condition
    // and has four: note, fault, step, step fault. Input 1 has a note, a step and a step fault,
    // and input 4 just its note.
    for (int i = 0; i < 12; ++i) {
        inputs.push_back(tmp.File("in" + std::to_string(i) + ".csv").string());
        expected.push_back(inputs.back() + ": note");
        if (i % 3 == 0)
            expected.push_back(inputs.back() + ": fault");
        if (i % 4 == 1)
            expected.push_back(inputs.back() + ": step after 12 inputs worked");
        if (i % 8 == 1)
            expected.push_back(inputs.back() + ": step fault");
    }
    std::atomic<int> worked{0};
    const BulkWork work = [&](const BulkInput& input, BulkReport& report) {
        const int i = std::stoi(input.Path.stem().string().substr(2));
        // Input 0 sleeps 60 ms and input 11 only 5 ms. With six jobs, input 5 is through after
        // about 35 ms, well before input 0, so lines written as they came would be out of order.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * (12 - i)));
        report.Note(input.Path.string() + ": note");
        if (i % 3 == 0)
            report.Fault(input.Path.string() + ": fault");
        // The step runs after this call has returned, so it holds its own copies of the number and
        // path. The counter can be held by reference because it outlives the run.
        if (i % 4 == 1)
            report.Later([&worked, i, path = input.Path.string(), job = std::this_thread::get_id()](BulkReport& r) {
                EXPECT_EQ(std::this_thread::get_id(), job) << "the step runs on its input's job";
                // The note comes before the throw, so a failing step still leaves this line ahead
                // of its fault.
                r.Note(path + ": step after " + std::to_string(worked.load()) + " inputs worked");
                if (i % 8 == 1)
                    throw std::runtime_error(path + ": step fault");
            });
        // Counted last, so that a step reading 12 shows that each input's work had got to its end.
        ++worked;
    };
    BulkSettings settings;
    settings.Inputs = inputs;
    settings.Jobs = 6;
    std::ostringstream messages;
    const BulkOutcome outcome = RunBulk(settings, work, messages, -1);
    // Inputs 0, 3, 6 and 9 have a fault, and the steps of 1 and 9 throw. Input 9 counts once,
    // which makes 5 failed and 7 done of 12.
    EXPECT_EQ(outcome.Done, 7u);
    EXPECT_EQ(outcome.Failed, 5u) << "the four with a fault, and the one whose step failed";
    std::vector<std::string> lines;
    std::istringstream text(messages.str());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, expected);
}

// Where the system starts fewer jobs than asked for, a warning says so and
// the jobs that started do all the work. The jobs' stacks are kept out of
// reach by a limit on the address space, in a process of its own.
TEST(BulkRun, JobsThatCannotStartAreAWarning)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer maps far more than any such limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    // Clang tells of its sanitizers through __has_feature, which needs an #if of its own: a
    // compiler without it could not parse the expression.
    GTEST_SKIP() << "a sanitizer maps far more than any such limit";
#endif
#endif
    TempFolder tmp;
    std::vector<std::string> inputs;
    for (int i = 0; i < 40; ++i)
        inputs.push_back(tmp.File("in" + std::to_string(i) + ".csv").string());
    // The child's messages and counts come back through this pipe, since memory changed after the
    // fork is not shared.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        // Room for a few stacks of 8 MiB beyond what is mapped now.
        std::ifstream status("/proc/self/status");
        // The line gives the size in kB after "VmSize:", seven characters long. stoull skips the
        // blanks before the number and stops at the unit.
        unsigned long long kib = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0)
                kib = std::stoull(line.substr(7));
        // The shift turns KiB into bytes. Of the 28 MiB added, three stacks of 8 MiB take 24 and a
        // fourth would need 32, so far fewer than 40 jobs can start.
        const rlim_t bytes = (kib << 10) + (28u << 20);
        const struct rlimit limit {
            bytes, bytes
        };
        setrlimit(RLIMIT_AS, &limit);
        BulkSettings settings;
        settings.Inputs = inputs;
        // More jobs than inputs are asked for, and the warning expected below speaks of 40, the
        // number of inputs.
        settings.Jobs = 64;
        settings.Program = "quorvel-render";
        std::atomic<int> worked{0};
        std::ostringstream messages;
        const BulkOutcome outcome = RunBulk(
            settings, [&](const BulkInput&, BulkReport&) { ++worked; }, messages, -1);
        const std::string text = messages.str() + "done " + std::to_string(outcome.Done) + " worked " +
                                 std::to_string(worked) + " jobs " + std::to_string(outcome.Jobs);
        // _exit runs no destructors, so the child does not remove the folder that the parent still
        // owns, nor does it go on with the remaining tests. Its status is 0 only if the whole text
        // was written.
        _exit(write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent's copy of the write end has to be closed, or the read below would never see the
    // end of the text and would wait for ever.
    close(out[1]);
    std::string text;
    char buffer[4096];
    // Read to the end before waiting for the child: one blocked on a full pipe could not exit.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_EQ(text.rfind("quorvel-render: warning: only ", 0), 0u) << text;
    EXPECT_NE(text.find(" of 40 jobs could be started (Resource temporarily unavailable); the run goes on with "),
              std::string::npos)
        << text;
    // The number of jobs started is left open, as it depends on how much address space the
    // machine's mappings take.
    EXPECT_NE(text.find("done 40 worked 40 jobs "), std::string::npos) << text;
}

} // namespace

// A folder of more names than the walk reads at once (some 900 of these to
// 64 KiB) gives them in the same order, and tells namesakes
// apart, wherever the listing put them.
TEST(InputWalk, AFolderOfManyNamesInOrder)
{
    TempFolder tmp;
    const std::string padding(60, 'x');
    constexpr int stems = 1500;
    std::vector<std::string> names;
    for (int n = 0; n < stems; ++n) {
        char number[8];
        // 7919 shares no factor with 1500, so each number from 0 to 1499 comes up exactly once:
        // 0000, 0419, 0838, 1257, 0176 and so on.
        std::snprintf(number, sizeof number, "%04d", (n * 7919) % stems); // made out of order
        for (const char* extension : {".txt", ".csv"}) {
            names.push_back(padding + number + extension);
            tmp.File("many/" + names.back());
        }
    }
    // With four digits in each number, byte order is also the order of the numbers, and ".csv"
    // comes right before the ".txt" of the same stem, so the loop below can go in pairs.
    std::sort(names.begin(), names.end());
    Walked expected;
    for (std::size_t i = 0; i < names.size(); i += 2) { // of each stem, the .csv first
        const std::string stem = names[i].substr(0, names[i].size() - 4);
        expected.emplace_back("many/" + names[i], stem);
        expected.emplace_back("many/" + names[i + 1], ReplacesOutputsOf(names[i]));
    }
    EXPECT_EQ(Walk(tmp, {"many"}, true), expected);
}

// The process's table of open files is grown to what the jobs will keep
// open, so that it does not grow under them; as far as the limit on open
// files allows.
TEST(JobLimits, TheTableOfOpenFilesReadyForTheJobs)
{
    // Reads the size of this process's descriptor table from the kernel. Without such a line it
    // gives 0, which fails the comparison below.
    const auto tableSize = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("FDSize:", 0) == 0)
                return std::stoull(line.substr(7));
        return 0ull;
    };
    GrowDescriptorTable(15);
    const JobLimits fit = FitJobLimits(15, 1 << 20);
    struct rlimit limit {};
    // An assertion that ends the test, since the limit is used below and would mean nothing if the
    // call failed.
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const unsigned long long wanted = 2 * fit.Group + 15;
    // The soft limit caps what can be asked for: with a group of 100 the sum is 215, and a limit
    // of 128 would lower the size expected to 128.
    EXPECT_GE(tableSize(), std::min<unsigned long long>(wanted, limit.rlim_cur));
}
