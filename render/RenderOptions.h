#pragma once
// The command line of quorvel-render: what to read, where to write, in which
// formats, and how the chart looks (the window's defaults unless told).
#include "ChartFormats.h"
#include "ChartRenderer.h"
#include "ObservationFile.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The formats are those the chart's files are made in.
using ChartFormat = ChartFileFormat;

// The format's file extension without the dot: "emf", "wmf", ...
const char* FormatExtension(ChartFormat format);

// The chart drawn of each input: the monthly chart, or the frequency wind rose.
enum class ChartKind { Monthly, Rose };

// The palettes --palette names, the first the default.
extern const std::vector<std::string_view> RosePaletteNames;

struct RenderOptions {
    std::vector<std::string> Inputs;  // table files; "-" is standard input
    std::string Output;               // -o: the one input's file; "-" is standard output
    std::string Directory;            // -d: each input as DIR/NAME.EXT
    std::vector<ChartFormat> Formats; // never empty after parsing
    ChartAppearance Look;             // the window's defaults
    int Width = 553;                  // the window's image box
    int Height = 385;
    double Scale = 1.0;              // PNG device pixels per chart pixel
    bool ScaleGiven = false;         // --scale, which only PNG charts take
    bool FontFamilyGiven = false;    // --font-family, which may not be installed
    bool Recursive = false;          // -r: folders' .csv, .tsv, .txt, .dat and .nc files, the structure kept under -d
    unsigned Jobs = 0;               // -j: inputs worked on at once; 0 is one a core
    bool Quiet = false;              // -q: no progress bar, summaries or warnings; faults still
    bool Table = false;              // --table: the monthly table written instead of charts
    ObservationOptions Observations; // how observation files are read
    ChartKind Chart = ChartKind::Monthly; // --chart
    // With --chart rose, its sectors, classes and panels are in
    // Observations.Rose (the classes in Observations.Unit, the calm speed
    // Observations.CalmBelow); these say how it is drawn.
    std::optional<double> RoseScaleMax;                          // --scale-max PERCENT: every rose's outer ring
    bool RoseScaleEach = false;                                  // --scale-max each: each rose's own outer ring
    bool Split = false;                                          // --split: each panel its own file under -d
    std::string Palette = std::string(RosePaletteNames.front()); // --palette
    // As parsed, before Observations.Rose is made of them.
    RoseOptions Rose;
    std::vector<double> RoseClasses;           // --classes; empty: the unit's default
    std::vector<std::string> RoseOptionsGiven; // their names, for the fault of a rose option without a rose
    bool Help = false;
    bool Version = false;
};

// A command line that cannot be followed; the program shows the message and
// the usage text and ends with status 2.
class EUsageError : public std::runtime_error {
public:
    explicit EUsageError(const std::string& message) : std::runtime_error(message) {}
};

// One use of an option on the command line, for its effect: the name as
// written ("-o" or "--output"), its value, and what it sets.
struct OptionUse;

// An option of the command line. The parser and the usage text both work
// from RenderOptionList(), and the manual's list of options is held against it.
struct OptionDefinition {
    std::string_view Name;         // written --NAME
    char Short;                    // written -S; 0 for none
    std::string_view Value;        // the value's name in the usage text; empty for a flag
    std::string Help;              // the usage text's words; a "\n" starts a new line
    std::string_view Group;        // its section of the usage text and of the manual
    void (*Set)(const OptionUse&); // throws EUsageError
};

// Every option, in the order of the usage text.
const std::vector<OptionDefinition>& RenderOptionList();

// Reads the arguments after the program's name. Throws EUsageError.
RenderOptions ParseRenderArguments(const std::vector<std::string>& args);

// What the options ask for that cannot be done as asked, each a line for
// standard error: --scale without a PNG to apply to. (A --font-family that is
// not installed is told by the drawing, RenderCharts::LookWarnings.)
std::vector<std::string> RenderOptionWarnings(const RenderOptions& options);

// The text --help prints, and a usage error after its message.
const char* RenderUsageText();

// A colour as the options take it: "#RRGGBB" or one of SVG's colour names,
// read as the toolkit reads them;
// throws EUsageError naming the option.
TColor ParseColorOption(const std::string& option, const std::string& value);
