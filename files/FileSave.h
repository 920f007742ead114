#pragma once
// Saving bytes to a path, complete or not at all: the old file is replaced
// only by a completely written new one, one file at a time or many together.
#include "FileErrors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// Where a save's bytes go: takes all of the bytes or reports false.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

// Puts a sink of the caller's in front of the file's own, e.g. one that fails
// part-way like a full disk.
using SinkFilter = std::function<std::unique_ptr<ByteSink>(ByteSink& file)>;

// Writes bytes to path, complete or not at all: a failure leaves the old file
// as it was (or none) and no temporary file. Throws EFCreateError when the
// file cannot be created and EWriteError when a write does not take all of
// its bytes (EFileOutOfMemory when the old bytes of a file written in place
// cannot be kept). Any kind of file: a picture, an image, a document.
//
// The new file is written beside the old one, synced and renamed over it
// (then the folder synced), with the old file's owner, group and mode. Where
// it cannot take the old file's place (a folder the saver may not write, a
// file with more than one name, an owner or group the saver cannot give it),
// the old file is written over as it stands, as a file opened for reading and
// writing: its bytes are kept and put back if a write fails, and only a crash
// during that write could leave it part old, part new. A symbolic link is
// followed: the file it names is written, created when missing, and the link
// stays.
void SaveBytesToFile(std::span<const std::uint8_t> bytes, const QString& path);
void SaveBytesToFile(std::span<const std::uint8_t> bytes, const QString& path, const SinkFilter& filter);

// The file's bytes in pieces, in order, each one write: saved as
// SaveBytesToFile saves them together.
using ByteChunks = std::initializer_list<std::span<const std::uint8_t>>;
void SaveChunksToFile(ByteChunks chunks, const QString& path, const SinkFilter& filter);

// Many files saved together, each complete or not at all as SaveBytesToFile
// saves one, but made durable together: a sync per file costs more than
// drawing a chart, so the files of a group are all written first (their
// write-back started), then made durable by one sync of each file system
// they are on, put in place, and their folders synced once each. Where the
// system's syncfs does not report write-back errors (Linux before 5.8), each
// file is synced instead. On a file system that keeps its files in memory
// alone (tmpfs, ramfs; told by the system's own type of it) nothing is
// synced: nothing there outlives the memory, so a written file is as
// durable as it can be, and it is still linked only once complete; with no
// sync to share, such files are put in place a few (up to 32) at a time.
//
//     BatchSave batch;
//     for (...) batch.Add(path, Bytes(...)); // from any number of threads
//     batch.Commit();                        // durable from here on
//
// Add writes the bytes at once, beside the target: a new file without a name
// until its commit links it (where the file system can make such a file and
// /proc names open files), else under a temporary name. Over an old file the
// commit links it under a temporary name and renames that over the old one,
// so that a process killed before leaves nothing behind. Unlike a single
// save, Add refuses a symbolic link to a missing file (EFCreateError) rather
// than create the file it points to. It keeps nothing of
// the bytes. It throws EFCreateError (the file cannot be
// created) or EWriteError (a write fails) for that one file, which then
// leaves nothing behind; the other files are not affected. Where the old
// file at a path must stay the same file (a folder the saver may not write, a
// file with more than one name, an owner or group the saver cannot give a new
// file), Add writes it in place at once, as SaveBytesToFile does.
//
// Every `group` files the batch commits by itself (inside the Add that
// completes the group), so that memory and open files stay flat however many
// files are saved: at most 2 x group files are open, plus their folders. Two
// groups may commit at once, so that the syncs of one overlap the other's.
// Commit puts the rest in place. Once Commit has returned, every file added
// and its name survive a crash (a folder the caller made must be synced by the
// caller). Commit throws EWriteError when any file since the last Commit could
// not be put in place, also in a group committed by an Add; FailedPaths then
// names them. A failed sync of a file system fails every file of the group
// on it, a failed write-back of one file that file alone. Such a file is not at its path (its old file, if any, stays),
// except when only its folder could not be synced.
//
// Add may be called from several threads at once; Commit, FailedPaths and the
// destructor only when no Add is running. The destructor removes every file
// added but not yet committed; groups committed before stay. Two Adds of one
// path in one batch: the one committed last stays.
class BatchSave {
public:
    class Lane;
    explicit BatchSave(std::size_t group = 256);
    ~BatchSave();
    BatchSave(const BatchSave&) = delete;
    BatchSave& operator=(const BatchSave&) = delete;

