/*
 * Turns a run's arguments into inputs, one for each call of Next: a file as named, a folder as the
 * table files below it, in the order of their names. A folder is read whole when it is entered,
 * packed into sorted runs of bytes, and the runs are merged through a heap; the open folders form
 * a stack, so the walk goes depth first. The constructor works out where outputs go before any
 * folder is read, and the walk leaves those folders out. An input that cannot be read, or whose
 * outputs would collide with another's or be read as inputs, comes out with an error text in its
 * turn.
 */
#include "InputWalk.h"

#include "MessageText.h"

#include <algorithm>
#include <cstring>

namespace fs = std::filesystem;

// The case of the extension does not matter: "a.Csv" counts. A name that is only ".csv" does not,
// as a path takes a leading dot for part of the stem.
bool IsTableFileName(const fs::path& name)
{
    std::string extension = name.extension().string();
    // Through unsigned char, as std::tolower is undefined for the negative values a plain char may
    // hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".csv" || extension == ".tsv" || extension == ".txt" || extension == ".dat" ||
           extension == ".nc";
}

namespace {
// The path without a last empty component: "out" of "out/".
fs::path WithoutTrailingSeparator(fs::path path)
{
    // The last test keeps "/" as it is: its file name is empty too, but it has nothing after the
    // root to cut.
    if (!path.empty() && path.filename().empty() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

// The path with no link in it, as far as it is there; the rest as written.
fs::path Unlinked(const fs::path& path)
{
    std::error_code error;
    // The weak form accepts a path whose end does not exist, such as an output folder still to be
    // made, so that it can be compared with the folders read.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error)
        resolved = fs::absolute(path, error).lexically_normal();
    return WithoutTrailingSeparator(resolved);
}
} // namespace

namespace {
// The extensions a folder's entry keeps as a number in its kind's byte, in
// the case they are usually written in; 0 is none.
constexpr std::string_view KeptExtensions[] = {"",     ".csv", ".tsv", ".txt", ".dat", ".nc",
                                               ".CSV", ".TSV", ".TXT", ".DAT", ".NC"};
// The order here and in KeptExtensions gives the code of an entry: 1 + kind * 11 + extension. A
// file in ".nc" is 1 + 1 * 11 + 5 = 17, and 16 / 11 and 16 % 11 give the 1 and the 5 back. The
// largest is 33, which fits a byte.
constexpr char Kinds[] = {'s', 'f', 'b'};
constexpr int KindCount = 3, ExtensionCount = sizeof KeptExtensions / sizeof KeptExtensions[0];
} // namespace

// Compares two names as if each one's pieces were joined, without building the strings. "a.b" +
// ".csv" against "a" + ".csv": the "a" is equal and dropped from both, then ".b" meets ".c" and
// the first name is less.
int InputWalk::Name::Compare(Name a, Name b)
{
    for (;;) {
        if (a.Kept.empty())
            a = {a.Extension, {}};
        if (b.Kept.empty())
            b = {b.Extension, {}};
        // A name that ends first is the lesser: 0 when both have ended, 1 when only b has, -1 when
        // only a has.
        if (a.Kept.empty() || b.Kept.empty())
            return static_cast<int>(!a.Kept.empty()) - static_cast<int>(!b.Kept.empty());
        const std::size_t n = std::min(a.Kept.size(), b.Kept.size());
        if (const int c = a.Kept.substr(0, n).compare(b.Kept.substr(0, n)); c != 0)
            return c;
        // The shorter piece is used up here, so each round ends at least one piece and the loop
        // comes to an end.
        a.Kept.remove_prefix(n);
        b.Kept.remove_prefix(n);
    }
}

// The name up to and with its last dot, whichever way the extension is kept: "a" + ".csv" and the
// whole "a.Csv" both give "a.". The dot matters to Next, where a stem must not match the start of
// "ab.csv".
InputWalk::Name InputWalk::Name::Stem() const
{
    if (!Extension.empty())
        return {Kept, Extension.substr(0, 1)};
    return {Kept.substr(0, Kept.rfind('.') + 1), {}};
}

// Unpacks the next entry: its code, the count of bytes shared with the entry before, the count of
// its own, then those bytes. Current must still hold the entry before, so a run can only be read
// forwards.
bool InputWalk::Run::Advance()
{
    if (At >= Size)
        return false;
    const char* at = Bytes.get() + At;
    Code = static_cast<unsigned char>(at[0]);
    // Unsigned, as a length may be up to 255 and a signed char would turn those above 127
    // negative.
    const auto shared = static_cast<unsigned char>(at[1]), rest = static_cast<unsigned char>(at[2]);
    Current.resize(shared);
    Current.append(at + 3, rest);
    At += 3 + rest;
    return true;
}

InputWalk::Kind InputWalk::Run::KindOf() const { return static_cast<Kind>(Kinds[(Code - 1) / ExtensionCount]); }

// The name looks into Current, so it holds only until the next Advance.
InputWalk::Name InputWalk::Run::NameOf() const { return {Current, KeptExtensions[(Code - 1) % ExtensionCount]}; }

// For the heap of a folder's runs: the least name on top.
struct InputWalk::LaterHead {
    const Folder& folder;
    bool operator()(std::uint32_t a, std::uint32_t b) const
    {
        // The sides are swapped because the standard heap keeps its greatest element on top.
        return folder.Runs[b].NameOf() < folder.Runs[a].NameOf();
    }
};

// Sorts the entries of a filled block and appends them to the folder as one run, each storing only
// what differs from the entry before. `order` and `scratch` are working room, cleared here and
// lent by List to save allocations.
void InputWalk::Seal(Folder& folder, const char* block, std::size_t used, std::vector<std::uint16_t>& order,
                     std::vector<char>& scratch)
{
    order.clear();
    // An entry is its code, its text and a zero byte, hence the step of 2 more than the text.
    // Offsets are kept in 16 bits, so a block may not be larger than 65536 bytes.
    for (std::size_t at = 0; at < used; at += 2 + std::strlen(block + at + 1))
        order.push_back(static_cast<std::uint16_t>(at));
    const auto name = [&](std::uint16_t at) {
        return Name{block + at + 1, KeptExtensions[(static_cast<unsigned char>(block[at]) - 1) % ExtensionCount]};
    };
    // By the whole name, extension included: the merge in Next compares whole names and needs each
    // run in that order.
    std::sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) { return name(a) < name(b); });
    scratch.clear();
    std::string_view previous;
    for (const std::uint16_t at : order) {
        const std::string_view kept = block + at + 1;
        // After "wind0", "wind1" shares 4 bytes and is written as its code, 4, 1 and "1". Only the
        // kept text counts; the extension is in the code.
        std::size_t shared = 0;
        while (shared < kept.size() && shared < previous.size() && kept[shared] == previous[shared])
            ++shared;
        scratch.push_back(block[at]);
        scratch.push_back(static_cast<char>(shared));
        scratch.push_back(static_cast<char>(kept.size() - shared));
        scratch.insert(scratch.end(), kept.begin() + static_cast<std::ptrdiff_t>(shared), kept.end());
        previous = kept;
    }
    Run run;
    run.Size = scratch.size();
    run.Bytes = std::make_unique_for_overwrite<char[]>(run.Size);
    std::memcpy(run.Bytes.get(), scratch.data(), run.Size);
    folder.Runs.push_back(std::move(run));
}

