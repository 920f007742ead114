/*
 * Builds a repeatable observation text, and sums such a text by month with as little work as
 * possible. BareLoopOverFile reads a file in pieces and hands each to BareLoop, which takes whole
 * lines and reports how many bytes it used. The unfinished line at the end of a piece moves to the
 * front of the buffer, where the next read completes it. BareLoop relies on fixed columns, so the
 * header must be passed over first.
 */
#include "PlainObservations.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

std::string PlainMinuteObservations(int years)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::string text = "time,speed,direction\n";
    text.reserve(static_cast<std::size_t>(years) * 525600 * 28 + 64);
    unsigned state = 12345;
    char row[64];
    for (int year = 2023; year < 2023 + years; ++year) {
        // The leap flag adds 1 to February's 28 days below: 2024 gets 527,040 rows where 2023 has
        // 525,600.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= days[m - 1] + (m == 2 && leap); ++d)
                for (int minute = 0; minute < 24 * 60; ++minute) {
                    state = state * 1103515245u + 12345u;
                    const unsigned r = state >> 8;
                    const int n = std::snprintf(row, sizeof row, "%d-%02d-%02dT%02d:%02d:00Z,%u.%u,%u\n", year, m, d,
                                                minute / 60, minute % 60, r % 21, r / 21 % 10, r / 210 % 360);
                    text.append(row, static_cast<std::size_t>(n));
                }
    }
    return text;
}

std::size_t BareLoop(const char* bytes, std::size_t size, BareMonthSums& sums)
{
    const char* p = bytes;
    const char* const end = bytes + size;
    for (;;) {
        const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        // The count ends at the start of the unfinished line, which the caller must present again
        // with its rest.
        if (!newline)
            return static_cast<std::size_t>(p - bytes);
        // In "2023-07-15T" places 5 and 6 hold "07", giving 7 and so index 6 of the sums.
        const int month = (p[5] - '0') * 10 + (p[6] - '0');
        const char* field = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(newline - p))) + 1;
        double speed = 0, direction = 0;
        field = std::from_chars(field, newline, speed).ptr + 1;
        std::from_chars(field, newline, direction);
        const double radians = direction * (M_PI / 180);
        sums.Speed[month - 1] += speed;
        sums.Sine[month - 1] += std::sin(radians);
        sums.Cosine[month - 1] += std::cos(radians);
        ++sums.Rows;
        p = newline + 1;
    }
}

BareMonthSums BareLoopOverFile(const char* path)
{
    BareMonthSums sums;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return sums;
    std::vector<char> buffer(65536 + 256);
    std::size_t kept = 0;
    bool header = true;
    for (;;) {
        const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file);
        std::size_t size = kept + got, from = 0;
        if (header) {
            from = static_cast<const char*>(std::memchr(buffer.data(), '\n', size)) - buffer.data() + 1;
            header = false;
        }
        const std::size_t used = from + BareLoop(buffer.data() + from, size - from, sums);
        kept = size - used;
        std::memmove(buffer.data(), buffer.data() + used, kept);
        // At the end of the file only the kept bytes were looked at; a last line without a line
        // end is never added.
        if (got == 0)
            break;
    }
    std::fclose(file);
    return sums;
}
