#pragma once
// Saving the chart picture to a path: the form follows the name's extension,
// and the old file is replaced only by a completely written new one.
#include "ChartPicture.h"
#include "FileSave.h"

#include <QString>

// True when the path's extension, lower-cased, is ".wmf": the Windows
// Metafile form with its placeable header. Anything else is the enhanced form.
// The extension runs from the last "." to the end when that "." comes after
// the last "/".
bool IsWmfPath(const QString& path);

// Saves the picture in the form its path's extension names (IsWmfPath), as
// SaveBytesToFile saves bytes.
void SavePictureToFile(const ChartPicture& picture, const QString& path);
void SavePictureToFile(const ChartPicture& picture, const QString& path, const SinkFilter& filter);
