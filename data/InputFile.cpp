/*
 * Reads a path or standard input through POSIX calls, piece by piece, and turns a failed open or
 * read into an InputError carrying errno's text.
 */
#include "InputFile.h"
#include "DelimitedFields.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

InputError Unreadable() { return InputError(0, std::string("cannot be read: ") + std::strerror(errno)); }

} // namespace

InputFile::InputFile(const std::string& path)
    : FFd(path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC)), FOwn(path != "-")
{
    if (FFd < 0)
        throw Unreadable();
}

InputFile::~InputFile()
{
    if (FOwn)
        ::close(FFd);
}

std::string InputFile::NameOf(const std::string& path) { return path == "-" ? "<stdin>" : path; }

std::string_view InputFile::Read(char* buffer)
{
    std::size_t got = 0;
    // One read may give less than asked, as a pipe does. FeedTheRest takes a short piece for the
    // end, so the loop goes on until the piece is full.
    while (got < PieceBytes) {
        const ssize_t n = ::read(FFd, buffer + got, PieceBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Unreadable();
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return {buffer, got};
}
