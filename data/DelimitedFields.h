#pragma once
// The fields of one line of delimited text, quoted as spreadsheets write
// them: a field may stand in double quotes, which keep separators and blanks
// within it, and a quote inside is written twice ("a ""b"", c"). A quote
// that does not open a field is an ordinary character (5" is a field). The
// blanks around a field, within its quotes or not, are not part of it.
#include <string>
#include <string_view>
#include <vector>

// The separator of fields between runs of blanks (spaces and tabs).
constexpr char BlankRuns = 0;

class FieldSplitter {
public:
    // Splits the line at `separator` (a byte, or BlankRuns). Returns nullptr,
    // or why the line has no fields: a quoted field not closed on its line,
    // or text between a closing quote and the next separator.
    const char* Split(std::string_view line, char separator);
    // Views into the line, or into this splitter for a field whose doubled
    // quotes were made single; valid until the next Split.
    std::vector<std::string_view>& Fields() { return fields_; }

private:
    std::vector<std::string_view> fields_;
    std::string unquoted_;
};

// True when the line has the byte `c` outside the fields' quotes.
bool HasUnquoted(std::string_view line, char c);
