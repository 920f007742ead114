#pragma once
// What quorvel-render does, without its process: each input read into a
// table, its chart drawn as the window draws it, and written in every format
// asked for.
#include "ChartPicture.h"
#include "QtFonts.h"
#include "RenderOptions.h"
#include "TableFile.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// The whole program after its application object: parses args (without the
// program's name), works on every input, several at once, and returns the
// exit status: 0 when all was written, 1 when an input failed, 2 for a usage
// error. `terminal` is the descriptor `messages` writes to (-1: none); only
// on a terminal is the progress bar drawn.
int RunRender(const std::vector<std::string>& args, std::ostream& standardOutput, std::ostream& messages,
              int terminal = -1);

// For the process, before it starts any thread: SIGINT, SIGTERM and SIGHUP
// are taken by a thread of their own, which removes the temporary files that
// have a name, ends the progress bar's line, and ends the process by the
// same signal.
void EndCleanlyOnSignals();

extern const char* const RenderProgramName; // "quorvel-render"
