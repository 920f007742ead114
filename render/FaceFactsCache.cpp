/*
 * Keeps measured font facts as lines of tab-separated text in the user's cache folder and decides
 * whether a kept copy may still stand in for measuring. FaceCacheEnvironment and
 * FaceCacheWatchedPaths describe what the facts depend on, and StampsOf turns the paths into
 * comparable strings. ReadFaceFactsCache loads and parses the file, StillCurrent checks what all
 * faces depend on, CurrentFace checks one face's font files, and KeptFaceFacts answers from the
 * faces that pass. StillCurrent searches the watched stamps by halving, so they must stay in the
 * sorted order that FaceCacheWatchedPaths returns.
 */
#include "FaceFactsCache.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this null-terminated array of NAME=VALUE strings.
extern char** environ;

namespace {

// The first line of every cache text, its newline included. ParseFaceFactsCache refuses a text
// that starts otherwise, so a change of the line format needs a change here to turn old files
// away.
constexpr std::string_view Heading = "quorvel face facts 1\n";

std::string Variable(const char* name)
{
    // getenv gives null for an unset variable, which becomes an empty string: unset and empty look
    // the same to the callers.
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Home() { return Variable("HOME"); }

// An XDG base folder: the variable when it is an absolute path, else the
// folder under home.
std::string BaseFolder(const char* variable, const char* underHome)
{
    const std::string value = Variable(variable);
    // A relative value is passed over. With XDG_CONFIG_HOME=conf and HOME=/home/u the result for
    // ".config" is /home/u/.config.
    if (!value.empty() && value.front() == '/')
        return value;
    const std::string home = Home();
    // Without a home folder the result is empty, which the callers take as "no such folder" and
    // skip; joining anyway would name a folder under the root.
    return home.empty() ? std::string() : home + "/" + underHome;
}

// The folder and every folder below it, links to folders followed (to a
// depth that no loop of links can pass).
void AddFoldersBelow(const std::string& folder, std::vector<std::string>& paths, int depth = 0)
{
    // Listed before it is opened, so that a folder that is absent now is stamped "absent" and its
    // later appearance counts as a change.
    paths.push_back(folder);
    if (depth > 16)
        return;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    // The names are gathered and the folder closed before going deeper, so only one folder is open
    // at a time however deep the tree is.
    std::vector<std::string> below;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // A font file is no folder: only what may be one is looked at.
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
            continue;
        std::string path = folder + "/" + e->d_name;
        struct stat s;
        // A plain folder needs no stat; a link, or an entry whose type the file system does not
        // tell, is decided by what stat finds behind it. A dangling link fails there and is left
        // out.
        if (e->d_type == DT_DIR || (::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode)))
            below.push_back(std::move(path));
    }
    ::closedir(d);
    std::sort(below.begin(), below.end());
    for (const std::string& b : below)
        AddFoldersBelow(b, paths, depth + 1);
}

// A folder and the entries in it (each configuration file of conf.d).
void AddFolderAndEntries(const std::string& folder, std::vector<std::string>& paths)
{
    // As in AddFoldersBelow, the folder is listed even when it cannot be opened. The entries are
    // taken whatever their type and are not descended into.
    paths.push_back(folder);
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return;
    std::vector<std::string> entries;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            entries.push_back(folder + "/" + e->d_name);
    ::closedir(d);
    std::sort(entries.begin(), entries.end());
    paths.insert(paths.end(), entries.begin(), entries.end());
}

// Checksum of the text before the end line: a file cut short or changed by
// hand is told from a whole one.
std::uint64_t Fnv1a(std::string_view text)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        // Through unsigned char, since a plain char may be signed: a byte above 127 would then be
        // widened with its upper bits set and give another sum on such a platform.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

constexpr char Hex[] = "0123456789abcdef";

// Four hex digits for each UTF-16 unit, highest first: "A" gives "0041". A name written so cannot
// contain the tab or newline that separate fields and lines.
std::string HexOf(std::u16string_view text)
{
    std::string out;
    for (const char16_t c : text)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += Hex[(c >> shift) & 15];
    return out;
}

std::optional<std::u16string> FromHex(std::string_view hex)
{
    // The reverse of HexOf. An empty text is valid and gives an empty string, while a length such
    // as 6 cannot come from whole units and gives nothing.
    if (hex.size() % 4 != 0)
        return std::nullopt;
    std::u16string out;
    for (std::size_t i = 0; i < hex.size(); i += 4) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 4, value, 16);
        // from_chars stops quietly at the first character that is no digit, so the end is checked
        // too: "00g1" would otherwise pass as 0.
        if (error != std::errc() || end != hex.data() + i + 4)
            return std::nullopt;
        out += static_cast<char16_t>(value);
    }
    return out;
}

