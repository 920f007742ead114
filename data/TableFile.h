#pragma once
// The monthly table file: twelve rows of "strength, direction" in month
// order, or "month, strength, direction" with the months in any order.
//
// Fields are separated by a comma, a semicolon, a tab or runs of spaces, as
// the first data row shows; a field may stand in double quotes. Numbers use
// "." as the decimal mark; "," is one too unless it separates the fields. A
// first row without any number in it is a header. The lines are those of
// LineReader: blank lines and "#" comments skipped, UTF-8 with or without a
// byte-order mark, LF or CRLF line ends.
#include "DelimitedFields.h"
#include "WindData.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using MonthlyTable = std::array<TWindRecord, WindDataMax>;

// A fault of an input named by its file: "FILE:LINE: message", or "FILE:
// message" when no line is to blame (a file that cannot be read). The data's
// one error, InputError, with the file's name; what the readers throw
// without a name becomes one of these where the name is known.
class ETableFileError : public InputError {
public:
    // The file's name is shown as MessageText shows it.
    ETableFileError(const std::string& file, std::size_t line, const std::string& message);
    const std::string& File() const { return FFile; }
    const std::string& Message() const { return FMessage; }

private:
    std::string FFile;
    std::string FMessage;
};

// The reader: feed the file's bytes in pieces of any size, then Finish. It
// keeps one line at most (of up to MaxLineBytes) and stops at the first row
// past the table's end, so that any input is refused in the same memory.
// Every fault throws ETableFileError.
class MonthlyTableReader {
public:
    static constexpr std::size_t MaxLineBytes = LineReader::MaxLineBytes;

    explicit MonthlyTableReader(std::string name); // what fault messages call the file
    void Feed(std::string_view bytes);
    MonthlyTable Finish();

private:
    void Line(std::string_view line);
    void Row(std::string_view line);
    const std::vector<std::string_view>& Split(std::string_view line, const Dialect& dialect);
    ETableFileError Fault(const std::string& message) const;

    std::string FName;
    LineReader FLines;
    bool FFirstContent = true;           // no row seen yet: the next may be a header
    Dialect FDialect = Dialect::Of(','); // the first data row's
    std::size_t FFieldCount = 0;         // the first data row's, 0 before it
    MonthlyTable FTable;
    std::array<std::size_t, 12> FSeenOn{}; // line of each month's row, 0 while missing
    int FRows = 0;
    FieldSplitter FSplitter;
};

// Reads the table from the file's text; name is what fault messages call
// the file. Month names are the table's English ones, whatever the file
// wrote.
MonthlyTable ParseMonthlyTable(std::string_view text, const std::string& name);

// Reads the file at path ("-" is standard input, called "<stdin>").
MonthlyTable ReadMonthlyTableFile(const std::string& path);

// The table as a table file: a header row "month,strength,direction", then
// "January,4.5,270" and so on; "." decimals, strengths with 15 significant
// digits, as the grid shows them.
std::string MonthlyTableFileText(const MonthlyTable& table);
