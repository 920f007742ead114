#include "PdfWriter.h"
#include "Exceptions.h"
#include "PainterSurface.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {
constexpr int PixelsPerInch = 96;

// SOURCE_DATE_EPOCH, the seconds since 1970 that reproducible builds give
// for "now"; none when unset or not a plain number.
std::optional<std::int64_t> SourceDateEpoch()
{
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text)
        return std::nullopt;
    std::int64_t seconds = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, seconds);
    if (error != std::errc() || at != end || seconds < 0 || seconds > 253402300799) // up to 9999
        return std::nullopt;
    return seconds;
}

// Moves the offsets of the cross-reference table that lie after `at` by
// `delta` bytes, and the table's own offset; false when the table is not of
// the plain form the writer makes.
bool ShiftOffsets(QByteArray& pdf, qsizetype at, qsizetype delta)
{
    const qsizetype start = pdf.lastIndexOf("\nstartxref\n");
    const qsizetype table = pdf.lastIndexOf("\nxref\n");
    if (start < 0 || table < 0 || table > start)
        return false;
    qsizetype line = table + 6;
    const qsizetype header = pdf.indexOf('\n', line);
    const QList<QByteArray> range = pdf.mid(line, header - line).trimmed().split(' ');
    bool ok = range.size() == 2;
    const int count = ok ? range[1].toInt(&ok) : 0;
    if (!ok || header < 0)
        return false;
    line = header + 1;
    constexpr qsizetype entry = 20; // "0000000015 00000 n \n"
    if (line + count * entry > start)
        return false;
    for (int i = 0; i < count; ++i, line += entry) {
        if (pdf[line + 17] != 'n')
            continue;
        const qlonglong offset = pdf.mid(line, 10).toLongLong(&ok);
        if (!ok)
            return false;
        if (offset > at)
            pdf.replace(line, 10, QByteArray::number(offset + delta).rightJustified(10, '0'));
    }
    const qsizetype number = start + 11;
    const qsizetype numberEnd = pdf.indexOf('\n', number);
    const QByteArray text = pdf.mid(number, numberEnd - number);
    const qlonglong offset = text.trimmed().toLongLong(&ok);
    if (!ok || numberEnd < 0)
        return false;
    pdf.replace(number, text.trimmed().size(), QByteArray::number(offset > at ? offset + delta : offset));
    return true;
}

// The document's creation date as SOURCE_DATE_EPOCH gives it, in UTC,
// written over the date the writer put in its information dictionary
// (which carries the local zone), and the objects' offsets moved to match.
void SetCreationDate(QByteArray& pdf, std::int64_t seconds)
{
    const QByteArray key = "/CreationDate (D:";
    const qsizetype start = pdf.indexOf(key);
    if (start < 0)
        return;
    const qsizetype from = start + key.size();
    const qsizetype end = pdf.indexOf(')', from);
    if (end < 0)
        return;
    const QByteArray stamp =
        QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString("yyyyMMddHHmmss").toLatin1() + 'Z';
    QByteArray changed = pdf;
    changed.replace(from, end - from, stamp);
    if (ShiftOffsets(changed, from, stamp.size() - (end - from)))
        pdf = std::move(changed);
}

} // namespace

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
    QByteArray pdf = buffer.data();
    if (const auto seconds = SourceDateEpoch())
        SetCreationDate(pdf, *seconds);
    return std::vector<std::uint8_t>(pdf.begin(), pdf.end());
}
