// The kept faces' file over any bytes: read as a whole cache or not at all,
// never a crash; the text after its checksum line is made valid here, so
// that the fuzzer reaches the lines behind it. A cache read back writes the
// same cache.
#include "FaceFactsCache.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool SameCache(const FaceFactsCache& a, const FaceFactsCache& b)
{
    if (a.Environment != b.Environment || a.Depends != b.Depends || a.Faces.size() != b.Faces.size())
        return false;
    for (std::size_t i = 0; i < a.Faces.size(); ++i) {
        const FaceFacts &x = a.Faces[i].Facts, &y = b.Faces[i].Facts;
        // The pixel size as its bits: a NaN read back is the same NaN.
        if (a.Faces[i].Files != b.Faces[i].Files || !SameMetrics(x.Font, y.Font) || x.CellHeight != y.CellHeight ||
            x.Ascent != y.Ascent || x.DrawnFamily != y.DrawnFamily ||
            std::bit_cast<std::uint64_t>(x.PixelSize) != std::bit_cast<std::uint64_t>(y.PixelSize) ||
            !(x.Lines == y.Lines) || x.Installed != y.Installed || x.Advances != y.Advances)
            return false;
    }
    return true;
}

void Check(std::string_view text)
{
    const std::optional<FaceFactsCache> cache = ParseFaceFactsCache(text);
    if (!cache)
        return;
    const std::optional<FaceFactsCache> again = ParseFaceFactsCache(FaceFactsCacheText(*cache));
    if (!again)
        Fail("a cache read does not read back as written");
    if (!SameCache(*cache, *again))
        Fail("a cache read back is another cache");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text);
    // The lines before its end line, closed by a checksum line of their own.
    const std::size_t end = text.rfind("\nend\t");
    std::string body = text.substr(0, end == std::string::npos ? text.size() : end + 1);
    if (!body.empty() && body.back() != '\n')
        body += '\n';
    Check(body + CacheEndLine(body));
    return 0;
}
