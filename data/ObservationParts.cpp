#include "ObservationParts.h"

#include "DelimitedFields.h"
#include "ObservationFile.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t PieceBytes = InputFile::PieceBytes;

// Up to `size` bytes of the file from `offset`; fewer only at its end.
std::size_t ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw InputError(0, std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// The first line start at or after `offset`, or the file's end.
std::uint64_t LineStartFrom(int fd, std::uint64_t offset, std::uint64_t size, char* buffer)
{
    if (offset == 0 || offset >= size)
        return std::min(offset, size);
    for (std::uint64_t at = offset - 1; at < size;) {
        const std::size_t got = ReadAt(fd, buffer, PieceBytes, at);
        if (got == 0)
            break;
        if (const void* newline = std::memchr(buffer, '\n', got))
            return at + static_cast<std::uint64_t>(static_cast<const char*>(newline) - buffer) + 1;
        at += got;
    }
    return size;
}

// A later part and what reading it left: its lines, or the fault it met
// (its line counted within the part).
struct Part {
    Part(const ObservationOptions& options, const ObservationDecoder& model)
        : Options(options), Sink(Options), Decoder(model.Clone())
    {
    }
    ObservationOptions Options; // its own: a zone keeps a memory of its own
    ObservationSink Sink;
    std::unique_ptr<ObservationDecoder> Decoder;
    std::size_t Lines = 0;
    std::optional<InputError> Fault;
    std::exception_ptr OtherFault;
    bool Dependent = false;
};

// Reads the bytes [from, to) of the file, which ends at `size`, into the part.
void ReadPart(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t size, char comment, Part& part, char* buffer)
{
    LineReader lines(comment);
    lines.ContinueFrom(1); // no file's first line: the part's lines are numbered from 2
    const auto onLine = [&](std::string_view line) {
        try {
            part.Decoder->Line(line, lines.Number(), part.Sink);
        } catch (const ObservationSink::RowFault& e) {
            throw InputError(lines.Number(), e.what());
        }
    };
    try {
        for (std::uint64_t at = from; at < to;) {
            const std::size_t got =
                ReadAt(fd, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(PieceBytes, to - at)), at);
            if (got == 0)
                break;
            lines.Feed(std::string_view(buffer, got), onLine,
                       [&](std::string_view run) { return part.Decoder->CommonLines(run, part.Sink); });
            at += got;
        }
        if (to == size)
            lines.Finish(onLine);
        part.Lines = lines.Number() - 1;
    } catch (const InputError& e) {
        part.Fault.emplace(e.Line() == 0 ? 0 : e.Line() - 1, e.what());
    } catch (...) {
        part.OtherFault = std::current_exception();
    }
    part.Dependent = part.Decoder->DependedOnEarlierRows();
}

// The jobs reading the later parts, at most a few parts ahead of the
// merge, so that memory stays the same for any number of parts.
class PartJobs {
public:
    PartJobs(unsigned jobs, std::size_t parts, const std::function<std::unique_ptr<Part>(std::size_t, char*)>& read)
        : FDone(parts), FAhead(2 * jobs), FRead(read)
    {
        for (unsigned i = 0; i < jobs; ++i)
            FThreads.emplace_back([this] { Work(); });
    }
    ~PartJobs()
    {
        {
            const std::lock_guard lock(FMutex);
            FStop = true;
        }
        FChanged.notify_all();
        for (std::thread& t : FThreads)
            t.join();
    }
    // Waits for the part read, and lets the jobs go on past it.
    std::unique_ptr<Part> Take(std::size_t index)
    {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FDone[index] != nullptr; });
        FMerged = index + 1;
        FChanged.notify_all();
        return std::move(FDone[index]);
    }

private:
    void Work()
    {
        std::vector<char> buffer(PieceBytes);
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(FMutex);
                FChanged.wait(lock, [&] { return FStop || FNext >= FDone.size() || FNext < FMerged + FAhead; });
                if (FStop || FNext >= FDone.size())
                    return;
                index = FNext++;
            }
            std::unique_ptr<Part> part = FRead(index, buffer.data());
            {
                const std::lock_guard lock(FMutex);
                FDone[index] = std::move(part);
            }
            FChanged.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::unique_ptr<Part>> FDone; // by index, until taken
    std::size_t FNext = 1, FMerged = 1, FAhead;
    bool FStop = false;
    std::function<std::unique_ptr<Part>(std::size_t, char*)> FRead;
    std::vector<std::thread> FThreads;
};

// The whole file in one pass, from its start.
std::vector<StationWinds> ReadInOnePass(int fd, std::uint64_t size, char* buffer, const ObservationOptions& options,
                                        const ObservationFormat* format)
{
    ObservationReader reader(options, format);
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t got = ReadAt(fd, buffer, PieceBytes, at);
        if (got == 0)
            break;
        reader.Feed(std::string_view(buffer, got));
        at += got;
    }
    return reader.FinishStations();
}

} // namespace

