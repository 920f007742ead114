#include "TableFile.h"
#include "CellText.h"
#include "MessageText.h"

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

// Tab or semicolon when the row has one outside quotes; else a comma, unless
// a field between its commas holds a space and the row split at its spaces
// is numbers with decimal commas (then "4,8 23" is two fields, and so is
// "Jan 4,8 23" three).
char FindSeparator(std::string_view row, FieldSplitter& splitter)
{
    for (char c : {'\t', ';'})
        if (HasUnquoted(row, c))
            return c;
    if (!HasUnquoted(row, ','))
        return BlankRuns;
    if (splitter.Split(row, ',')) // a fault of the row, which its comma fields show
        return ',';
    const auto& commaFields = splitter.Fields();
    if (std::none_of(commaFields.begin(), commaFields.end(),
                     [](std::string_view f) { return f.find(' ') != std::string_view::npos; }))
        return ',';
    if (splitter.Split(row, BlankRuns))
        return ',';
    const auto& fields = splitter.Fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!ReadNumber(fields[i], true) && !(i == 0 && ReadMonth(fields[i]) != 0))
            return ',';
    return BlankRuns;
}

// A header has no number in any of its fields, whichever way they are split;
// a row that cannot be split is a data row, whose fault is then shown.
bool IsHeader(std::string_view row, FieldSplitter& splitter)
{
    if (splitter.Split(row, FindSeparator(row, splitter)))
        return false;
    const auto& fields = splitter.Fields();
    return std::none_of(fields.begin(), fields.end(),
                        [](std::string_view f) { return ReadNumber(f, true).has_value(); });
}

} // namespace

ETableFileError::ETableFileError(const std::string& file, std::size_t line, const std::string& message)
    : std::runtime_error(MessageText(file) + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " +
                         message),
      FFile(file), FLine(line), FMessage(message)
{
}

const std::u16string& MonthName(int month) { return MonthNames.at(static_cast<size_t>(month - 1)); }

MonthlyTableReader::MonthlyTableReader(std::string name) : FName(std::move(name)) {}

ETableFileError MonthlyTableReader::Fault(const std::string& message) const
{
    return ETableFileError(FName, FLineNumber, message);
}

const std::vector<std::string_view>& MonthlyTableReader::Split(std::string_view line, char separator)
{
    if (const char* fault = FSplitter.Split(line, separator))
        throw Fault(fault);
    return FSplitter.Fields();
}

void MonthlyTableReader::Feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const void* newline = std::memchr(bytes.data(), '\n', bytes.size());
        const size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - bytes.data()) : bytes.size();
        if (FPending.size() + end > MaxLineBytes + 1) // + 1: room for a CR
            throw ETableFileError(FName, FLineNumber + 1, "a line longer than " + std::to_string(MaxLineBytes) + " bytes");
        if (!newline) {
            FPending.append(bytes);
            return;
        }
        if (FPending.empty()) {
            Line(bytes.substr(0, end));
        } else {
            FPending.append(bytes.substr(0, end));
            const std::string line = std::move(FPending);
            FPending.clear();
            Line(line);
        }
        bytes.remove_prefix(end + 1);
    }
}

void MonthlyTableReader::Line(std::string_view line)
{
    ++FLineNumber;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line.size() > MaxLineBytes)
        throw Fault("a line longer than " + std::to_string(MaxLineBytes) + " bytes");
    if (FLineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    const std::string_view trimmed = TrimSpaces(line);
    if (trimmed.empty() || trimmed.front() == '#' ||
        std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c == ' ' || c == '\t'; }))
        return;
    if (FFirstContent) {
        FFirstContent = false;
        if (IsHeader(line, FSplitter))
            return;
    }
    if (FFieldCount == 0) { // the first data row: its separator and number of fields hold for all
        FSeparator = FindSeparator(line, FSplitter);
        FFieldCount = Split(line, FSeparator).size();
    }
    Row(line);
}

