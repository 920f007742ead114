#pragma once
// The grid's logic without the grid: its texts as a plain array, and the rules
// by which an edited cell text reaches the wind table.
#include "WindData.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

using CellTexts = std::array<std::array<std::u16string, 13>, 3>; // [column][row]

// Row 0 gets the headers "Month", "Wind Strength", "Wind Direction"; row i + 1
// the month name, strength and direction of table[i] for i below count (at
// most 12). Other cells are left as they are.
void FillGridTexts(CellTexts& cells, const TWindRecord* table, int count, char16_t decimalSeparator);

// Handles the text of cell (col, row) after the user changed it. Row r edits
// table[r - 1], rows 1 to 12; column 1 takes a strength of zero or more, column
// 2 a whole-degree direction from 0 to 360; every stored value is followed by
// one call of redraw. A text made only of codes 0 to 32, an invalid or out-of-
// range text, and any other cell change nothing. No failure leaves this
// function: failures of the conversions and of redraw are discarded, and a
// value stored before redraw failed stays stored.
void ApplyCellEdit(int col, int row, std::u16string_view value, char16_t decimalSeparator, TWindRecord* table,
                   const std::function<void()>& redraw);
