#pragma once
// What the picture-file tests share: the chart recorded with the fixed test
// metrics and the bytes a save puts on disk, beside the file-saving tests'
// helpers.
#include "ChartRenderer.h"
#include "FileSupport.h"
#include "FixedMetrics.h"
#include "MetafileWriters.h"
#include "PictureFile.h"

#include <vector>

// The chart of the table as it stands, 553 x 385.
struct Chart {
    ChartPicture picture;
    FixedMetrics metrics;
    explicit Chart(const ChartAppearance& look = {})
    {
        picture.SetHeight(385);
        picture.SetWidth(553);
        RecordingSurface s(picture, metrics);
        RecordChart(s, 553, 385, WindData, 12, look);
        s.Close();
    }
    template <class T> std::vector<T> Ops() const
    {
        std::vector<T> out;
        for (const auto& op : picture.Operations())
            if (const T* o = std::get_if<T>(&op))
                out.push_back(*o);
        return out;
    }
    // What a save of the given form puts on disk.
    Bytes File(bool wmf) const
    {
        if (!wmf)
            return EmfBytes(picture);
        const auto header = PlaceableHeader(picture.FrameWidth(), picture.FrameHeight());
        Bytes b(header.begin(), header.end());
        const Bytes body = WmfBytes(picture);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    }
};