// The number that the whole text spells, or nothing: an empty text, trailing characters, a value
// out of range for Number and a minus sign for an unsigned type are all refused.
template <class Number> std::optional<Number> NumberOf(std::string_view text, int base = 10)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Keeps empty parts and gives at least one part, so the parser may look at fields[0] even of an
// empty line: "a,,b" gives three parts, "" gives one. The parts are views into the text and last
// only as long as it does.
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Whether the text can be written as one field. A tab would split it into two fields, a newline
// into two lines, and the file has no way to escape them.
bool Plain(std::string_view text) { return text.find_first_of("\t\n") == std::string_view::npos; }

void PutStamp(std::string& out, std::string_view tag, const FileStamp& s)
{
    // The stamp goes before the path, the reverse of the order in FileStamp; StampLine swaps them
    // back.
    out.append(tag).append("\t").append(s.Stamp).append("\t").append(s.Path).append("\n");
}

std::optional<FileStamp> StampLine(const std::vector<std::string_view>& fields)
{
    if (fields.size() != 3 || fields[1].empty() || fields[2].empty())
        return std::nullopt;
    return FileStamp{std::string(fields[2]), std::string(fields[1])};
}

std::optional<FaceFacts> FaceLine(const std::vector<std::string_view>& f)
{
    // The tag and the 14 fields that FaceFactsCacheText writes, in the same order. The two must be
    // changed together, and the heading with them.
    if (f.size() != 15)
        return std::nullopt;
    FaceFacts facts;
    const auto name = FromHex(f[1]), drawn = FromHex(f[8]);
    const auto height = NumberOf<int>(f[2]), cell = NumberOf<int>(f[6]), ascent = NumberOf<int>(f[7]);
    const auto style = NumberOf<unsigned>(f[3]), charset = NumberOf<unsigned>(f[4]), pitch = NumberOf<unsigned>(f[5]);
    const auto size = NumberOf<std::uint64_t>(f[9], 16);
    const auto under = NumberOf<int>(f[10]), strike = NumberOf<int>(f[11]), line = NumberOf<int>(f[12]);
    const auto installed = NumberOf<unsigned>(f[13]);
    // The ranges are checked before the casts below, which would otherwise cut a charset of 256
    // down to 0 or make a pitch that the enumeration does not name.
    if (!name || !drawn || !height || !cell || !ascent || !style || !charset || *charset > 255 || !pitch ||
        *pitch > static_cast<unsigned>(TFontPitch::fpFixed) || !size || !under || !strike || !line || !installed ||
        *installed > 1)
        return std::nullopt;
    facts.Font.Name = *name;
    facts.Font.Height = *height;
    facts.Font.Style = *style;
    facts.Font.Charset = static_cast<std::uint8_t>(*charset);
    facts.Font.Pitch = static_cast<TFontPitch>(*pitch);
    facts.CellHeight = *cell;
    facts.Ascent = *ascent;
    facts.DrawnFamily = *drawn;
    // The field holds the double's bits, not its decimal value, so the size comes back exactly as
    // it was measured.
    facts.PixelSize = std::bit_cast<double>(*size);
    facts.Lines = {*under, *strike, *line};
    facts.Installed = *installed == 1;
    const std::vector<std::string_view> advances = Split(f[14], ',');
    if (advances.size() != MeasuredRange)
        return std::nullopt;
    for (std::size_t c = 0; c < MeasuredRange; ++c) {
        const auto a = NumberOf<int>(advances[c]);
        // An advance of -1 means that none is kept for the character. Zero or more is accepted
        // only for a character that IsMeasuredCharacter names; less than -1 is never valid.
        if (!a || *a < -1 || (*a >= 0 && !IsMeasuredCharacter(static_cast<char16_t>(c))))
            return std::nullopt;
        facts.Advances[c] = *a;
    }
    return facts;
}

} // namespace

