#include "PdfWriter.h"
#include "Exceptions.h"
#include "PainterSurface.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>

namespace {
constexpr int PixelsPerInch = 96;
}

std::vector<std::uint8_t> PdfBytes(const ChartPicture& picture)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(PixelsPerInch);
        writer.setCreator(QStringLiteral("Quorvel"));
        // The page as the picture; Qt keeps page sizes in whole points, so
        // a size that is not a multiple of 4 pixels gains under a third of
        // a pixel at the right and bottom.
        const QSizeF inches(std::max(1, picture.Width()) / double(PixelsPerInch),
                            std::max(1, picture.Height()) / double(PixelsPerInch));
        writer.setPageLayout(QPageLayout(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EOutOfResources();
        const QtTextMetrics metrics;
        PainterSurface surface(painter, metrics);
        surface.DrawPicture(0, 0, picture);
        painter.end();
    }
    const QByteArray& pdf = buffer.data();
    return std::vector<std::uint8_t>(pdf.begin(), pdf.end());
}
