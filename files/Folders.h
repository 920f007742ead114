#pragma once
// Folders made for files to be saved in, durably: each new folder's name is
// synced into its parent, so that a file saved in it survives a crash once
// the file itself is synced.
#include <filesystem>
#include <mutex>
#include <set>

// Makes the folder and those above it that are missing, each made durable in
// its parent. Returns false with errno set when one cannot be made.
// `made`, when given, tells whether this call made the folder itself.
bool MakeFolders(const std::filesystem::path& folder, bool* made = nullptr);

// MakeFolders for the files of one run, from any number of threads. Each
// thread remembers the folder it made ready last: its files mostly go to one
// folder, which is then not looked up again for each of them. A folder of an
// earlier run in the same process (which may be gone since) is made again.
class OutputFolders {
public:
    OutputFolders();
    OutputFolders(const OutputFolders&) = delete;
    OutputFolders& operator=(const OutputFolders&) = delete;
    // Returns false with errno set when the folder cannot be made. `made`,
    // when given, tells whether this run made it (by any thread), so that
    // what is in it is the run's own.
    bool Ready(const std::filesystem::path& folder, bool* made = nullptr) const;

private:
    const unsigned FRun; // tells this run's folders from an earlier run's
    mutable std::mutex FMutex;
    mutable std::set<std::filesystem::path> FMade; // under FMutex, looked up once a thread and folder
};
