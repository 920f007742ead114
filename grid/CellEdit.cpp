#include "CellEdit.h"
#include "CellText.h"

#include <algorithm>

void FillGridTexts(CellTexts& cells, const TWindRecord* table, int count, char16_t decimalSeparator)
{
    cells[0][0] = u"Month";
    cells[1][0] = u"Wind Strength";
    cells[2][0] = u"Wind Direction";
    const int rows = std::clamp(count, 0, WindDataMax);
    for (int i = 0; i < rows; ++i) {
        cells[0][i + 1] = table[i].Month;
        cells[1][i + 1] = FloatToCellText(table[i].Strength, decimalSeparator);
        cells[2][i + 1] = FloatToCellText(table[i].Direction, decimalSeparator);
    }
}

void ApplyCellEdit(int col, int row, std::u16string_view value, char16_t decimalSeparator, TWindRecord* table,
                   const std::function<void()>& redraw)
{
    // Blank texts (what stripping codes 0 to 32 would leave empty) are ignored
    // without a redraw; the conversions below still see the text as it came.
    if (std::none_of(value.begin(), value.end(), [](char16_t c) { return c > 32; }))
        return;
    if (row < 1 || row > WindDataMax)
        return;
    TWindRecord& record = table[row - 1];
    try {
        if (col == 1) {
            const std::optional<double> strength = CellTextToFloat(value, decimalSeparator);
            // Negative zero is not below zero and is stored as it is.
            if (!strength || *strength < 0)
                return;
            record.Strength = *strength;
            redraw();
        } else if (col == 2) {
            const int direction = CellTextToIntDef(value, -1);
            if (direction < 0 || direction > 360)
                return;
            record.Direction = static_cast<double>(direction);
            redraw();
        }
    } catch (...) {
        // Editing never reports: a failed redraw (every strength zero, say)
        // keeps the stored value and the user simply types on.
    }
}