// The name a folder's outputs go below. "data/" gives "data"; "." and ".." have no name of their
// own, so the real path gives it. For "/" the result is empty, which callers must handle.
fs::path FolderName(const fs::path& folder)
{
    fs::path name = WithoutTrailingSeparator(folder.lexically_normal()).filename();
    if (name.empty() || name == "." || name == "..")
        name = Unlinked(folder).filename();
    return name;
}

InputWalk::InputWalk(std::vector<std::string> arguments, bool recursive, WalkOutputs outputs)
    : FArguments(std::move(arguments)), FRecursive(recursive), FOutputs(std::move(outputs))
{
    // Every argument counts, not only folders: one folder beside a single file already gets its
    // outputs below its own name.
    FRootNamed = FRecursive && FArguments.size() > 1;
    if (!FRecursive || FOutputs.Folder.empty())
        return;
    // Known before the walk starts, so that the walk of one folder never
    // enters where the outputs of another, or of itself, go.
    FOutputFolder = Unlinked(FOutputs.Folder);
    FOutputFolders.insert(FOutputFolder);
    for (const std::string& argument : FArguments) {
        std::error_code error;
        if (argument == "-" || !fs::is_directory(argument, error))
            continue;
        FRootFolders.insert(Unlinked(argument));
        if (FRootNamed)
            if (const fs::path name = FolderName(argument); !name.empty())
                FOutputFolders.insert(FOutputFolder / name);
    }
    // When no output has an extension the walk reads, outputs cannot become inputs, and
    // WritesAmongInputs answers without a search.
    FWritesTables = std::any_of(FOutputs.Extensions.begin(), FOutputs.Extensions.end(),
                                [](const std::string& e) { return IsTableFileName("output." + e); });
}

