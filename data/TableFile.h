#pragma once
// The monthly table file: twelve rows of "strength, direction" in month
// order, or "month, strength, direction" with the months in any order.
//
// Fields are separated by a comma, a semicolon, a tab or runs of spaces, as
// the first data row shows. Numbers use "." as the decimal mark; "," is one
// too unless it separates the fields. A first row without any number in it
// is a header; blank lines and lines starting with "#" are skipped. UTF-8
// with or without a byte-order mark, LF or CRLF line ends.
#include "WindData.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

using MonthlyTable = std::array<TWindRecord, WindDataMax>;

// A fault in a table file: "FILE:LINE: message", or "FILE: message" when no
// line is to blame (a file that cannot be read).
class ETableFileError : public std::runtime_error {
public:
    ETableFileError(const std::string& file, int line, const std::string& message);
    const std::string& File() const { return FFile; }
    int Line() const { return FLine; } // 0: no line
    const std::string& Message() const { return FMessage; }

private:
    std::string FFile;
    int FLine;
    std::string FMessage;
};

// Reads the table from the file's text; name is what fault messages call
// the file. Month names are the table's English ones, whatever the file
// wrote.
MonthlyTable ParseMonthlyTable(std::string_view text, const std::string& name);

// Reads the file at path ("-" is standard input, called "<stdin>").
MonthlyTable ReadMonthlyTableFile(const std::string& path);

// The English name of month 1 .. 12.
const std::u16string& MonthName(int month);
