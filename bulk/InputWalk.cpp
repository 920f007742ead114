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

namespace {
const char* const TableExtensions[] = {".csv", ".CSV", ".tsv", ".TSV", ".txt", ".TXT"};

std::size_t ExtensionRank(const fs::path& extension)
{
    const auto* end = std::end(TableExtensions);
    return static_cast<std::size_t>(std::find(std::begin(TableExtensions), end, extension.string()) -
                                    std::begin(TableExtensions));
}
} // namespace

fs::path EarlierNamesake(const fs::path& file)
{
    const std::size_t rank = ExtensionRank(file.extension());
    for (std::size_t i = 0; i < rank && i < std::size(TableExtensions); ++i) {
        fs::path other = file;
        other.replace_extension(TableExtensions[i]);
        std::error_code error;
        if (fs::is_regular_file(other, error))
            return other;
    }
    return {};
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
            if (entry.is_regular_file(error) && IsTableFileName(relative.filename())) {
                const fs::path namesake = EarlierNamesake(entry.path());
                if (!namesake.empty())
                    return BulkInput{entry.path(), {},
                                     "its outputs would replace those of " + namesake.filename().string() +
                                         ", of the same name; rename one of them"};
                return BulkInput{entry.path(), fs::path(relative).replace_extension(), {}};
            }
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
        fs::path stem = fs::path(argument.filename()).replace_extension();
        if (argument != "-" && !argumentStems_.insert(stem).second)
            return BulkInput{argument, {}, "its outputs would replace those of an earlier input of the same name"};
        return BulkInput{argument, std::move(stem), {}};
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