std::vector<StationWinds> ReadObservationsInParts(InputFile& file, std::string_view head, char* buffer,
                                                  const ObservationOptions& options, const ObservationFormat* format)
{
    const int fd = file.Descriptor();
    struct stat status;
    // In parts only a regular file read from its start (standard input may
    // be a file that was partly read before).
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::lseek(fd, 0, SEEK_CUR) != static_cast<off_t>(head.size()) ||
        static_cast<std::uint64_t>(status.st_size) <= ObservationPartBytes) {
        ObservationReader reader(options, format);
        file.FeedTheRest(head, buffer, reader);
        return reader.FinishStations();
    }
    const std::uint64_t size = static_cast<std::uint64_t>(status.st_size);
    const char comment = format ? format->Comment : Dialect().Comment;

    // The first part is read here, as one pass would; as soon as its lines
    // settle how the rest is read, a copy of the decoder is the model of the
    // later parts' and the jobs start on them.
    std::vector<std::uint64_t> starts{0};
    for (std::uint64_t at = ObservationPartBytes; at < size; at += ObservationPartBytes)
        starts.push_back(LineStartFrom(fd, at, size, buffer));
    starts.push_back(size);
    const std::size_t parts = starts.size() - 1;

    LineReader lines(comment);
    ObservationSink sink(options);
    std::unique_ptr<ObservationDecoder> decoder = format ? format->Make(options) : MakeColumnDecoder(options);
    std::unique_ptr<ObservationDecoder> model;
    const auto onLine = [&](std::string_view line) {
        try {
            decoder->Line(line, lines.Number(), sink);
        } catch (const ObservationSink::RowFault& e) {
            throw InputError(lines.Number(), e.what());
        }
    };
    const auto commonLines = [&](std::string_view run) { return decoder->CommonLines(run, sink); };
    const auto onFirstLine = [&](std::string_view line) {
        onLine(line);
        if (!model)
            model = decoder->Clone();
    };
    const auto readPart = [&](std::size_t index, char* into) {
        auto part = std::make_unique<Part>(options, *model);
        if (index > 0)
            part->Sink.StartLaterPart();
        ReadPart(fd, starts[index], starts[index + 1], size, comment, *part, into);
        return part;
    };
    std::optional<PartJobs> jobs;
    std::uint64_t at = 0;
    for (; at < starts[1];) {
        const std::size_t got =
            ReadAt(fd, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(PieceBytes, starts[1] - at)), at);
        if (got == 0)
            break;
        at += got;
        if (model) {
            lines.Feed(std::string_view(buffer, got), onLine, commonLines);
            continue;
        }
        lines.Feed(std::string_view(buffer, got), onFirstLine);
        if (model && options.ReadJobs > 1)
            jobs.emplace(std::min<unsigned>(options.ReadJobs, static_cast<unsigned>(parts - 1)), parts, readPart);
    }
    if (!model) { // a format read in one pass, or a file whose first part did not settle it
        for (; at < size; at += PieceBytes) {
            const std::size_t got = ReadAt(fd, buffer, PieceBytes, at);
            if (got == 0)
                break;
            lines.Feed(std::string_view(buffer, got), onLine, commonLines);
        }
        lines.Finish(onLine);
        decoder->Finish(lines.Number());
        return sink.Finish();
    }

    std::size_t linesBefore = lines.Number();
    for (std::size_t index = 1; index < parts; ++index) {
        std::unique_ptr<Part> part = jobs ? jobs->Take(index) : readPart(index, buffer);
        if (part->Dependent) {
            // Its rows might have been read otherwise after the ones before
            // it (slash dates whose order it settled alone): one pass.
            jobs.reset();
            return ReadInOnePass(fd, size, buffer, options, format);
        }
        if (part->OtherFault)
            std::rethrow_exception(part->OtherFault);
        if (part->Fault)
            throw InputError(part->Fault->Line() == 0 ? 0 : linesBefore + part->Fault->Line(), part->Fault->what());
        ObservationSink::Merged merged = sink.Merge(part->Sink);
        if (merged == ObservationSink::Merged::ReadAgain) {
            // A repeated time at its start that the part decided alone:
            // read again after the times counted before it.
            part = std::make_unique<Part>(options, *model);
            part->Sink.ContinueAfter(sink);
            ReadPart(fd, starts[index], starts[index + 1], size, comment, *part, buffer);
            if (part->Fault)
                throw InputError(part->Fault->Line() == 0 ? 0 : linesBefore + part->Fault->Line(), part->Fault->what());
            if (part->OtherFault)
                std::rethrow_exception(part->OtherFault);
            merged = sink.Merge(part->Sink);
        }
        if (merged == ObservationSink::Merged::OnePass) {
            // More stations than a file may have: one pass names the line.
            jobs.reset();
            return ReadInOnePass(fd, size, buffer, options, format);
        }
        linesBefore += part->Lines;
    }
    jobs.reset();
    decoder->Finish(linesBefore);
    return sink.Finish();
}
