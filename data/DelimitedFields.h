#pragma once
// Delimited text as both input files are read: the lines cut from bytes that
// come in pieces, the fields of a line, and the numbers in the fields.
//
// Lines: LF or CRLF ends, a UTF-8 byte-order mark before the first, at most
// MaxLineBytes each; blank lines and comment lines are not handed on.
//
// Fields: a field may stand in double quotes, which keep separators and
// blanks within it, and a quote inside is written twice ("a ""b"", c"), as
// spreadsheets write them. A quote that does not open a field is an ordinary
// character (5" is a field). The blanks around a field, within its quotes or
// not, are not part of it.
//
// Example, the fields of every line of a file fed in pieces:
//
//     LineReader lines;
//     FieldSplitter splitter;
//     std::optional<Dialect> dialect;
//     std::string scratch;
//     auto onLine = [&](std::string_view line) {
//         if (!dialect)
//             dialect = Dialect::Of(FindSeparator(line)); // the first line decides
//         if (const char* fault = splitter.Split(line, *dialect))
//             throw InputError(lines.Number(), fault);
//         for (std::string_view field : splitter.Fields())
//             if (const std::optional<double> value = ReadNumber(field, *dialect, scratch))
//                 ...;
//     };
//     lines.Feed(piece, onLine);  // for each piece as it comes
//     lines.Finish(onLine);       // a last line without its line end
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A fault of an input file: the message names what was expected; the line is
// the file's 1-based line number, 0 for a fault of the file as a whole (a
// month without observations, a file that cannot be read).
class InputError : public std::runtime_error {
public:
    InputError(std::size_t line, const std::string& message) : std::runtime_error(message), FLine(line) {}
    std::size_t Line() const { return FLine; }

private:
    std::size_t FLine;
};

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text without the blanks (spaces and tabs) at either end.
inline std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// ASCII letters compared without their case ("Valid" is "VALID").
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i], y = b[i];
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y))
            return false;
    }
    return true;
}

// The separator of fields between runs of blanks (spaces and tabs).
constexpr char BlankRuns = 0;

// How a file writes its fields and numbers.
struct Dialect {
    char Separator = BlankRuns; // a byte between fields, or BlankRuns
    char Quote = '"';           // opens and closes a field; doubled within one
    char Comment = '#';         // a line starting with it, after any blanks, is skipped
    bool DecimalComma = true;   // "," is a decimal mark besides "."

    // A comma is a decimal mark wherever it does not separate the fields.
    static constexpr Dialect Of(char separator) { return {separator, '"', '#', separator != ','}; }
};

// The separator a header or first row shows: a tab, else a semicolon, else a
// comma (outside the fields' quotes), else runs of blanks.
char FindSeparator(std::string_view line);

class FieldSplitter {
public:
    // Splits the line by the dialect's separator and quote. Returns nullptr,
    // or why the line has no fields: a quoted field not closed on its line,
    // or text between a closing quote and the next separator.
    const char* Split(std::string_view line, const Dialect& dialect);
    const char* Split(std::string_view line, char separator) { return Split(line, Dialect::Of(separator)); }
    // Views into the line, or into this splitter for a field whose doubled
    // quotes were made single; valid until the next Split.
    std::vector<std::string_view>& Fields() { return FFields; }

private:
    std::vector<std::string_view> FFields;
    std::string FUnquoted;
};

// True when the line has the byte `c` outside the fields' double quotes.
bool HasUnquoted(std::string_view line, char c);

// A finite decimal number: an optional sign, digits with "." (or, where the
// dialect says, ",") as the decimal mark, an optional exponent; no words such
// as "inf" or "nan". `scratch` keeps a field whose decimal comma is made a
// point. (A table file's strength is read as the grid reads a typed one, with
// the same decimal marks: see TableFile.cpp.)
inline std::optional<double> ReadNumber(std::string_view field, const Dialect& dialect, std::string& scratch);

