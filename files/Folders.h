#pragma once
// Folders made for files to be saved in, durably: each new folder's name is
// synced into its parent, so that a file saved in it survives a crash once
// the file itself is synced.
#include <filesystem>

// Makes the folder and those above it that are missing, each made durable in
// its parent. Returns false with errno set when one cannot be made.
bool MakeFolders(const std::filesystem::path& folder);

// MakeFolders for the files of one run, from any number of threads. Each
// thread remembers the folder it made ready last: its files mostly go to one
// folder, which is then not looked up again for each of them. A folder of an
// earlier run in the same process (which may be gone since) is made again.
class OutputFolders {
public:
    OutputFolders();
    OutputFolders(const OutputFolders&) = delete;
    OutputFolders& operator=(const OutputFolders&) = delete;
    // Returns false with errno set when the folder cannot be made.
    bool Ready(const std::filesystem::path& folder) const;

private:
    const unsigned FRun; // tells this run's folders from an earlier run's
};
