#include "TableFile.h"
#include "CellText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const std::array<std::u16string, 12> MonthNames = {
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December",
};

std::string_view TrimSpaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The field as UTF-16 for the number readers; a byte outside ASCII can be
// part of no number, so it becomes a character no reader accepts.
std::u16string Widen(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (unsigned char c : s)
        out.push_back(c < 0x80 ? char16_t(c) : u'\uFFFD');
    return out;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); } // the names are ASCII

// A number as the file writes it: "." as the decimal mark, and "," as well
// when the fields are not separated by commas.
std::optional<double> ReadNumber(std::string_view field, bool commaIsDecimal)
{
    const std::u16string text = Widen(field);
    if (const auto v = CellTextToFloat(text, u'.'))
        return v;
    if (commaIsDecimal)
        return CellTextToFloat(text, u',');
    return std::nullopt;
}

bool IsDecimalInteger(std::string_view s)
{
    if (!s.empty() && (s.front() == '+' || s.front() == '-'))
        s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 1 .. 12 from an English month name (whole or its first three letters, any
// case) or a number; 0 when the field is none of these.
int ReadMonth(std::string_view field)
{
    if (IsDecimalInteger(field)) {
        const int m = CellTextToIntDef(Widen(field), 0);
        return m >= 1 && m <= 12 ? m : 0;
    }
    std::string lower(field);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    for (int m = 0; m < 12; ++m) {
        std::string name = Narrow(MonthNames[m]);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        if (lower == name || lower == name.substr(0, 3))
            return m + 1;
    }
    return 0;
}

enum class Separator { Comma, Semicolon, Tab, Spaces };

std::vector<std::string_view> SplitFields(std::string_view line, Separator sep)
{
    std::vector<std::string_view> fields;
    if (sep == Separator::Spaces) {
        line = TrimSpaces(line);
        while (!line.empty()) {
            const size_t end = std::min(line.find(' '), line.size());
            fields.push_back(line.substr(0, end));
            line = TrimSpaces(line.substr(end));
        }
        return fields;
    }
    const char c = sep == Separator::Comma ? ',' : sep == Separator::Semicolon ? ';' : '\t';
    for (;;) {
        const size_t end = line.find(c);
        fields.push_back(TrimSpaces(line.substr(0, end)));
        if (end == std::string_view::npos)
            return fields;
        line.remove_prefix(end + 1);
    }
}

// Tab or semicolon when the row has one; else a comma, unless a field
// between its commas still holds a space (then "4,8 23" is two fields with
// a decimal comma, separated by spaces).
Separator FindSeparator(std::string_view row)
{
    if (row.find('\t') != std::string_view::npos)
        return Separator::Tab;
    if (row.find(';') != std::string_view::npos)
        return Separator::Semicolon;
    if (row.find(',') != std::string_view::npos) {
        const auto fields = SplitFields(row, Separator::Comma);
        if (std::none_of(fields.begin(), fields.end(),
                         [](std::string_view f) { return f.find(' ') != std::string_view::npos; }))
            return Separator::Comma;
    }
    return Separator::Spaces;
}

// A header has no number in any of its fields, whichever way they are split.
bool IsHeader(std::string_view row)
{
    const auto fields = SplitFields(row, FindSeparator(row));
    return std::none_of(fields.begin(), fields.end(),
                        [](std::string_view f) { return ReadNumber(f, true).has_value(); });
}

struct Line {
    int number;
    std::string_view text;
};

// The lines that carry content: without the byte-order mark and line ends,
// blank lines and comments left out.
std::vector<Line> ContentLines(std::string_view text, int& lastLine)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view trimmed = TrimSpaces(line);
        if (trimmed.empty() || trimmed.front() == '#' ||
            std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c == ' ' || c == '\t'; }))
            continue;
        lines.push_back({number, line});
    }
    lastLine = std::max(number, 1);
    return lines;
}

} // namespace

ETableFileError::ETableFileError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + message),
      FFile(file), FLine(line), FMessage(message)
{
}

const std::u16string& MonthName(int month) { return MonthNames.at(static_cast<size_t>(month - 1)); }

MonthlyTable ParseMonthlyTable(std::string_view text, const std::string& name)
{
    int lastLine = 1;
    std::vector<Line> lines = ContentLines(text, lastLine);
    if (!lines.empty() && IsHeader(lines.front().text))
        lines.erase(lines.begin());
    if (lines.empty())
        throw ETableFileError(name, lastLine, "expected 12 monthly rows, found none");

    const Separator sep = FindSeparator(lines.front().text);
    const bool commaIsDecimal = sep != Separator::Comma;
    const size_t fieldCount = SplitFields(lines.front().text, sep).size();
    const bool withMonths = fieldCount == 3;

    MonthlyTable table;
    std::array<int, 12> seenOn{}; // line of each month's row, 0 while missing
    int rows = 0;
    for (const Line& line : lines) {
        const auto fields = SplitFields(line.text, sep);
        auto fault = [&](const std::string& message) { return ETableFileError(name, line.number, message); };
        if (fieldCount != 2 && fieldCount != 3)
            throw fault("expected 2 fields (strength, direction) or 3 (month, strength, direction), found " +
                        std::to_string(fields.size()));
        if (fields.size() != fieldCount)
            throw fault(withMonths ? "expected 3 fields (month, strength, direction), found " +
                                         std::to_string(fields.size())
                                   : "expected 2 fields (strength, direction), found " +
                                         std::to_string(fields.size()));
        if (rows == 12)
            throw fault("a thirteenth row: expected 12 monthly rows");

        int month = rows + 1;
        if (withMonths) {
            month = ReadMonth(fields[0]);
            if (month == 0)
                throw fault("expected a month (an English name, its first three letters, or 1 to 12), found " +
                            Quoted(fields[0]));
            if (seenOn[month - 1] != 0)
                throw fault(Narrow(MonthName(month)) + " a second time (first on line " +
                            std::to_string(seenOn[month - 1]) + ")");
        }
        const std::string_view strengthText = fields[fieldCount - 2];
        const std::string_view directionText = fields[fieldCount - 1];

        const std::optional<double> strength = ReadNumber(strengthText, commaIsDecimal);
        if (!strength)
            throw fault("expected a strength (a number not below zero), found " + Quoted(strengthText));
        if (*strength < 0)
            throw fault("expected a strength not below zero, found " + Quoted(strengthText));

        // Whole degrees as the grid takes them, without its hexadecimal forms.
        const int direction = IsDecimalInteger(directionText) ? CellTextToIntDef(Widen(directionText), -1) : -1;
        if (direction < 0 || direction > 360)
            throw fault("expected a direction in whole degrees from 0 to 360, found " + Quoted(directionText));

        seenOn[month - 1] = line.number;
        table[month - 1] = {MonthName(month), *strength, static_cast<double>(direction)};
        ++rows;
    }
    for (int m = 0; m < 12; ++m)
        if (seenOn[m] == 0)
            throw ETableFileError(name, lastLine,
                                  withMonths ? "no row for " + Narrow(MonthName(m + 1))
                                             : "expected 12 monthly rows, found " + std::to_string(rows));
    return table;
}

MonthlyTable ReadMonthlyTableFile(const std::string& path)
{
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "<stdin>" : path;
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto unreadable = [&] { return ETableFileError(name, 0, std::string("cannot be read: ") + std::strerror(errno)); };
    if (fd < 0)
        throw unreadable();
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const ETableFileError error = unreadable();
            if (!standardInput)
                ::close(fd);
            throw error;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    if (!standardInput)
        ::close(fd);
    return ParseMonthlyTable(text, name);
}