// Climbs from the folder an output would go to; the nearest known folder decides. With "data" both
// read and the output folder, a file named "x.csv" would write into "data", a folder read, so the
// answer is true.
bool InputWalk::WritesAmongInputs(const fs::path& stem, const fs::path& folder) const
{
    if (!FWritesTables || FOutputFolder.empty())
        return false;
    // Beside its input, the output lands in a folder whose names are read
    // already; in an output folder the walk leaves out, it is never read.
    const fs::path outputs = (FOutputFolder / stem).parent_path();
    if (outputs == folder)
        return false;
    for (fs::path at = outputs;; at = at.parent_path()) {
        // Asked before the output folders, since a folder may be both, and one given as an
        // argument is read all the same.
        if (FRootFolders.contains(at))
            return true;
        if (FOutputFolders.contains(at) || at == at.parent_path())
            return false;
    }
}

// Reads one folder, not those below it, into sorted runs and sets up the heap over them. When
// `error` is set on return the folder is incomplete and must be dropped, as Enter does.
void InputWalk::List(Folder& folder, std::error_code& error) const
{
    fs::directory_iterator it(FRoot / folder.Relative, error);
    if (error)
        return;
    // The block being filled, and what sealing one needs, reused.
    const std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(BlockBytes);
    std::size_t used = 0;
    std::vector<std::uint16_t> order;
    std::vector<char> scratch;
    auto add = [&](const fs::path& name, Kind kind) {
        std::string_view text = name.native();
        if (text.size() > 255)
            return; // no such name on any file system the walk reads
        int extension = 0;
        // The name must be longer than the extension, so the kept text is not empty. An extension
        // in mixed case matches none and stays in the text, with 0 as its number.
        for (int e = 1; e < ExtensionCount && extension == 0; ++e)
            if (text.size() > KeptExtensions[e].size() && text.ends_with(KeptExtensions[e]))
                extension = e;
        text.remove_suffix(KeptExtensions[extension].size());
        // The 2 are the code and the closing zero byte. A full block is sealed as a run of its
        // own, so a large folder has several to merge.
        if (used + text.size() + 2 > BlockBytes) {
            Seal(folder, block.get(), used, order, scratch);
            used = 0;
        }
        char* at = block.get() + used;
        const int kindIndex = static_cast<int>(std::find(Kinds, Kinds + KindCount, kind) - Kinds);
        at[0] = static_cast<char>(1 + kindIndex * ExtensionCount + extension);
        std::memcpy(at + 1, text.data(), text.size());
        at[text.size() + 1] = '\0';
        used += text.size() + 2;
    };
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        const fs::directory_entry& entry = *it;
        const fs::path name = entry.path().filename();
        std::error_code typeError;
        // The kind the listing gives, where it does: no lookup of each entry.
        const fs::file_type type = entry.is_symlink(typeError)        ? fs::file_type::symlink
                                   : entry.is_directory(typeError)    ? fs::file_type::directory
                                   : entry.is_regular_file(typeError) ? fs::file_type::regular
                                                                      : fs::file_type::unknown;
        if (type == fs::file_type::directory) {
            // A real subfolder of a canonical folder is canonical as well, so joining the name is
            // enough to compare it with the output folders.
            if (!FOutputFolders.contains(folder.Canonical / name))
                add(name, Subfolder);
            continue;
        }
        if (!IsTableFileName(name))
            continue;
        // Links to folders are not followed: a link back up would never end.
        if (type == fs::file_type::symlink) {
            const fs::file_type target = entry.status(typeError).type();
            if (target == fs::file_type::not_found)
                add(name, Broken);
            else if (target == fs::file_type::regular)
                add(name, File);
        } else if (type == fs::file_type::regular) {
            add(name, File);
        }
    }
    // A failed increment leaves the iterator at the end, so the loop stops as if the folder were
    // complete; only `error` tells the two apart.
    if (error)
        return;
    if (used > 0)
        Seal(folder, block.get(), used, order, scratch);
    // Each run must stand on its first entry before the heap is made, since the heap compares the
    // runs' current names.
    for (std::uint32_t r = 0; r < folder.Runs.size(); ++r)
        if (folder.Runs[r].Advance())
            folder.Heads.push_back(r);
    std::make_heap(folder.Heads.begin(), folder.Heads.end(), LaterHead{folder});
}

