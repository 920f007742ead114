#pragma once
// The first lines of a file's head as a recogniser of a format looks at
// them: as the reader hands them on (no blank lines, no "#" comments, no
// line ends, no byte-order mark), and only whole ones: the head's last line
// may be cut, unless it is the only one.
#include "DelimitedFields.h"

#include <cstddef>
#include <string_view>
#include <vector>

inline std::vector<std::string_view> HeadLines(std::string_view head, std::size_t most)
{
    std::vector<std::string_view> lines;
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        head.remove_prefix(3);
    while (!head.empty() && lines.size() < most) {
        const std::size_t end = head.find('\n');
        if (end == std::string_view::npos && !lines.empty())
            break; // cut, perhaps
        std::string_view line = head.substr(0, end);
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view text = TrimBlanks(line);
        if (!text.empty() && text.front() != '#')
            lines.push_back(line);
    }
    return lines;
}
