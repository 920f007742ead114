#include "InputWalk.h"

#include <algorithm>

namespace fs = std::filesystem;

bool IsTableFileName(const fs::path& name)
{
    std::string extension = name.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".csv" || extension == ".tsv" || extension == ".txt";
}

InputWalk::InputWalk(std::vector<std::string> arguments, bool recursive)
    : arguments_(std::move(arguments)), recursive_(recursive)
{
}

std::optional<BulkInput> InputWalk::Next()
{
    for (;;) {
        while (!folders_.empty()) {
            Folder& folder = folders_.back();
            std::error_code error;
            if (folder.entries == fs::directory_iterator()) {
                folders_.pop_back();
                continue;
            }
            const fs::directory_entry entry = *folder.entries;
            const fs::path relative = folder.relative / entry.path().filename();
            folder.entries.increment(error);
            if (error) { // the folder cannot be read on: report it, go on with the rest
                folders_.pop_back();
                return BulkInput{root_ / relative.parent_path(), {}, error.message()};
            }
            // Links to folders are not followed: a link back up would never end.
            if (entry.is_directory(error) && !entry.is_symlink(error)) {
                fs::directory_iterator below(entry.path(), error);
                if (error)
                    return BulkInput{entry.path(), {}, error.message()};
                folders_.push_back({relative, std::move(below)});
                continue;
            }
            if (entry.is_regular_file(error) && IsTableFileName(relative.filename()))
                return BulkInput{entry.path(), fs::path(relative).replace_extension(), {}};
        }
        if (nextArgument_ == arguments_.size())
            return std::nullopt;
        const fs::path argument = arguments_[nextArgument_++];
        std::error_code error;
        if (argument != "-" && fs::is_directory(argument, error)) {
            if (!recursive_)
                return BulkInput{argument, {}, "a folder; -r reads the .csv, .tsv and .txt files below it"};
            fs::directory_iterator entries(argument, error);
            if (error)
                return BulkInput{argument, {}, error.message()};
            root_ = argument;
            folders_.push_back({{}, std::move(entries)});
            continue;
        }
        return BulkInput{argument, fs::path(argument.filename()).replace_extension(), {}};
    }
}

std::uint64_t CountInputs(const std::vector<std::string>& arguments, bool recursive)
{
    InputWalk walk(arguments, recursive);
    std::uint64_t count = 0;
    while (walk.Next())
        ++count;
    return count;
}
