#include "PictureFile.h"
#include "MetafileWriters.h"

bool IsWmfPath(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return false;
    return path.mid(dot).toLower() == u".wmf";
}

void SavePictureToFile(const ChartPicture& picture, const QString& path) { SavePictureToFile(picture, path, {}); }

void SavePictureToFile(const ChartPicture& picture, const QString& path, const SinkFilter& filter)
{
    // The header and the metafile in two writes, as the file is laid out.
    if (IsWmfPath(path)) {
        const auto header = PlaceableHeader(picture.FrameWidth(), picture.FrameHeight());
        const auto body = WmfBytes(picture);
        SaveChunksToFile({header, body}, path, filter);
    } else {
        SaveChunksToFile({EmfBytes(picture)}, path, filter);
    }
}
