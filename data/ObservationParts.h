#pragma once
// A large observation file read in parts at once, each part by a copy of
// the decoder into a sink of its own, the sinks merged in the file's order.
// The parts are fixed by the file, not by the number of jobs: the result is
// the same on any number of jobs, and on one the parts are read and merged
// the same way. A file of one part is read in one pass.
#include "InputFile.h"
#include "ObservationFormats.h"
#include "ObservationOptions.h"
#include "ObservationSink.h"
#include "WindAggregate.h"

#include <cstddef>
#include <string_view>
#include <vector>

// A part starts at the first line start at or after a multiple of this many
// bytes.
constexpr std::size_t ObservationPartBytes = std::size_t(1) << 20;

// Reads the observation file open as `file`, of the given format (none:
// columns under a header row), whose first piece `head` has been read into
// `buffer` (InputFile::PieceBytes). A regular file is read in parts on
// options.ReadJobs threads once its decoder can be copied (see
// ObservationDecoder::Clone); any other in one pass. Memory stays the same
// whatever the file's length. Returns each station's months (see
// ObservationSink::Finish). Every fault throws InputError naming the line.
std::vector<StationWinds> ReadObservationsInParts(InputFile& file, std::string_view head, char* buffer,
                                                  const ObservationOptions& options, const ObservationFormat* format);
