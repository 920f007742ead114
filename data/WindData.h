#pragma once
// The monthly wind table: twelve months, built in, edited through the grid.
#include <string>

struct TWindRecord {
    std::u16string Month; // the month's English name; never changes
    double Strength;      // finite, not below zero (negative zero counts as zero)
    double Direction;     // compass bearing in whole degrees, 0 .. 360; 0 is north
};

constexpr int WindDataMax = 12;
extern int WindDataCount; // number of records in use: 12
extern TWindRecord WindData[WindDataMax];

// Puts the built-in rows back (for tests that change the table).
void ResetWindData();

// The English name of month 1 .. 12, as the table's rows have it; the
// readers' messages use the same names.
const std::u16string& MonthName(int month);
std::string MonthNameText(int month); // in UTF-8 (the names are ASCII)
