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
    // folder may hold a great many inputs. They are read into a block of
    // 64 KiB at a time, each after a byte for its kind and its extension,
    // which is left out of the name where it is one of the usual ones; each
    // full block is sorted and kept front-coded (each name as the bytes it
    // shares with the one before and the rest), some four bytes a name like
    // 000017.csv; the sorted blocks are then merged as the walk goes.
    enum Kind : char { Subfolder = 's', File = 'f', Broken = 'b' };
    static constexpr std::size_t BlockBytes = 65536;
    // A name as kept: its bytes but a usual extension, and that extension.
    struct Name {
        std::string_view Kept, Extension;
        std::string Whole() const { return std::string(Kept) + std::string(Extension); }
        // Its bytes up to its last dot and the dot ("a." of "a.csv").
        Name Stem() const;
        friend bool operator<(const Name& a, const Name& b) { return Compare(a, b) < 0; }
        static int Compare(Name a, Name b); // byte by byte, as the whole names
    };
    // One sorted block: each entry its code (kind and extension), the bytes
    // it shares with the name before, the length and bytes of the rest.
    struct Run {
        std::unique_ptr<char[]> Bytes;
        std::size_t Size = 0, At = 0;
        std::string Current; // the name at the head, but its extension
        unsigned char Code = 0;
        bool Advance(); // to the next entry; false at the end
        Kind KindOf() const;
        Name NameOf() const;
    };
    struct Folder {
        std::filesystem::path Relative;  // below the argument's folder
        std::filesystem::path Canonical; // its path with no link in it
        std::vector<Run> Runs;
        std::vector<std::uint32_t> Heads; // the runs not yet done, as a heap: the least name on top
        // The stems of the files walked that the names to come may still
        // share (each a prefix of the next), each with the name of the first
        // file of it: a later file of that stem would replace its outputs.
        std::vector<std::pair<std::string, std::string>> Stems;
    };
    struct LaterHead;
    // Sorts the block's entries into a run of the folder's.
    static void Seal(Folder& folder, const char* block, std::size_t used, std::vector<std::uint16_t>& order,
                     std::vector<char>& scratch);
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
