#pragma once
// The formats observations come in, each found by a file's content: a table
// of them, each with its name (what --input-format takes), what it is, how
// it is recognised from a file's first bytes, and its decoder of lines.
#include "DelimitedFields.h"
#include "ObservationOptions.h"
#include "ObservationSink.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A format's reader of lines: each decodes its lines into data rows handed
// to the sink.
class ObservationDecoder {
public:
    virtual ~ObservationDecoder() = default;
    // One line without its line end, numbered from 1 (blank lines, and the
    // format's comment lines unless it reads them, are not handed on).
    // Throws InputError naming the line.
    virtual void Line(std::string_view line, std::size_t number, ObservationSink& sink) = 0;
    // The lines at the start of `bytes` that a short way reads at once, each
    // as Line would, up to the first it does not take (which then goes to
    // Line): none by default. It throws nothing.
    virtual LineReader::Run CommonLines(std::string_view bytes, ObservationSink& sink)
    {
        (void)bytes;
        (void)sink;
        return {};
    }
    // After the last line, of `lines` in all: a file that ended before its
    // data throws InputError.
    virtual void Finish(std::size_t lines) { (void)lines; }

    // A large file is read in parts at once. After the lines read so far, a
    // copy to read a later part of the file on its own, with the same
    // options; none while those lines do not settle how the rest is read
    // (before the header, say), or for a format read in one pass only.
    virtual std::unique_ptr<ObservationDecoder> Clone() const { return nullptr; }
    // Of a copy, after its part: true when what it read depended on rows
    // before its part that it did not see. The file is then read in one pass.
    virtual bool DependedOnEarlierRows() const { return false; }
};

struct ObservationFormat {
    std::string_view Name;        // lower-case, as --input-format takes it
    std::string_view Description; // what it is, for messages, --help and the manual
    // The character that starts a comment line the decoder is not handed;
    // 0 for a format whose lines starting with "#" mean something.
    char Comment;
    // Does a file starting with `head` (its first bytes: the first lines, or
    // all of a short file) look like this format?
    bool (*Recognises)(std::string_view head, const ObservationOptions& options);
    std::unique_ptr<ObservationDecoder> (*Make)(const ObservationOptions& options);
};

// Every format, in the order --help lists them.
const std::vector<ObservationFormat>& ObservationFormats();

// The format named so (any case); none when there is none.
const ObservationFormat* FindObservationFormat(std::string_view name);

// The names of the formats, for messages: "a, b or c".
std::string ObservationFormatNames();

// The format of a file from its first bytes: the one the options name, else
// the one that recognises it; none when none does (a monthly table). Throws
// InputError (line 0) when several recognise it, naming each and the option
// that chooses, and when the options name a format that does not exist.
const ObservationFormat* DetectObservationFormat(std::string_view head, const ObservationOptions& options);

// What a fault of a time that did not read says, as every format whose
// times are told by their form says it ("expected a time such as ...");
// `pattern` is --time-format's, for a time read by it.
std::string TimeFaultText(TimeRead read, std::string_view time, const ClockTime& clock, const TimePattern& pattern);