    // `owner` (an input's name, say) comes back with the file's failure.
    void Add(const QString& path, std::vector<std::uint8_t> bytes, std::string owner = {});
    void Commit();
    QStringList FailedPaths() const;
    struct Failure {
        QString Path;
        std::string Owner, Reason;
    };
    // What FailedPaths names, with the owner given to Add and the reason.
    std::vector<Failure> Failures() const;

private:
    struct Folder;  // an open folder, shared by the files of a group in it
    struct Pending; // a file written, waiting for its group's commit
    using Folders = std::map<QByteArray, std::shared_ptr<Folder>>;

    std::shared_ptr<Folder> OpenFolder(const QByteArray& path);
    static std::shared_ptr<Folder> OpenFolderIn(Folders& folders, const QByteArray& path);
    // Writes the new file of `path` beside it, for its group; false when it
    // was written in place instead. `folders`: a lane's own, else the
    // batch's (under its lock), the open files then counted and bounded.
    // `fresh`: the caller knows that no file has the path (see Lane::AddNew).
    bool WriteBeside(const QString& path, std::vector<std::uint8_t>& bytes, std::string& owner, Folders* folders,
                     Pending& written, bool fresh = false);
    // The files a group of `group` gathers in `folder` before it commits.
    static std::size_t GroupOn(const Folder& folder, std::size_t group);
    // `counted`: its files were counted among the batch's open ones.
    void CommitGroup(std::vector<Pending> group, bool counted = true);

    const std::size_t FGroup;
    mutable std::mutex FMutex;
    std::condition_variable FRoom; // for an Add waiting while 2 x group files are open
    std::vector<Pending> FPending;
    Folders FFolders;               // of the group being filled
    std::size_t FOpen = 0;          // files open: being written, pending or committing
    std::vector<Failure> FFailed;   // since the last Commit
    std::vector<Failure> FReported; // by the last Commit
};

// One thread's saves into a batch (a bulk run's job, say): its files make
// groups of their own, each committed on that thread as the batch commits a
// group (written, one sync of each file system, put in place, folders
// synced), so that no thread waits while another puts a group in place, and
// no lock is taken for a file. At most `group` of its files are open, and
// their folders. The destructor commits what is left; files that could
// not be put in place are reported by the batch's next Commit, which must come
// after every lane of it is destroyed. Only the thread that made a lane uses it.
class BatchSave::Lane {
public:
    Lane(BatchSave& batch, std::size_t group);
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;
    // As BatchSave::Add.
    void Add(const QString& path, std::vector<std::uint8_t> bytes, std::string owner = {});
    // For a path the caller knows no file has (in a folder it made, which no
    // other of its files takes): nothing is looked up before the file is
    // written. A file put there meanwhile is replaced, as when it comes
    // after an Add.
    void AddNew(const QString& path, std::vector<std::uint8_t> bytes, std::string owner = {});

private:
    void Join(const QString& path, std::vector<std::uint8_t>& bytes, std::string& owner, bool fresh);
    void CommitPending();
    BatchSave& FBatch;
    const std::size_t FGroup;
    std::vector<Pending> FPending;
    Folders FFolders; // of the group being filled
};

// For a process about to end by a signal: removes every temporary file that
// a save or a batch of this process has under a name at the moment, and
// keeps any more from being named (a save that would name one waits for
// ever). Safe from any thread but not from a signal handler. The files
// without a name go with the process.
void RemoveTemporaryFilesForExit();
