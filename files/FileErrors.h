#pragma once
// The errors of saving files. The window shows what() as it stands; the
// command line adds the path and the system's reason, which each error
// carries beside it.
#include <stdexcept>
#include <string>
#include <utility>

#include <QString>

class EFileError : public std::runtime_error {
public:
    const std::string& Path() const { return FPath; }
    const std::string& Reason() const { return FReason; } // empty when none is known

protected:
    EFileError(const std::string& message, std::string path, std::string reason)
        : std::runtime_error(message), FPath(std::move(path)), FReason(std::move(reason))
    {
    }

private:
    std::string FPath, FReason;
};

// The file cannot be created: the path names nothing that can be written.
class EFCreateError : public EFileError {
public:
    explicit EFCreateError(const QString& path, std::string reason = {})
        : EFileError("Cannot create file " + path.toStdString(), path.toStdString(), std::move(reason))
    {
    }
};

// A write, a sync or the file's putting in place failed.
class EWriteError : public EFileError {
public:
    EWriteError() : EFileError("Stream write error", {}, {}) {}
    EWriteError(const QString& path, std::string reason)
        : EFileError("Stream write error", path.toStdString(), std::move(reason))
    {
    }
};

// There is no memory to keep the old bytes of a file written in place.
class EFileOutOfMemory : public EFileError {
public:
    explicit EFileOutOfMemory(const QString& path) : EFileError("Out of system resources", path.toStdString(), {}) {}
};

// The system's text for an errno value ("No space left on device").
std::string SystemReason(int error);
