#pragma once
// The inputs of a bulk run, one at a time, in the order of the arguments and,
// below a folder, of the names (byte by byte, folders where their names fall):
// the files named, and with recursion every .csv, .tsv, .txt, .dat and .nc
// file below the folders named. Only the entries of the folders being walked are kept, so
// memory does not grow with the number of inputs.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct BulkInput {
    std::filesystem::path Path;
    // Where its outputs go below the output folder, without an extension:
    // the file's name, or its path below the folder named with recursion
    // (below the folder's own name when several inputs are named).
    std::filesystem::path OutputStem;
    // Set when nothing is to be made of the input: a folder without recursion,
    // a folder that cannot be read or holds no input, a link to nothing, an
    // input whose outputs would have the names of another's.
    std::string Error;
    bool Walked = false; // found below a folder named, not named itself
};

// Where the run writes, so that the walk never takes what it writes.
struct WalkOutputs {
    std::filesystem::path Folder;        // the output folder; empty for none
    std::vector<std::string> Extensions; // of the files written, without the dot
};

class InputWalk {
public:
    InputWalk(std::vector<std::string> arguments, bool recursive, WalkOutputs outputs = {});
    // The next input; nullopt once every argument is walked.
    std::optional<BulkInput> Next();

private:
    // A folder's entries take a few bytes each beside their names, as a
    // folder may hold a great many inputs: each name in blocks that never
    // move (no copy of them all while they are read), after a byte for its
    // kind and its extension, which is left out of the name where it is one
    // of the usual ones (".csv" of "000017.csv": eight bytes instead of
    // twelve); and where it is, counted first so that the list of them is
    // made at its size.
    enum Kind : char { Subfolder = 's', File = 'f', Broken = 'b' };
    static constexpr std::size_t BlockBytes = 65536; // a name is at most 255 bytes
    // A name as kept: its bytes but a usual extension, and that extension.
    struct Name {
        std::string_view Kept, Extension;
        std::string Whole() const { return std::string(Kept) + std::string(Extension); }
        bool StartsWith(std::string_view prefix) const;
        // Its bytes up to its last dot and the dot ("a." of "a.csv").
        Name Stem() const;
        friend bool operator<(const Name& a, const Name& b) { return Compare(a, b) < 0; }
        friend bool operator==(const Name& a, const Name& b) { return Compare(a, b) == 0; }
        static int Compare(Name a, Name b); // byte by byte, as the whole names
    };
    struct Block {
        std::unique_ptr<char[]> Bytes; // the entries: kind and extension, name, a zero
        std::size_t Used = 0;
    };
    struct Folder {
        std::filesystem::path Relative;     // below the argument's folder
        std::filesystem::path Canonical;    // its path with no link in it
        std::vector<Block> Blocks;          // the entries' names
        std::size_t Count = 0;              // of the entries, while they are read
        std::vector<std::uint32_t> Entries; // where each is (block << 16 | offset), sorted by name
        std::map<std::uint32_t, std::uint32_t>
            Namesakes; // a file's index: that of the first file with its outputs' names
        std::size_t Next = 0;
        const char* At(std::uint32_t entry) const { return Blocks[entry >> 16].Bytes.get() + (entry & 0xffff); }
        Kind KindOf(std::uint32_t entry) const;
        Name NameOf(std::uint32_t entry) const;
    };
    std::optional<BulkInput> Enter(const std::filesystem::path& relative, const std::filesystem::path& canonical);
    void List(Folder& folder, std::error_code& error) const;
    // Whether outputs of `stem` that are table files would be written into
    // a folder the walk reads, other than their input's own `folder`.
    bool WritesAmongInputs(const std::filesystem::path& stem, const std::filesystem::path& folder) const;
    BulkInput AmongInputs(const std::filesystem::path& input, const std::filesystem::path& stem) const;

    std::vector<std::string> FArguments;
    bool FRecursive;
    WalkOutputs FOutputs;
    std::filesystem::path FOutputFolder; // FOutputs.Folder with no link in it
    // The folders outputs go to, which the walk leaves out below the folders
    // named, and the folders named: as many as the arguments.
    std::set<std::filesystem::path> FOutputFolders, FRootFolders;
    bool FWritesTables = false; // outputs that a walk would take as inputs
    bool FRootNamed = false;    // each folder's outputs below its own name
    std::size_t FNextArgument = 0;
    std::filesystem::path FRoot, FRootStem;
    bool FWalkingRoot = false;
    std::uint64_t FRootInputs = 0; // what the walk of the current folder argument gave
    std::vector<Folder> FFolders;  // the open folders, outermost first: as deep as the tree
    // The files named by their outputs' names, and the folders named by
    // theirs: as many as the arguments.
    std::map<std::filesystem::path, std::string> FArgumentStems, FRootNames;
};

// True for the names a recursive walk takes: .csv, .tsv, .txt, .dat and .nc, any case.
bool IsTableFileName(const std::filesystem::path& name);

// The name a folder argument keeps below the output folder: its last
// component ("2022" of "data/2022/"), that of the folder it is for "." or
// "..". Empty for the file system's root.
std::filesystem::path FolderName(const std::filesystem::path& folder);

// The other inputs of a run of `arguments` whose outputs go beside those of
// `input` under a name that is its own with a suffix ("x.KABC" of "x", as
// the charts of one of its stations are named): the files beside it that the
// walk takes, or the other files named. By their outputs' names (without the
// folder), each with its path. The walk gives each input a name of its own;
// this finds those that another input's station outputs would take.
std::map<std::string, std::filesystem::path> InputsNamedAfter(const BulkInput& input,
                                                              const std::vector<std::string>& arguments);

// How many inputs the walk gives, walking it once.
std::uint64_t CountInputs(const std::vector<std::string>& arguments, bool recursive, const WalkOutputs& outputs = {});