// The common short forms, "5.2", "270", "-3.25": up to 15 digits, perhaps
// with a decimal point between them. Their digits make an integer that a
// double holds exactly, divided by an exact power of ten: one correctly
// rounded division, the value from_chars reads too. False for any other form.
inline bool ReadShortDecimal(std::string_view s, double& value)
{
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = p != end && *p == '-';
    p += negative;
    std::uint64_t digits = 0;
    const char* const start = p;
    while (p != end && static_cast<unsigned>(*p - '0') < 10)
        digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
    std::ptrdiff_t count = p - start, decimals = 0;
    if (count == 0)
        return false;
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        while (p != end && static_cast<unsigned>(*p - '0') < 10)
            digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
        decimals = p - fraction;
        if (decimals == 0)
            return false;
        count += decimals;
    }
    if (p != end || count > 15)
        return false;
    const double whole = static_cast<double>(digits);
    const double magnitude = decimals == 0 ? whole : whole / PowersOfTen[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// ReadNumber for the forms ReadShortDecimal does not read.
std::optional<double> ReadOtherNumber(std::string_view field, const Dialect& dialect, std::string& scratch);

inline std::optional<double> ReadNumber(std::string_view field, const Dialect& dialect, std::string& scratch)
{
    if (double value; ReadShortDecimal(field, value))
        return value;
    return ReadOtherNumber(field, dialect, scratch);
}

// Cuts bytes fed in pieces of any size into lines, and hands on each line
// that is neither blank nor a comment, without its line end (and the first
// without a byte-order mark). It keeps one line at most, so that any input is
// read in the same memory: a longer one throws InputError.
class LineReader {
public:
    static constexpr std::size_t MaxLineBytes = 65536;

    explicit LineReader(char comment = Dialect().Comment) : FComment(comment) {}

    // Calls onLine(line) for each line that ends within bytes.
    template <class OnLine> void Feed(std::string_view bytes, OnLine&& onLine)
    {
        Feed(bytes, onLine, [](std::string_view) { return Run{}; });
    }

    // Whole lines a reader took at once: their bytes, line ends included,
    // and their number.
    struct Run {
        std::size_t Bytes = 0, Lines = 0;
    };
    // As above, but each time no line is pending, takeRun(rest) may first
    // take some whole lines from the start of the rest, each one that would
    // be handed on (no blank or comment line, no byte-order mark, no line
    // too long), and says how much it took; the lines after go on as above.
    template <class OnLine, class TakeRun> void Feed(std::string_view bytes, OnLine&& onLine, TakeRun&& takeRun)
    {
        while (!bytes.empty()) {
            if (FPending.empty()) {
                const Run run = takeRun(bytes);
                bytes.remove_prefix(run.Bytes);
                FNumber += run.Lines;
                if (bytes.empty())
                    return;
            }
            const void* newline = std::memchr(bytes.data(), '\n', bytes.size());
            const std::size_t end = newline ? static_cast<const char*>(newline) - bytes.data() : bytes.size();
            if (FPending.size() + end > MaxLineBytes + 1) // + 1: room for a CR
                throw TooLong(FNumber + 1);
            if (!newline) {
                FPending.append(bytes);
                return;
            }
            if (FPending.empty()) {
                Hand(bytes.substr(0, end), onLine);
            } else {
                FPending.append(bytes.substr(0, end));
                Hand(FPending, onLine);
                FPending.clear();
            }
            bytes.remove_prefix(end + 1);
        }
    }

    // Hands on the last line when the text does not end with a line end.
    template <class OnLine> void Finish(OnLine&& onLine)
    {
        if (FPending.empty())
            return;
        const std::string last = std::move(FPending);
        FPending.clear();
        Hand(last, onLine);
    }

    // Numbers the lines from lines + 1, as if that many had come before: a
    // part of a file read on its own, whose first line is no file's first.
    void ContinueFrom(std::size_t lines) { FNumber = lines; }

    // The 1-based number of the line handed on last, which is also how many
    // lines (blank and comment lines among them) have been read.
    std::size_t Number() const { return FNumber; }

private:
    static InputError TooLong(std::size_t line);

    template <class OnLine> void Hand(std::string_view line, OnLine& onLine)
    {
        ++FNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > MaxLineBytes)
            throw TooLong(FNumber);
        if (FNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        const std::string_view text = TrimBlanks(line);
        if (text.empty() || text.front() == FComment)
            return;
        onLine(line);
    }

    char FComment;
    std::string FPending; // the start of a line whose end has not come yet
    std::size_t FNumber = 0;
};
