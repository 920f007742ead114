#pragma once
// An input file read from its start to its end in pieces, for the readers
// that take their bytes as they come.
#include <cstddef>
#include <string>
#include <string_view>

class InputFile {
public:
    static constexpr std::size_t PieceBytes = 65536;

    // "-" is standard input, which stays open. Throws InputError (line 0)
    // when the file cannot be opened.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // What messages call the file: its path, or "<stdin>".
    static std::string NameOf(const std::string& path);

    // The open file, for reading at offsets.
    int Descriptor() const { return FFd; }

    // Reads the next piece into buffer (PieceBytes long): fewer bytes only
    // at the end of the file. Throws InputError (line 0) on a read error.
    std::string_view Read(char* buffer);

    // Hands reader.Feed the piece read last and then each piece to the end.
    template <class Reader> void FeedTheRest(std::string_view piece, char* buffer, Reader& reader)
    {
        reader.Feed(piece);
        while (piece.size() == PieceBytes) {
            piece = Read(buffer);
            reader.Feed(piece);
        }
    }

private:
    int FFd;
    bool FOwn;
};
