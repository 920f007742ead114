#pragma once
// Faces' facts measured by the drawing module in an earlier run, kept in the
// user's cache folder, so that a later run of EMF, WMF or SVG files can draw
// without loading the module. A kept copy is used only while nothing the font
// engine's answer depends on has changed: every file and folder it read
// (the program, the module and the libraries it loaded, the font
// configuration, the font folders, each face's font files) stamped as it
// was, and the environment variables that steer fonts the same.
#include "FaceFacts.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A file or folder as stat() finds it (links followed): device, inode, size,
// modification and change times, or "absent".
struct FileStamp {
    std::string Path;
    std::string Stamp;
    bool operator==(const FileStamp&) const = default;
};
std::string StampOf(const std::string& path);
std::vector<FileStamp> StampsOf(std::span<const std::string> paths);

struct KeptFace {
    FaceFacts Facts;
    std::vector<FileStamp> Files; // the font files of its drawn family
};

struct FaceFactsCache {
    std::vector<std::string> Environment; // NAME=VALUE, sorted
    std::vector<FileStamp> Depends;       // what every face depends on
    std::vector<KeptFace> Faces;
};

// The variables that steer fonts or the toolkit, as NAME=VALUE, sorted; none
// when one of them (a font configuration of its own, a platform other than
// the offscreen one) rules the cache out.
std::optional<std::vector<std::string>> FaceCacheEnvironment();

// $XDG_CACHE_HOME/quorvel/face-facts, else ~/.cache/quorvel/face-facts;
// empty without a home folder.
std::filesystem::path FaceFactsCacheFile();

// What every kept face depends on that can be named before the font engine
// starts: the program, the module `moduleFile` (empty: none), the font
// configuration's files and folders, and every folder below the font
// folders.
std::vector<std::string> FaceCacheWatchedPaths(const std::string& moduleFile);

std::string FaceFactsCacheText(const FaceFactsCache& cache);
// The line that ends a cache's text: a checksum of the text before it.
std::string CacheEndLine(std::string_view body);
// Nothing for a text that is not a whole cache of this program's.
std::optional<FaceFactsCache> ParseFaceFactsCache(std::string_view text);

// Whether the cache still answers for the environment `environment` and the
// watched paths, stamped now as `watched`: the same variables, every
// watched path among its dependencies, every dependency stamped as it was.
bool StillCurrent(const FaceFactsCache& cache, const std::vector<std::string>& environment,
                  const std::vector<FileStamp>& watched);

// The kept face of `font`, whose font files are still as they were; nullptr
// otherwise.
const KeptFace* CurrentFace(const FaceFactsCache& cache, const TFont& font);

// Read whole, or nothing (absent, unreadable, corrupt, of another program).
std::optional<FaceFactsCache> ReadFaceFactsCache(const std::filesystem::path& file);
// Written to a temporary file beside it and renamed over it, so that no
// reader ever finds part of it; a failure leaves the old file, and is not
// reported: the cache only saves time.
void WriteFaceFactsCache(const std::filesystem::path& file, const FaceFactsCache& cache);

// Answers from kept faces; a face not among them throws FaceFactsMissing.
class KeptFaceFacts final : public FaceFactsSource {
public:
    explicit KeptFaceFacts(std::vector<FaceFacts> faces) : FFaces(std::move(faces)) {}
    const FaceFacts& Facts(const TFont& font) const override;

private:
    std::vector<FaceFacts> FFaces;
};
