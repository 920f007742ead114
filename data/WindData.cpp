/*
 * Keeps the monthly winds twice, as constant built-in rows and as the table open to edits; a reset
 * copies the first over the second, and month names come from the constant rows alone.
 */
#include "WindData.h"

#include <stdexcept>

int WindDataCount = 12;

namespace {
const TWindRecord BuiltInRows[WindDataMax] = {
    {u"January", 4.8, 23},   {u"February", 3.3, 90}, {u"March", 3.9, 68},    {u"April", 4.7, 100},
    {u"May", 2.9, 208},      {u"June", 3.1, 84},     {u"July", 3.9, 113},    {u"August", 2.9, 212},
    {u"September", 3.2, 66}, {u"October", 4.8, 10},  {u"November", 3.7, 36}, {u"December", 3.0, 78},
};
} // namespace

// Copied from BuiltInRows at start-up, so those rows must stay defined above it.
TWindRecord WindData[WindDataMax] = {
    BuiltInRows[0], BuiltInRows[1], BuiltInRows[2], BuiltInRows[3], BuiltInRows[4],  BuiltInRows[5],
    BuiltInRows[6], BuiltInRows[7], BuiltInRows[8], BuiltInRows[9], BuiltInRows[10], BuiltInRows[11],
};

void ResetWindData()
{
    for (int i = 0; i < WindDataMax; ++i)
        WindData[i] = BuiltInRows[i];
    WindDataCount = 12;
}

const std::u16string& MonthName(int month)
{
    // Row 0 is month 1; 0 and 13 throw.
    if (month < 1 || month > WindDataMax)
        throw std::out_of_range("no month " + std::to_string(month));
    return BuiltInRows[month - 1].Month;
}

std::string MonthNameText(int month)
{
    const std::u16string& name = MonthName(month);
    return std::string(name.begin(), name.end());
}
