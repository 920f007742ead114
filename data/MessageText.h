#pragma once
// Text from outside the program (a file's name, a field of a file) as a
// message line shows it: one whole line that cannot drive the terminal.
#include <cstddef>
#include <string>
#include <string_view>

// Control characters (C0, DEL and the C1 range), and bytes that are not part
// of valid UTF-8, written as \xHH; a backslash as \\, so that what is shown
// reads back unambiguously. A text longer than `longest` characters is cut
// at a character's start and ends in "…".
//
//     MessageText("a\nb")        // "a\\x0Ab"
//     MessageText("\x1B]0;x\a")  // "\\x1B]0;x\\x07"
std::string MessageText(std::string_view text, std::size_t longest = 200);

// MessageText in double quotes, for a field within a message: a field of 40
// characters at most.
std::string QuotedField(std::string_view field, std::size_t longest = 40);
