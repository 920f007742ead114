#pragma once
// The inputs of a bulk run, one at a time: the files named, and with
// recursion every .csv, .tsv and .txt file below the folders named. Nothing
// is collected, so memory does not grow with the number of inputs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct BulkInput {
    std::filesystem::path Path;
    // Where its outputs go below the output folder, without an extension:
    // the file's name, or its path below the folder named with recursion.
    std::filesystem::path OutputStem;
    // Set when nothing is to be made of the input: a folder without recursion,
    // a folder that cannot be read, an input whose outputs would have the
    // names of another's.
    std::string Error;
};

class InputWalk {
public:
    InputWalk(std::vector<std::string> arguments, bool recursive);
    // The next input; nullopt once every argument is walked.
    std::optional<BulkInput> Next();

private:
    struct Folder {
        std::filesystem::path relative; // below the argument's folder
        std::filesystem::directory_iterator entries;
    };
    std::vector<std::string> arguments_;
    bool recursive_;
    std::size_t nextArgument_ = 0;
    std::filesystem::path root_;
    std::vector<Folder> folders_; // the open folders, outermost first: as deep as the tree
    std::set<std::filesystem::path> argumentStems_; // of the files named: as many as the arguments
};

// True for the names a recursive walk takes: .csv, .tsv and .txt, any case.
bool IsTableFileName(const std::filesystem::path& name);

// The earlier of the same folder's table files that share `file`'s name
// without the extension ("a.csv" for "a.txt"): their outputs would have the
// same names. Empty when there is none. The order is .csv, .CSV, .tsv, .TSV,
// .txt, .TXT, then any other spelling.
std::filesystem::path EarlierNamesake(const std::filesystem::path& file);

// How many inputs the walk gives, walking it once.
std::uint64_t CountInputs(const std::vector<std::string>& arguments, bool recursive);
