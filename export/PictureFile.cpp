/*
 * Picks the metafile format from the path, then encodes the whole picture in memory before the
 * saving call starts.
 */
#include "PictureFile.h"
#include "ChartFile.h"

bool IsWmfPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "a.wmf/chart" has them at 1 and 5, so
    // false.
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return false;
    return path.mid(dot).toLower() == u".wmf";
}

void SavePictureToFile(const ChartPicture& picture, const QString& path) { SavePictureToFile(picture, path, {}); }

void SavePictureToFile(const ChartPicture& picture, const QString& path, const SinkFilter& filter)
{
    SaveBytesToFile(ChartFileBytes(IsWmfPath(path) ? ChartFileFormat::Wmf : ChartFileFormat::Emf, picture), path,
                    filter);
}
