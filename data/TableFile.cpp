#include "TableFile.h"
#include "CellText.h"
#include "InputFile.h"
#include "MessageText.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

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

// A strength as the grid reads one typed in its cell, with the dialect's
// decimal marks: "." and, where the dialect says, ",".
std::optional<double> GridNumber(std::string_view field, const Dialect& dialect)
{
    const std::u16string text = Widen(field);
    if (const auto v = CellTextToFloat(text, u'.'))
        return v;
    if (dialect.DecimalComma)
        return CellTextToFloat(text, u',');
    return std::nullopt;
}

// Fields before the separator is known: a comma may be a decimal mark.
constexpr Dialect AnyDecimalMark = Dialect::Of(BlankRuns);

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
    for (int m = 1; m <= 12; ++m) {
        const std::string name = MonthNameText(m);
        if (EqualsIgnoringCase(field, name) || EqualsIgnoringCase(field, std::string_view(name).substr(0, 3)))
            return m;
    }
    return 0;
}

// The separator the row shows, but a comma only when no field between its
// commas holds a space or the row split at its spaces is not numbers with
// decimal commas (else "4,8 23" is two fields, and so is "Jan 4,8 23" three).
char TableSeparator(std::string_view row, FieldSplitter& splitter)
{
    if (const char separator = FindSeparator(row); separator != ',')
        return separator;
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
        if (!GridNumber(fields[i], AnyDecimalMark) && !(i == 0 && ReadMonth(fields[i]) != 0))
            return ',';
    return BlankRuns;
}

// A header has no number in any of its fields, whichever way they are split;
// a row that cannot be split is a data row, whose fault is then shown.
bool IsHeader(std::string_view row, FieldSplitter& splitter)
{
    if (splitter.Split(row, TableSeparator(row, splitter)))
        return false;
    const auto& fields = splitter.Fields();
    return std::none_of(fields.begin(), fields.end(),
                        [](std::string_view f) { return GridNumber(f, AnyDecimalMark).has_value(); });
}

} // namespace

ETableFileError::ETableFileError(const std::string& file, std::size_t line, const std::string& message)
    : InputError(line, MessageText(file) + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + message),
      FFile(file), FMessage(message)
{
}

MonthlyTableReader::MonthlyTableReader(std::string name) : FName(std::move(name)) {}

ETableFileError MonthlyTableReader::Fault(const std::string& message) const
{
    return ETableFileError(FName, FLines.Number(), message);
}

const std::vector<std::string_view>& MonthlyTableReader::Split(std::string_view line, const Dialect& dialect)
{
    if (const char* fault = FSplitter.Split(line, dialect))
        throw Fault(fault);
    return FSplitter.Fields();
}

void MonthlyTableReader::Feed(std::string_view bytes)
{
    try {
        FLines.Feed(bytes, [this](std::string_view line) { Line(line); });
    } catch (const ETableFileError&) {
        throw; // named already
    } catch (const InputError& e) {
        throw ETableFileError(FName, e.Line(), e.what());
    }
}

void MonthlyTableReader::Line(std::string_view line)
{
    if (FFirstContent) {
        FFirstContent = false;
        if (IsHeader(line, FSplitter))
            return;
    }
    if (FFieldCount == 0) { // the first data row: its separator and number of fields hold for all
        FDialect = Dialect::Of(TableSeparator(line, FSplitter));
        FFieldCount = Split(line, FDialect).size();
    }
    Row(line);
}

void MonthlyTableReader::Row(std::string_view line)
{
    const std::vector<std::string_view>& fields = Split(line, FDialect);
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
            throw Fault(MonthNameText(month) + " a second time (first on line " + std::to_string(FSeenOn[month - 1]) +
                        ")");
    }
    const std::string_view strengthText = fields[FFieldCount - 2];
    const std::string_view directionText = fields[FFieldCount - 1];

    const std::optional<double> strength = GridNumber(strengthText, FDialect);
    if (!strength)
        throw Fault("expected a strength (a number not below zero), found " + QuotedField(strengthText));
    if (*strength < 0)
        throw Fault("expected a strength not below zero, found " + QuotedField(strengthText));

    // Whole degrees as the grid takes them, without its hexadecimal forms.
    const int direction = IsDecimalInteger(directionText) ? CellTextToIntDef(Widen(directionText), -1) : -1;
    if (direction < 0 || direction > 360)
        throw Fault("expected a direction in whole degrees from 0 to 360, found " + QuotedField(directionText));

    FSeenOn[month - 1] = FLines.Number();
    FTable[month - 1] = {MonthName(month), *strength, static_cast<double>(direction)};
    ++FRows;
}

MonthlyTable MonthlyTableReader::Finish()
{
    try {
        FLines.Finish([this](std::string_view line) { Line(line); });
    } catch (const ETableFileError&) {
        throw; // named already
    } catch (const InputError& e) {
        throw ETableFileError(FName, e.Line(), e.what());
    }
    const std::size_t lastLine = std::max<std::size_t>(FLines.Number(), 1);
    if (FRows == 0)
        throw ETableFileError(FName, lastLine, "expected 12 monthly rows, found none");
    const bool withMonths = FFieldCount == 3;
    for (int m = 0; m < 12; ++m)
        if (FSeenOn[m] == 0)
            throw ETableFileError(FName, lastLine,
                                  withMonths ? "no row for " + MonthNameText(m + 1)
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
    const std::string name = InputFile::NameOf(path);
    try {
        InputFile file(path);
        MonthlyTableReader reader(name);
        char buffer[InputFile::PieceBytes];
        file.FeedTheRest(file.Read(buffer), buffer, reader);
        return reader.Finish();
    } catch (const ETableFileError&) {
        throw; // named already
    } catch (const InputError& e) {
        throw ETableFileError(name, e.Line(), e.what());
    }
}

std::string MonthlyTableFileText(const MonthlyTable& table)
{
    std::string text = "month,strength,direction\n";
    for (int m = 0; m < WindDataMax; ++m) {
        const std::u16string strength = FloatToCellText(table[m].Strength, u'.');
        text += MonthNameText(m + 1) + ',' + std::string(strength.begin(), strength.end()) + ',' +
                std::to_string(static_cast<int>(table[m].Direction)) + '\n';
    }
    return text;
}