std::string StampOf(const std::string& path)
{
    struct stat s;
    // Any failure of stat counts as absent, not only a missing file. A path that was absent when
    // the cache was made and still is compares equal.
    if (::stat(path.c_str(), &s) != 0)
        return "absent";
    std::string stamp;
    stamp.reserve(96);
    const auto put = [&](auto value, char after) {
        // Room for the longest value: 16 hex digits and a minus sign. A size of 4096 is put as
        // "1000:".
        char digits[24];
        stamp.append(digits, std::to_chars(digits, digits + sizeof digits, value, 16).ptr);
        stamp += after;
    };
    put(static_cast<unsigned long long>(s.st_dev), ':');
    put(static_cast<unsigned long long>(s.st_ino), ':');
    put(static_cast<unsigned long long>(s.st_mode), ':');
    put(static_cast<long long>(s.st_size), ':');
    put(static_cast<long long>(s.st_mtim.tv_sec), '.');
    put(static_cast<long long>(s.st_mtim.tv_nsec), ':');
    // The change time also catches a file whose contents were replaced and whose modification time
    // was then set back.
    put(static_cast<long long>(s.st_ctim.tv_sec), '.');
    put(static_cast<long long>(s.st_ctim.tv_nsec), ' ');
    // Drops the space put after the last number.
    stamp.pop_back();
    return stamp;
}

// One stamp for each path, in the order given; sorted paths therefore give the sorted stamps that
// StillCurrent needs.
std::vector<FileStamp> StampsOf(std::span<const std::string> paths)
{
    std::vector<FileStamp> stamps;
    stamps.reserve(paths.size());
    for (const std::string& p : paths)
        stamps.push_back({p, StampOf(p)});
    return stamps;
}

