#pragma once
// Saving the chart picture to a path: the form follows the name's extension,
// and the old file is replaced only by a completely written new one.
#include "ChartPicture.h"
#include "Exceptions.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class EFCreateError : public Exception {
public:
    explicit EFCreateError(const QString& path) : Exception("Cannot create file " + path.toStdString()) {}
};

class EWriteError : public Exception {
public:
    EWriteError() : Exception("Stream write error") {}
};

// True when the path's extension, lower-cased, is ".wmf": the Windows
// Metafile form with its placeable header. Anything else is the enhanced form.
// The extension runs from the last "." to the end when that "." comes after
// the last "/".
bool IsWmfPath(const QString& path);

// Where a save's bytes go: takes all of the bytes or reports false.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

// Puts a sink of the caller's in front of the file's own, e.g. one that fails
// part-way like a full disk.
using SinkFilter = std::function<std::unique_ptr<ByteSink>(ByteSink& file)>;

// Writes bytes to path, complete or not at all: a file that is there is
// replaced only once every byte is written and on disk, and a failure leaves
// the old file as it was (or none) and no temporary file. Throws EFCreateError
// when the file cannot be created and EWriteError when a write does not take
// all of its bytes. Any kind of file: a picture, an image, a document.
void SaveBytesToFile(std::span<const std::uint8_t> bytes, const QString& path);
void SaveBytesToFile(std::span<const std::uint8_t> bytes, const QString& path, const SinkFilter& filter);

// Saves the picture in the form its path's extension names (IsWmfPath), as
// SaveBytesToFile saves bytes.
void SavePictureToFile(const ChartPicture& picture, const QString& path);
void SavePictureToFile(const ChartPicture& picture, const QString& path, const SinkFilter& filter);
