#pragma once
// What quorvel-render does, without its process: each input read into a
// table, its chart drawn as the window draws it, and written in every format
// asked for.
#include "RenderOptions.h"

#include <iosfwd>
#include <string>
#include <vector>

// The program's exit status.
enum class ExitStatus {
    Done = 0,   // every file written (or the help or the version shown)
    Failed = 1, // an input or one of its files failed
    Usage = 2,  // a command line that cannot be followed
};

// The whole program after its application object: parses args (without the
// program's name), works on every input, several at once, and returns the
// exit status. `terminal` is the descriptor `messages` writes to (-1: none);
// only on a terminal is the progress bar drawn.
ExitStatus RunRender(const std::vector<std::string>& args, std::ostream& standardOutput, std::ostream& messages,
                     int terminal = -1);

extern const char* const RenderProgramName; // "quorvel-render"