// Opens a folder on top of the stack, or returns an input with the reason when it cannot be read;
// nothing is pushed then.
std::optional<BulkInput> InputWalk::Enter(const fs::path& relative, const fs::path& canonical)
{
    Folder folder;
    folder.Relative = relative;
    folder.Canonical = canonical;
    std::error_code error;
    List(folder, error);
    // An empty relative path is the root itself; joining it would add a trailing separator to the
    // path shown.
    if (error)
        return BulkInput{relative.empty() ? FRoot : FRoot / relative, {}, "cannot be read: " + error.message()};
    FFolders.push_back(std::move(folder));
    return std::nullopt;
}

// Each round takes the least name of the folder opened last, or the next argument when no folder
// is open. A subfolder is entered at once, so its files come before the names that follow it.
// Nothing is returned once the arguments are used up.
std::optional<BulkInput> InputWalk::Next()
{
    for (;;) {
        while (!FFolders.empty()) {
            Folder& folder = FFolders.back();
            if (folder.Heads.empty()) {
                FFolders.pop_back();
                continue;
            }
            // This moves the least run's index to the back of Heads, outside the heap, where the
            // run may be advanced without breaking the heap's order.
            std::pop_heap(folder.Heads.begin(), folder.Heads.end(), LaterHead{folder});
            Run& run = folder.Runs[folder.Heads.back()];
            const Kind kind = run.KindOf();
            // Copied before the run advances, which overwrites the text the name looks into.
            const fs::path name(run.NameOf().Whole());
            // Of the files that share a stem, the first by name is read; the
            // names that share it come together.
            std::optional<std::string> firstOfStem;
            if (kind == File) {
                // The stack holds stems that the current name starts with. For "a.csv", "a.d.csv",
                // "a.txt": "a." stays while "a.d." is put above it, then "a.txt" removes "a.d."
                // and finds "a." with "a.csv" as its first. A removed stem cannot return, as names
                // with the same start are adjacent.
                while (!folder.Stems.empty() && !name.native().starts_with(folder.Stems.back().first))
                    folder.Stems.pop_back();
                std::string stem = run.NameOf().Stem().Whole();
                if (!folder.Stems.empty() && folder.Stems.back().first == stem)
                    firstOfStem = folder.Stems.back().second;
                else
                    folder.Stems.emplace_back(std::move(stem), name.native());
            }
            if (run.Advance()) {
                std::push_heap(folder.Heads.begin(), folder.Heads.end(), LaterHead{folder});
            } else {
                folder.Heads.pop_back();
                run = Run(); // its room given back
            }
            const fs::path relative = folder.Relative / name;
            if (kind == Subfolder) {
                // Entering moves the open folders: `folder` is not used after it.
                if (auto unreadable = Enter(relative, folder.Canonical / name)) {
                    // Counted as an input, so that a root whose only content is an unreadable
                    // folder is not reported as empty too.
                    ++FRootInputs;
                    return unreadable;
                }
                continue;
            }
            ++FRootInputs;
            const fs::path path = FRoot / relative;
            if (kind == Broken) {
                std::error_code error;
                return BulkInput{path,
                                 {},
                                 "a symbolic link to " + QuotedField(fs::read_symlink(path, error).string(), 200) +
                                     ", which is not there"};
            }
            if (firstOfStem)
                return BulkInput{path,
                                 {},
                                 "its outputs would replace those of " + MessageText(*firstOfStem) +
                                     ", of the same name; rename one of them"};
            // Keeps the subfolders, so files of the same name in different folders do not meet:
            // "sub/x.csv" gives "sub/x", below the root's own name if it has one.
            fs::path stem = FRootStem / fs::path(relative).replace_extension();
            if (WritesAmongInputs(stem, folder.Canonical))
                return AmongInputs(path, stem);
            return BulkInput{path, std::move(stem), {}, true};
        }
        if (FWalkingRoot) {
            // Cleared before the return, so that the next call goes on to the next argument and
            // reports an empty root once.
            FWalkingRoot = false;
            if (FRootInputs == 0)
                return BulkInput{FRoot, {}, "no .csv, .tsv, .txt, .dat or .nc file below it"};
        }
        if (FNextArgument == FArguments.size())
            return std::nullopt;
        const fs::path argument = FArguments[FNextArgument++];
        std::error_code error;
        if (argument != "-" && fs::is_directory(argument, error)) {
            if (!FRecursive)
                return BulkInput{argument, {}, "a folder; -r reads the .csv, .tsv, .txt, .dat and .nc files below it"};
            FRoot = argument;
            FRootStem.clear();
            if (FRootNamed) {
                // Each folder's outputs below its own name: two folders' files
                // cannot meet, whatever their names.
                FRootStem = FolderName(argument);
                if (FRootStem.empty())
                    return BulkInput{argument,
                                     {},
                                     "has no name to keep below the output folder beside the other inputs; give it "
                                     "alone"};
                // "a/x" and "b/x" would both write below "x", so the second is refused and the
                // message names the first.
                if (const auto [earlier, fresh] = FRootNames.emplace(FRootStem, argument.string()); !fresh)
                    return BulkInput{argument,
                                     {},
                                     "its outputs would go to the folder " + QuotedField(FRootStem.string(), 200) +
                                         " with those of " + MessageText(earlier->second) +
                                         ", of the same name; give them in separate runs"};
            }
            fs::path canonical = fs::canonical(argument, error);
            if (error)
                canonical = fs::absolute(argument, error).lexically_normal();
            if (auto unreadable = Enter({}, WithoutTrailingSeparator(canonical)))
                return unreadable;
            // Set only after the folder has opened: an unreadable root is reported for that alone,
            // not as empty as well.
            FWalkingRoot = true;
            FRootInputs = 0;
            continue;
        }
        // Only the file name counts, not its folder: "p/a.csv" and "q/a.txt" both give "a", and
        // the second is refused below.
        fs::path stem = fs::path(argument.filename()).replace_extension();
        if (argument != "-")
            if (const auto [earlier, fresh] = FArgumentStems.emplace(stem, argument.string()); !fresh)
                return BulkInput{argument,
                                 {},
                                 "its outputs would replace those of " + MessageText(earlier->second) +
                                     ", of the same name; rename one of them"};
        // A file named may come before the folder its outputs would go to is
        // read: no folder of its own is read already.
        if (argument != "-" && WritesAmongInputs(stem, {}))
            return AmongInputs(argument, stem);
        return BulkInput{argument, std::move(stem), {}};
    }
}