void MonthlyTableReader::Row(std::string_view line)
{
    const std::vector<std::string_view>& fields = Split(line, FSeparator);
    const bool withMonths = FFieldCount == 3;
    // Many fields are rather an observation file's, whose time column has a
    // name this program does not know.
    const std::string found =
        std::to_string(fields.size()) +
        (fields.size() > 3 ? ", more than a table has: for an observation file, name its time column with --time-column"
                           : "");
    if (FFieldCount != 2 && FFieldCount != 3)
        throw Fault("expected 2 fields (strength, direction) or 3 (month, strength, direction), found " + found);
    if (fields.size() != FFieldCount)
        throw Fault(withMonths ? "expected 3 fields (month, strength, direction), found " + found
                               : "expected 2 fields (strength, direction), found " + found);
    if (FRows == 12)
        throw Fault("a thirteenth row: expected 12 monthly rows");

    int month = FRows + 1;
    if (withMonths) {
        month = ReadMonth(fields[0]);
        if (month == 0)
            throw Fault("expected a month (an English name, its first three letters, or 1 to 12), found " +
                        QuotedField(fields[0]));
        if (FSeenOn[month - 1] != 0)
            throw Fault(Narrow(MonthName(month)) + " a second time (first on line " +
                        std::to_string(FSeenOn[month - 1]) + ")");
    }
    const std::string_view strengthText = fields[FFieldCount - 2];
    const std::string_view directionText = fields[FFieldCount - 1];

    const bool commaIsDecimal = FSeparator != ',';
    const std::optional<double> strength = ReadNumber(strengthText, commaIsDecimal);
    if (!strength)
        throw Fault("expected a strength (a number not below zero), found " + QuotedField(strengthText));
    if (*strength < 0)
        throw Fault("expected a strength not below zero, found " + QuotedField(strengthText));

    // Whole degrees as the grid takes them, without its hexadecimal forms.
    const int direction = IsDecimalInteger(directionText) ? CellTextToIntDef(Widen(directionText), -1) : -1;
    if (direction < 0 || direction > 360)
        throw Fault("expected a direction in whole degrees from 0 to 360, found " + QuotedField(directionText));

    FSeenOn[month - 1] = FLineNumber;
    FTable[month - 1] = {MonthName(month), *strength, static_cast<double>(direction)};
    ++FRows;
}

MonthlyTable MonthlyTableReader::Finish()
{
    if (!FPending.empty()) {
        const std::string last = std::move(FPending);
        FPending.clear();
        Line(last);
    }
    const std::size_t lastLine = std::max<std::size_t>(FLineNumber, 1);
    if (FRows == 0)
        throw ETableFileError(FName, lastLine, "expected 12 monthly rows, found none");
    const bool withMonths = FFieldCount == 3;
    for (int m = 0; m < 12; ++m)
        if (FSeenOn[m] == 0)
            throw ETableFileError(FName, lastLine,
                                  withMonths ? "no row for " + Narrow(MonthName(m + 1))
                                             : "expected 12 monthly rows, found " + std::to_string(FRows));
    return FTable;
}

MonthlyTable ParseMonthlyTable(std::string_view text, const std::string& name)
{
    MonthlyTableReader reader(name);
    reader.Feed(text);
    return reader.Finish();
}

MonthlyTable ReadMonthlyTableFile(const std::string& path)
{
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "<stdin>" : path;
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto unreadable = [&] { return ETableFileError(name, 0, std::string("cannot be read: ") + std::strerror(errno)); };
    if (fd < 0)
        throw unreadable();
    struct Closer {
        int fd;
        bool own;
        ~Closer()
        {
            if (own)
                ::close(fd);
        }
    } closer{fd, !standardInput};
    MonthlyTableReader reader(name);
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw unreadable();
        if (n == 0)
            return reader.Finish();
        reader.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
}
