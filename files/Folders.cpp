/*
 * Creates missing folders, parents first, and syncs the parent of each new one so that its name
 * survives a crash. A set shared under a lock records which folders a run made. Each thread also
 * remembers its last answer, so asking again about the same folder takes no lock.
 */
#include "Folders.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool MakeFolders(const std::filesystem::path& folder, bool* made)
{
    if (made)
        *made = false;
    struct stat st;
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0)
        return true;
    const std::filesystem::path parent = folder.parent_path();
    if (parent != folder && !MakeFolders(parent))
        return false;
    if (::mkdir(folder.c_str(), 0777) != 0)
        return errno == EEXIST;
    // Not reached on EEXIST: a folder that appeared since the stat counts as present but not as
    // made here.
    if (made)
        *made = true;
    const int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL means the file system cannot sync a folder, which is accepted.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

namespace {
// The first run gets 1, so a thread's initial knownRun of 0 does not match it.
std::atomic<unsigned> Runs{0};
}

OutputFolders::OutputFolders() : FRun(++Runs) {}

bool OutputFolders::Ready(const std::filesystem::path& folder, bool* made) const
{
    thread_local unsigned knownRun = 0;
    thread_local std::filesystem::path known;
    thread_local bool knownMade = false;
    if (FRun != knownRun || folder != known) {
        // Made and noted under one lock: a thread that finds the folder
        // another has just made must also find it noted as the run's.
        const std::lock_guard lock(FMutex);
        bool madeNow = false;
        if (!MakeFolders(folder, &madeNow))
            return false;
        if (madeNow)
            FMade.insert(folder);
        knownRun = FRun;
        known = folder;
        knownMade = FMade.contains(folder);
    }
    if (made)
        *made = knownMade;
    return true;
}