BulkInput InputWalk::AmongInputs(const fs::path& input, const fs::path& stem) const
{
    // Shows the output folder as it was given, not the resolved path used for the comparison.
    return BulkInput{input,
                     {},
                     "its outputs would be written to " + MessageText((FOutputs.Folder / stem).string()) +
                         ".*, among the files read as inputs; give an output folder outside the folders read"};
}

// Makes the same walk and discards its results. Inputs with an error count too, as a run takes a
// step for each of them.
std::uint64_t CountInputs(const std::vector<std::string>& arguments, bool recursive, const WalkOutputs& outputs)
{
    InputWalk walk(arguments, recursive, outputs);
    std::uint64_t count = 0;
    while (walk.Next())
        ++count;
    return count;
}

// Finds the inputs whose stem is this one's plus a dot and more, by stem: for "a.csv", "a.b.csv"
// is found under "a.b", while "ab.csv" is not.
std::map<std::string, fs::path> InputsNamedAfter(const BulkInput& input, const std::vector<std::string>& arguments)
{
    const std::string prefix = input.OutputStem.filename().string() + ".";
    std::map<std::string, fs::path> found;
    std::error_code error;
    if (input.Walked) {
        // Its outputs' folder is that of the files beside it alone.
        const fs::path folder = input.Path.parent_path();
        // A bare file name has an empty parent, which cannot be listed; "." stands in for it.
        for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const fs::path name = entry->path().filename();
            const std::string stem = fs::path(name).replace_extension().string();
            std::error_code typeError;
            if (stem.starts_with(prefix) && IsTableFileName(name) &&
                entry->status(typeError).type() == fs::file_type::regular)
                // Of namesakes, the walk reads the first by name.
                if (const auto [at, fresh] = found.emplace(stem, entry->path()); !fresh && entry->path() < at->second)
                    at->second = entry->path();
        }
        return found;
    }
    // A file named: its outputs are beside those of every other file named.
    for (const std::string& argument : arguments) {
        const std::string stem = fs::path(argument).filename().replace_extension().string();
        // The first argument with a stem is kept, the same one that Next accepts.
        if (argument != "-" && stem.starts_with(prefix) && !fs::is_directory(argument, error))
            found.emplace(stem, argument);
    }
    return found;
}