std::optional<std::vector<std::string>> FaceCacheEnvironment()
{
    std::vector<std::string> kept;
    for (char** e = environ; *e; ++e) {
        const std::string_view v(*e);
        // A configuration of fontconfig's own, read from where the stamps do
        // not look; a platform of the toolkit's whose fonts may depend on a
        // display; a platform theme, whose default font (read from a
        // desktop's settings) lends a font what it does not set itself.
        if (v.starts_with("FONTCONFIG_") || v.starts_with("FC_") || v.starts_with("QT_QPA_FONTDIR=") ||
            (v.starts_with("QT_QPA_PLATFORM=") && v != "QT_QPA_PLATFORM=offscreen") ||
            (v.starts_with("QT_QPA_PLATFORMTHEME=") && v != "QT_QPA_PLATFORMTHEME="))
            return std::nullopt;
        // The variables whose change makes a cache stale. HOME and the XDG ones also decide which
        // folders are looked at. The "=" in a name keeps it from matching a longer one; other
        // variables are ignored, so that an unrelated change does not cost the cache.
        const bool steers = v.starts_with("QT_") || v.starts_with("LC_") || v.starts_with("LANG=") ||
                            v.starts_with("LANGUAGE=") || v.starts_with("HOME=") || v.starts_with("XDG_CONFIG_HOME=") ||
                            v.starts_with("XDG_DATA_HOME=") || v.starts_with("XDG_DATA_DIRS=") ||
                            v.starts_with("XDG_CONFIG_DIRS=");
        if (!steers)
            continue;
        // Such a value could not be read back from its line, so the cache is given up altogether.
        if (!Plain(v))
            return std::nullopt;
        kept.emplace_back(v);
    }
    // The order in the process's environment carries no meaning, but StillCurrent compares the
    // lists item by item.
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::filesystem::path FaceFactsCacheFile()
{
    const std::string folder = BaseFolder("XDG_CACHE_HOME", ".cache");
    if (folder.empty())
        return {};
    return std::filesystem::path(folder) / "quorvel" / "face-facts";
}

std::vector<std::string> FaceCacheWatchedPaths(const std::string& moduleFile)
{
    std::vector<std::string> paths;
    char program[4096];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    // readlink writes no terminating zero, so the length bounds the string. If it fails, the link
    // itself is listed, and stat follows it to the program.
    paths.push_back(length > 0 ? std::string(program, static_cast<std::size_t>(length)) : "/proc/self/exe");
    if (!moduleFile.empty())
        paths.push_back(moduleFile);
    // The font configuration: the system's, then the user's.
    // Each file of /etc/fonts: fonts.conf, and local.conf, which conf.d
    // includes, edited in place without its folder changing.
    AddFolderAndEntries("/etc/fonts", paths);
    // Named outright as well as through the folder's entries, so that they are watched even while
    // they do not exist. The doubles this makes are removed at the end.
    paths.push_back("/etc/fonts/fonts.conf");
    paths.push_back("/etc/fonts/local.conf");
    AddFolderAndEntries("/etc/fonts/conf.d", paths);
    const std::string home = Home();
    const std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
    if (!config.empty()) {
        paths.push_back(config + "/fontconfig/fonts.conf");
        AddFolderAndEntries(config + "/fontconfig", paths);
        AddFolderAndEntries(config + "/fontconfig/conf.d", paths);
    }
    if (!home.empty()) {
        paths.push_back(home + "/.fonts.conf");
        AddFolderAndEntries(home + "/.fonts.conf.d", paths);
    }
    // The font folders: a font added or removed changes its folder.
    AddFoldersBelow("/usr/share/fonts", paths);
    AddFoldersBelow("/usr/local/share/fonts", paths);
    if (!home.empty())
        AddFoldersBelow(home + "/.fonts", paths);
    const std::string data = BaseFolder("XDG_DATA_HOME", ".local/share");
    if (!data.empty())
        AddFoldersBelow(data + "/fonts", paths);
    // Sorted by path for the binary search in StillCurrent; unique also needs equal paths side by
    // side.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

std::string FaceFactsCacheText(const FaceFactsCache& cache)
{
    std::string out(Heading);
    for (const std::string& e : cache.Environment)
        out.append("env\t").append(e).append("\n");
    for (const FileStamp& s : cache.Depends)
        PutStamp(out, "stamp", s);
    // A face's "file" lines follow its "face" line directly, since the parser gives each file to
    // the last face read.
    for (const KeptFace& k : cache.Faces) {
        const FaceFacts& f = k.Facts;
        out += "face\t" + HexOf(f.Font.Name) + "\t" + std::to_string(f.Font.Height) + "\t" +
               std::to_string(f.Font.Style) + "\t" + std::to_string(unsigned(f.Font.Charset)) + "\t" +
               std::to_string(static_cast<unsigned>(f.Font.Pitch)) + "\t" + std::to_string(f.CellHeight) + "\t" +
               std::to_string(f.Ascent) + "\t" + HexOf(f.DrawnFamily) + "\t";
        char bits[24];
        // The bits in hex survive the trip without rounding: 1.5 is written as 3ff8000000000000.
        const auto end = std::to_chars(bits, bits + sizeof bits, std::bit_cast<std::uint64_t>(f.PixelSize), 16).ptr;
        out.append(bits, end);
        out += "\t" + std::to_string(f.Lines.UnderlineTop) + "\t" + std::to_string(f.Lines.StrikeOutTop) + "\t" +
               std::to_string(f.Lines.LineWidth) + "\t" + (f.Installed ? "1" : "0") + "\t";
        for (std::size_t c = 0; c < MeasuredRange; ++c)
            out += (c ? "," : "") + std::to_string(f.Advances[c]);
        out += "\n";
        for (const FileStamp& s : k.Files)
            PutStamp(out, "file", s);
    }
    return out + CacheEndLine(out);
}

std::string CacheEndLine(std::string_view body)
{
    // The line takes 22 characters with its terminating zero: "end", a tab, 16 digits and a
    // newline.
    char sum[40];
    std::snprintf(sum, sizeof sum, "end\t%016llx\n", static_cast<unsigned long long>(Fnv1a(body)));
    return sum;
}

std::optional<FaceFactsCache> ParseFaceFactsCache(std::string_view text)
{
    if (!text.starts_with(Heading) || !text.ends_with("\n"))
        return std::nullopt;
    // The last such line is taken. The newline before "end" belongs to the body, because the
    // checksum was made over the text including it.
    const std::size_t endLine = text.rfind("\nend\t", text.size() - 1);
    if (endLine == std::string_view::npos)
        return std::nullopt;
    const std::string_view body = text.substr(0, endLine + 1);
    // Skips the 5 characters found and leaves off the final newline: with 16 digits the text is
    // endLine + 22 long, and the count comes to 16. It cannot fall below 0, as the text ends in a
    // newline and the match in a tab.
    const auto sum = NumberOf<std::uint64_t>(text.substr(endLine + 5, text.size() - endLine - 6), 16);
    if (!sum || *sum != Fnv1a(body))
        return std::nullopt;
    FaceFactsCache cache;
    std::string_view rest = body.substr(Heading.size());
    while (!rest.empty()) {
        // Always found, since the body ends in a newline.
        const std::size_t eol = rest.find('\n');
        const std::vector<std::string_view> fields = Split(rest.substr(0, eol), '\t');
        rest.remove_prefix(eol + 1);
        if (fields[0] == "env" && fields.size() == 2) {
            cache.Environment.emplace_back(fields[1]);
        } else if (fields[0] == "stamp") {
            const auto s = StampLine(fields);
            if (!s)
                return std::nullopt;
            cache.Depends.push_back(*s);
        } else if (fields[0] == "face") {
            auto facts = FaceLine(fields);
            if (!facts)
                return std::nullopt;
            cache.Faces.push_back({std::move(*facts), {}});
        } else if (fields[0] == "file" && !cache.Faces.empty()) {
            const auto s = StampLine(fields);
            if (!s)
                return std::nullopt;
            cache.Faces.back().Files.push_back(*s);
        } else {
            // An unknown tag, an "env" line with a wrong number of fields or a "file" line before
            // any face refuses the whole text, not just the line.
            return std::nullopt;
        }
    }
    return cache;
}

bool StillCurrent(const FaceFactsCache& cache, const std::vector<std::string>& environment,
                  const std::vector<FileStamp>& watched)
{
    if (cache.Environment != environment)
        return false;
    std::set<std::string_view> depends;
    for (const FileStamp& d : cache.Depends)
        depends.insert(d.Path);
    // A watched path that the cache does not know, such as a font folder added since, makes it
    // stale even if all the old stamps still match.
    for (const FileStamp& w : watched)
        if (!depends.contains(w.Path))
            return false;
    // The watched paths' stamps are those of now already.
    auto now = [&](const FileStamp& d) {
        // Dependencies outside the watched list are stamped here and now; the others reuse the
        // stamp already taken and save a stat.
        const auto w = std::lower_bound(watched.begin(), watched.end(), d.Path,
                                        [](const FileStamp& s, const std::string& p) { return s.Path < p; });
        return w != watched.end() && w->Path == d.Path ? w->Stamp : StampOf(d.Path);
    };
    return std::all_of(cache.Depends.begin(), cache.Depends.end(),
                       [&](const FileStamp& d) { return now(d) == d.Stamp; });
}

const KeptFace* CurrentFace(const FaceFactsCache& cache, const TFont& font)
{
    // The first face with the same metrics decides; a later one is not tried if its files have
    // changed. The pointer returned leads into the cache and is valid only while its Faces stay
    // unchanged.
    for (const KeptFace& k : cache.Faces)
        if (SameMetrics(k.Facts.Font, font)) {
            // A face without its files listed cannot be told current.
            if (k.Files.empty())
                return nullptr;
            for (const FileStamp& f : k.Files)
                if (StampOf(f.Path) != f.Stamp)
                    return nullptr;
            return &k;
        }
    return nullptr;
}

std::optional<FaceFactsCache> ReadFaceFactsCache(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Gives up once more than 16777216 bytes are held, so a huge file in this place cannot
        // fill the memory. The test comes before the append, so the text exceeds the limit by less
        // than one buffer at most.
        if (n < 0 || text.size() > (1u << 24)) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ParseFaceFactsCache(text);
}

void WriteFaceFactsCache(const std::filesystem::path& file, const FaceFactsCache& cache)
{
    // A path that would break the line format means that nothing is written, and an existing file
    // stays.
    for (const FileStamp& s : cache.Depends)
        if (!Plain(s.Path))
            return;
    for (const KeptFace& k : cache.Faces)
        for (const FileStamp& s : k.Files)
            if (!Plain(s.Path))
                return;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error)
        return;
    // mkstemp replaces the six X's in place, so the string then holds the real name. Being in the
    // same folder keeps the rename within one file system, which it needs to replace the file in
    // one step.
    std::string temporary = file.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return;
    const std::string text = FaceFactsCacheText(cache);
    std::size_t written = 0;
    // write may take only part of the text, so it goes on from where the last call stopped. An
    // error leaves the count short, which the check below notices.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // The order matters: the descriptor is closed in every case, and the rename happens only after
    // a successful close of a complete file. On any failure the temporary file is removed.
    if (::close(fd) != 0 || written != text.size() || ::rename(temporary.c_str(), file.c_str()) != 0)
        ::unlink(temporary.c_str());
}

const FaceFacts& KeptFaceFacts::Facts(const TFont& font) const
{
    // The reference returned leads into FFaces and lasts as long as this object.
    for (const FaceFacts& f : FFaces)
        if (SameMetrics(f.Font, font))
            return f;
    throw FaceFactsMissing("no facts kept of the face");
}
