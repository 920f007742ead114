// The floor of a bulk run's saving: FILES files of BYTES bytes each, named
// 000000.EXT on, written into FOLDER by THREADS threads as quorvel-render's
// jobs save theirs, with nothing drawn. Each thread takes every THREADS-th
// file and keeps groups of GROUP of its own: each file made without a name,
// written and its write-back started; then one sync of the file system,
// each file linked to its name, the folder synced. As the program's own
// saving, the syncs are left out on a file system that keeps its files in
// memory alone (tmpfs, ramfs), and the files are linked 32 at a time there
// (when GROUP is larger). For a measurement, --sync makes them there
// too and --no-sync leaves them out everywhere (the files still made
// unnamed and linked).
//   quorvel_floor_writer FOLDER FILES BYTES THREADS GROUP EXT [--sync|--no-sync]
// Prints the files per second from the first file made to the last folder
// sync.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

void Fail(const char* what, const std::string& name)
{
    std::fprintf(stderr, "quorvel_floor_writer: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
    std::exit(1);
}

void WriteShare(int folder, unsigned first, unsigned files, unsigned step, const std::vector<char>& bytes,
                unsigned group, const std::string& ext, bool sync)
{
    std::vector<std::pair<int, std::string>> pending;
    const auto commit = [&] {
        if (sync && ::syncfs(folder) != 0)
            Fail("cannot sync the file system of", ".");
        for (auto& [fd, name] : pending) {
            if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) != 0)
                Fail("cannot link", name);
            ::close(fd);
        }
        if (sync && ::fsync(folder) != 0 && errno != EINVAL)
            Fail("cannot sync the folder of", pending.front().second);
        pending.clear();
    };
    char name[32];
    for (unsigned n = first; n < files; n += step) {
        std::snprintf(name, sizeof name, "%06u.%s", n, ext.c_str());
        const int fd = ::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
        if (fd < 0)
            Fail("cannot create", name);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            Fail("cannot write", name);
        if (sync)
            ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        pending.emplace_back(fd, name);
        if (pending.size() >= group)
            commit();
    }
    if (!pending.empty())
        commit();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: quorvel_floor_writer FOLDER FILES BYTES THREADS GROUP EXT [--sync|--no-sync]\n");
        return 2;
    }
    const std::string folderPath = argv[1];
    const unsigned files = std::stoul(argv[2]), size = std::stoul(argv[3]);
    const unsigned threads = std::max(1ul, std::stoul(argv[4])), group = std::max(1ul, std::stoul(argv[5]));
    const std::string ext = argv[6];
    const std::string mode = argc > 7 ? argv[7] : "";
    if (!mode.empty() && mode != "--sync" && mode != "--no-sync") {
        std::fprintf(stderr, "quorvel_floor_writer: unknown option %s\n", mode.c_str());
        return 2;
    }
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        Fail("cannot open", folderPath);
    struct statfs fs;
    const bool inMemory = ::fstatfs(folder, &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
    const bool sync = mode == "--sync" || (mode.empty() && !inMemory);
    // As the program, where nothing is synced: 32 files linked at a time.
    const unsigned linkedAtOnce = sync ? group : std::min(group, 32u);
    std::vector<char> bytes(size);
    for (unsigned i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 131 + 7);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back(WriteShare, folder, t, files, threads, std::cref(bytes), linkedAtOnce, ext, sync);
    for (std::thread& w : workers)
        w.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.0f\n", files / took.count());
    return 0;
}
