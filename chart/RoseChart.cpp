#include "RoseChart.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace {

constexpr double Pi = 3.14159265358979323846;

struct Stop {
    double At;
    unsigned R, G, B;
};

// Each ramp by stops along it, from its dark end (0) to its light end (1).
constexpr std::array<Stop, 11> ViridisStops{{{0.0, 0x44, 0x01, 0x54},
                                             {0.1, 0x48, 0x24, 0x75},
                                             {0.2, 0x41, 0x44, 0x87},
                                             {0.3, 0x35, 0x5f, 0x8d},
                                             {0.4, 0x2a, 0x78, 0x8e},
                                             {0.5, 0x21, 0x91, 0x8c},
                                             {0.6, 0x22, 0xa8, 0x84},
                                             {0.7, 0x44, 0xbf, 0x70},
                                             {0.8, 0x7a, 0xd1, 0x51},
                                             {0.9, 0xbd, 0xdf, 0x26},
                                             {1.0, 0xfd, 0xe7, 0x25}}};
constexpr std::array<Stop, 5> CividisStops{{{0.0, 0x00, 0x20, 0x4d},
                                            {0.25, 0x41, 0x4d, 0x6b},
                                            {0.5, 0x7c, 0x7b, 0x78},
                                            {0.75, 0xbc, 0xaf, 0x6f},
                                            {1.0, 0xff, 0xea, 0x46}}};
constexpr std::array<Stop, 9> PlasmaStops{{{0.0, 0x0d, 0x08, 0x87},
                                           {0.125, 0x4c, 0x02, 0xa1},
                                           {0.25, 0x7e, 0x03, 0xa8},
                                           {0.375, 0xa9, 0x23, 0x95},
                                           {0.5, 0xcc, 0x47, 0x78},
                                           {0.625, 0xe5, 0x6b, 0x5d},
                                           {0.75, 0xf8, 0x95, 0x40},
                                           {0.875, 0xfd, 0xc5, 0x27},
                                           {1.0, 0xf0, 0xf9, 0x21}}};
constexpr std::array<Stop, 9> MagmaStops{{{0.0, 0x00, 0x00, 0x04},
                                          {0.125, 0x1c, 0x10, 0x44},
                                          {0.25, 0x4f, 0x12, 0x7b},
                                          {0.375, 0x81, 0x25, 0x81},
                                          {0.5, 0xb5, 0x36, 0x7a},
                                          {0.625, 0xe5, 0x59, 0x64},
                                          {0.75, 0xfb, 0x87, 0x61},
                                          {0.875, 0xfe, 0xc2, 0x87},
                                          {1.0, 0xfc, 0xfd, 0xbf}}};
constexpr std::array<Stop, 9> InfernoStops{{{0.0, 0x00, 0x00, 0x04},
                                            {0.125, 0x1f, 0x0c, 0x48},
                                            {0.25, 0x55, 0x0f, 0x6d},
                                            {0.375, 0x88, 0x22, 0x6a},
                                            {0.5, 0xba, 0x36, 0x55},
                                            {0.625, 0xe3, 0x59, 0x33},
                                            {0.75, 0xf9, 0x8e, 0x09},
                                            {0.875, 0xf9, 0xcb, 0x35},
                                            {1.0, 0xfc, 0xff, 0xa4}}};
constexpr std::array<Stop, 2> GreyStops{{{0.0, 0x20, 0x20, 0x20}, {1.0, 0xd8, 0xd8, 0xd8}}};

template <std::size_t N> TColor Sample(const std::array<Stop, N>& stops, double t)
{
    std::size_t i = 1;
    while (i + 1 < N && stops[i].At < t)
        ++i;
    const Stop &a = stops[i - 1], &b = stops[i];
    const double f = std::clamp((t - a.At) / (b.At - a.At), 0.0, 1.0);
    auto mix = [f](unsigned x, unsigned y) { return static_cast<unsigned>(std::lround(x + (double(y) - x) * f)); };
    return RGBToColor(mix(a.R, b.R), mix(a.G, b.G), mix(a.B, b.B));
}

std::u16string Utf16(const std::string& s)
{
    // Most texts are ASCII (figures, units): widened as they are.
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::u16string(s.begin(), s.end());
    return QString::fromStdString(s).toStdU16String();
}

// A number with at most `decimals` decimals (0 to 4), trailing zeros left
// out, rounded half away from zero.
std::string Number(double v, int decimals)
{
    static constexpr long long Powers[] = {1, 10, 100, 1000, 10000};
    const long long power = Powers[std::clamp(decimals, 0, 4)];
    const double scaled = std::fabs(v) * double(power) + 0.5;
    if (!(scaled < 9e15)) // beyond what the figures need: as the library writes it
        return std::to_string(v);
    const long long units = static_cast<long long>(scaled);
    std::string text = (v < 0 && units != 0 ? "-" : "") + std::to_string(units / power);
    long long fraction = units % power;
    if (fraction == 0)
        return text;
    std::string digits = std::to_string(fraction + power).substr(1); // the leading zeros kept
    while (digits.back() == '0')
        digits.pop_back();
    return text + "." + digits;
}

std::string Percent(double v, int decimals = 1) { return Number(v, decimals) + " %"; }

// The decimals a ring's figure needs: those of its step.
int StepDecimals(double step)
{
    for (int d = 0; d < 4; ++d)
        if (std::fabs(step * std::pow(10.0, d) - std::round(step * std::pow(10.0, d))) < 1e-6)
            return d;
    return 4;
}

void CentredText(DrawingSurface& s, int x, int y, const std::u16string& text)
{
    s.TextOut(x - s.TextWidth(text) / 2, y, text);
}

// The point at a distance along a bearing (clockwise of north) from the
// centre, y growing downward.
TPoint Along(double cx, double cy, double radius, double bearingDegrees)
{
    const double a = bearingDegrees * Pi / 180;
    return {static_cast<int>(std::lround(cx + radius * std::sin(a))),
            static_cast<int>(std::lround(cy - radius * std::cos(a)))};
}

// The radius where a ring or petal edge of `percent` lies.
struct RoseScale {
    double Calm; // the calm circle's radius, where 0 % lies
    double PerPercent;
    double Outer; // the outer ring's radius
    double At(double percent) const { return Calm + percent * PerPercent; }
};

// One rose in its box: the petals, the rings and their figures, the calm
// circle, the compass points; above them a title when one is given.
void DrawRose(DrawingSurface& s, const RoseFrequencies& rose, const TRect& box, const RoseRings& rings,
              const std::vector<TColor>& colors, const RoseAppearance& look, const std::u16string& title)
{
    const int textHeight = s.TextHeight(u"0");
    TRect area = box;
    if (!title.empty()) {
        TFont bold = look.Font;
        bold.Style |= fsBold;
        s.SetFont(bold);
        s.SetBrushStyle(TBrushStyle::bsClear);
        CentredText(s, (box.Left + box.Right) / 2, box.Top + 2, title);
        s.SetFont(look.Font);
        area.Top += textHeight + 4;
    }
    // Room for the compass points around the outer ring.
    const int letterWidth = s.TextWidth(u"W");
    const int radius =
        std::min((area.Right - area.Left) / 2 - letterWidth - 4, (area.Bottom - area.Top) / 2 - textHeight - 3);
    if (radius < 8 || rose.Sectors <= 0)
        return;
    // The centre on a pixel corner, so that the rings' boxes and the petals'
    // corners are symmetric about it.
    const int cx = (area.Left + area.Right) / 2, cy = (area.Top + area.Bottom) / 2;

    const std::u16string calmText = Utf16(Percent(rose.CalmShare));
    const int calmRadius =
        std::min(radius / 3, std::max(static_cast<int>(std::lround(radius * 0.12)), s.TextWidth(calmText) / 2 + 3));
    const RoseScale scale{double(calmRadius), (radius - calmRadius) / rings.Outer, double(radius)};

    // The petals: each class a ring segment from the classes below it to its
    // own share, its arcs of chords that stray less than a quarter pixel.
    const double width = 360.0 / rose.Sectors;
    const double span = width * 0.86; // a gap between neighbouring petals
    const double chord = 2 * std::acos(std::max(-1.0, 1 - 0.25 / std::max(1.0, scale.Outer))) * 180 / Pi;
    const int steps = std::max(1, static_cast<int>(std::ceil(span / chord)));
    s.SetPen(TPen{clBlack, 1, TPenStyle::psClear});
    // The arcs' directions, one set a sector, shared by its classes: the
    // same corners on both sides of a boundary between classes, and one
    // sine and cosine a corner rather than one a corner of every class.
    const std::size_t corners = static_cast<std::size_t>(steps) + 1;
    std::vector<std::pair<double, double>> directions(static_cast<std::size_t>(rose.Sectors) * corners);
    for (int sector = 0; sector < rose.Sectors; ++sector) {
        const double first = rose.SectorCentre(sector) - span / 2;
        for (int k = 0; k <= steps; ++k) {
            const double a = (first + span * k / steps) * Pi / 180;
            directions[static_cast<std::size_t>(sector) * corners + static_cast<std::size_t>(k)] = {std::sin(a),
                                                                                                    -std::cos(a)};
        }
    }
    // Rounded half away from zero, as std::lround, without its call.
    auto round = [](double v) { return static_cast<int>(v + (v < 0 ? -0.5 : 0.5)); };
    auto corner = [&](const std::pair<double, double>& d, double r) {
        return TPoint{round(cx + r * d.first), round(cy + r * d.second)};
    };
    std::vector<double> below(static_cast<std::size_t>(rose.Sectors), 0.0); // the classes drawn so far
    std::vector<TPoint> polygon;
    polygon.reserve(2 * corners);
    for (std::size_t c = 0; c < rose.ClassCount(); ++c) {
        bool brushSet = false;
        for (int sector = 0; sector < rose.Sectors; ++sector) {
            const double share = rose.Share(sector, c);
            double& from = below[static_cast<std::size_t>(sector)];
            const double to = std::min(from + share, rings.Outer);
            if (!(share > 0) || from >= rings.Outer) {
                from += share > 0 ? share : 0;
                continue;
            }
            const double inner = scale.At(from), outer = scale.At(to);
            from += share;
            if (!brushSet) {
                s.SetBrush(TBrush{colors[c], TBrushStyle::bsSolid});
                brushSet = true;
            }
            const auto* d = &directions[static_cast<std::size_t>(sector) * corners];
            polygon.clear();
            for (std::size_t k = 0; k < corners; ++k)
                polygon.push_back(corner(d[k], outer));
            for (std::size_t k = corners; k-- > 0;)
                polygon.push_back(corner(d[k], inner));
            s.Polygon(polygon);
        }
    }

    // The rings over the petals, so that the petals read against them.
    s.SetPen(TPen{look.RingColor, 1, TPenStyle::psSolid});
    s.SetBrushStyle(TBrushStyle::bsClear);
    for (double percent : rings.Percents) {
        const int r = static_cast<int>(std::lround(scale.At(percent)));
        s.Ellipse(cx - r, cy - r, cx + r, cy + r);
    }
    // The calm circle, its share inside.
    s.SetBrush(TBrush{clWhite, TBrushStyle::bsSolid});
    s.Ellipse(cx - calmRadius, cy - calmRadius, cx + calmRadius, cy + calmRadius);
    // Every text on a clear brush: readers differ in the size of a text's
    // background box, and in a small panel the calm share reaches over the
    // petals beside the circle, which a box would cut short.
    s.SetBrushStyle(TBrushStyle::bsClear);
    CentredText(s, cx, cy - textHeight / 2, calmText);

    // The rings' figures on white, along the boundary between two sectors
    // nearest south-east, where they cross no petal's middle. The white is a
    // figure of its own, not the text's background: readers differ in
    // whether they paint that.
    // Where the rings lie closer than their figures are tall (a small
    // panel), a figure that would cover another, or the calm share, is left
    // out: the outer ring's first, since it gives the scale.
    const double labelBearing = rose.Offset + width * (std::round((135 - rose.Offset) / width - 0.5) + 0.5);
    const int decimals = StepDecimals(rings.Step);
    struct RingFigure {
        std::u16string Text;
        TRect Box; // its white box
        bool Shown = false;
    };
    std::vector<RingFigure> figures;
    for (double percent : rings.Percents) {
        const TPoint at = Along(cx, cy, scale.At(percent), labelBearing);
        std::u16string text = Utf16(Percent(percent, decimals));
        const int w = s.TextWidth(text), left = at.X - w / 2, top = at.Y - textHeight / 2;
        figures.push_back({std::move(text), {left - 1, top, left + w + 1, top + textHeight}});
    }
    const int calmWidth = s.TextWidth(calmText);
    std::vector<TRect> taken{
        {cx - calmWidth / 2, cy - textHeight / 2, cx - calmWidth / 2 + calmWidth, cy - textHeight / 2 + textHeight}};
    const auto overlap = [](const TRect& a, const TRect& b) {
        return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
    };
    for (auto f = figures.rbegin(); f != figures.rend(); ++f) {
        f->Shown = std::none_of(taken.begin(), taken.end(), [&](const TRect& t) { return overlap(t, f->Box); });
        if (f->Shown)
            taken.push_back(f->Box);
    }
    for (const RingFigure& f : figures) {
        if (!f.Shown)
            continue;
        s.SetPen(TPen{clWhite, 1, TPenStyle::psSolid});
        s.SetBrush(TBrush{clWhite, TBrushStyle::bsSolid});
        s.Rectangle(f.Box.Left, f.Box.Top, f.Box.Right, f.Box.Bottom);
        s.SetBrushStyle(TBrushStyle::bsClear);
        s.TextOut(f.Box.Left + 1, f.Box.Top, f.Text);
    }

    s.SetBrushStyle(TBrushStyle::bsClear);
    CentredText(s, cx, cy - radius - textHeight - 1, u"N");
    CentredText(s, cx, cy + radius + 2, u"S");
    s.TextOut(cx + radius + 3, cy - textHeight / 2, u"E");
    s.TextOut(cx - radius - 3 - s.TextWidth(u"W"), cy - textHeight / 2, u"W");
}

// The legend's texts: its title, then each class's name with its unit.
struct Legend {
    std::vector<std::u16string> Names;
    explicit Legend(const RoseFrequencies& rose)
    {
        for (std::size_t c = 0; c < rose.ClassCount(); ++c)
            Names.push_back(Utf16(RoseClassName(rose, c)));
    }
    // A swatch, a gap, the widest of its texts, margins.
    int Width(DrawingSurface& s) const
    {
        int widest = s.TextWidth(u"Wind speed");
        for (const std::u16string& name : Names)
            widest = std::max(widest, s.TextHeight(u"0") + 6 + s.TextWidth(name));
        return widest + 16;
    }
};

// The classes, the highest at the top as the petals stack outward.
void DrawLegend(DrawingSurface& s, const Legend& legend, const std::vector<TColor>& colors, int left, int top,
                int bottom)
{
    const int textHeight = s.TextHeight(u"0");
    const int row = textHeight + 4;
    const int rows = static_cast<int>(legend.Names.size()) + 1;
    int y = std::max(top, (top + bottom - rows * row) / 2);
    s.SetBrushStyle(TBrushStyle::bsClear);
    s.TextOut(left, y, u"Wind speed");
    for (std::size_t c = legend.Names.size(); c-- > 0;) {
        y += row;
        s.SetPen(TPen{colors[c], 1, TPenStyle::psSolid});
        s.SetBrush(TBrush{colors[c], TBrushStyle::bsSolid});
        s.Rectangle(left, y + 2, left + textHeight, y + 2 + textHeight);
        s.SetBrushStyle(TBrushStyle::bsClear);
        s.TextOut(left + textHeight + 6, y + 2, legend.Names[c]);
    }
}

// The caption: the calms' speed and share, the variable winds' and those
// without a direction, and the observations counted.
std::string Caption(const RoseFrequencies& rose, double calmShare, double variableShare, double withoutShare,
                    std::uint64_t total, bool hasCounts)
{
    // The calm speed is given in m/s whatever the classes' unit.
    std::string text = (rose.CalmBelow > 0 ? "Calm (below " + Number(rose.CalmBelow, 2) + " m/s) " : "Calm ") +
                       Percent(calmShare) + ", variable " + Percent(variableShare);
    if (withoutShare > 0)
        text += ", without direction " + Percent(withoutShare);
    if (hasCounts)
        text += "; " + std::to_string(total) + (total == 1 ? " observation" : " observations");
    return text;
}

void DrawCaption(DrawingSurface& s, const std::string& caption, int width, int height)
{
    s.SetBrushStyle(TBrushStyle::bsClear);
    CentredText(s, width / 2, height - s.TextHeight(u"0") - 3, Utf16(caption));
}

std::unique_ptr<ChartPicture> RecordedPicture(int width, int height, const TextMetrics& metrics, std::size_t expected,
                                              const std::function<void(DrawingSurface&)>& draw)
{
    auto picture = std::make_unique<ChartPicture>();
    picture->SetHeight(height);
    picture->SetWidth(width);
    RecordingSurface recording(*picture, metrics, expected);
    draw(recording);
    recording.Close();
    return picture;
}

} // namespace

std::vector<TColor> RoseClassColors(RosePalette palette, std::size_t classes)
{
    std::vector<TColor> colors;
    for (std::size_t c = 0; c < classes; ++c) {
        // From near the light end down to the dark end: the lightest stays
        // apart from the white background.
        const double t = classes == 1 ? 0.5 : 0.9 - 0.9 * double(c) / double(classes - 1);
        switch (palette) {
        case RosePalette::Viridis: colors.push_back(Sample(ViridisStops, t)); break;
        case RosePalette::Cividis: colors.push_back(Sample(CividisStops, t)); break;
        case RosePalette::Plasma: colors.push_back(Sample(PlasmaStops, t)); break;
        case RosePalette::Magma: colors.push_back(Sample(MagmaStops, t)); break;
        case RosePalette::Inferno: colors.push_back(Sample(InfernoStops, t)); break;
        case RosePalette::Grey: colors.push_back(Sample(GreyStops, t)); break;
        }
    }
    return colors;
}

std::optional<RosePalette> RosePaletteNamed(std::string_view name)
{
    static constexpr std::pair<std::string_view, RosePalette> Names[] = {
        {"viridis", RosePalette::Viridis}, {"cividis", RosePalette::Cividis}, {"plasma", RosePalette::Plasma},
        {"magma", RosePalette::Magma},     {"inferno", RosePalette::Inferno}, {"grey", RosePalette::Grey}};
    for (const auto& [n, palette] : Names)
        if (n == name)
            return palette;
    return std::nullopt;
}

RoseRings ChooseRoseRings(double largest, double scaleMax)
{
    const double reach = scaleMax > 0 ? scaleMax : (largest > 0 ? largest : 1);
    static constexpr double Mantissas[] = {1, 2, 2.5, 5};
    RoseRings rings;
    for (int exponent = -4; exponent <= 4; ++exponent) {
        bool found = false;
        for (double m : Mantissas) {
            const double step = m * std::pow(10.0, exponent);
            if (std::ceil(reach / step - 1e-9) <= 6) {
                rings.Step = step;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    const double count = std::ceil(reach / rings.Step - 1e-9);
    rings.Outer = scaleMax > 0 ? scaleMax : count * rings.Step;
    for (int k = 1; k * rings.Step < rings.Outer - 1e-9 * rings.Step; ++k)
        rings.Percents.push_back(k * rings.Step);
    rings.Percents.push_back(rings.Outer);
    return rings;
}

void RecordRoseChart(DrawingSurface& s, const RoseFrequencies& rose, int width, int height, const RoseAppearance& look)
{
    s.SetFont(look.Font);
    const std::vector<TColor> colors = RoseClassColors(look.Palette, rose.ClassCount());
    const Legend legend(rose);
    const int legendWidth = legend.Width(s);
    const int captionHeight = s.TextHeight(u"0") + 6;
    const RoseRings rings = ChooseRoseRings(rose.LargestSectorShare(), look.ScaleMax);
    DrawRose(s, rose, {0, 0, width - legendWidth, height - captionHeight}, rings, colors, look, {});
    DrawLegend(s, legend, colors, width - legendWidth + 8, 0, height - captionHeight);
    DrawCaption(s,
                Caption(rose, rose.CalmShare, rose.VariableShare, rose.WithoutDirectionShare, rose.Total,
                        rose.HasCounts),
                width, height);
}

std::unique_ptr<ChartPicture> RecordRosePicture(const RoseFrequencies& rose, const RoseAppearance& look, int width,
                                                int height, const TextMetrics& metrics)
{
    // A polygon a petal's class, and some 80 more operations.
    return RecordedPicture(width, height, metrics, rose.Shares.size() + 96,
                           [&](DrawingSurface& s) { RecordRoseChart(s, rose, width, height, look); });
}

void RecordRosePanels(DrawingSurface& s, std::span<const RosePanel> panels, int width, int height,
                      const RoseAppearance& look, bool scaleEach)
{
    if (panels.empty())
        return;
    s.SetFont(look.Font);
    // The legend of the panel with the most classes (the panels of one run
    // have the same), and colours enough for every panel.
    const RosePanel* fullest = &panels.front();
    for (const RosePanel& p : panels)
        if (p.Frequencies.ClassCount() > fullest->Frequencies.ClassCount())
            fullest = &p;
    const RoseFrequencies& first = fullest->Frequencies;
    const std::vector<TColor> colors = RoseClassColors(look.Palette, first.ClassCount());
    const int n = static_cast<int>(panels.size());
    const int columns = n == 12 ? 4 : n == 4 ? 2 : n == 24 ? 6 : static_cast<int>(std::ceil(std::sqrt(double(n))));
    const int rows = (n + columns - 1) / columns;
    const Legend legend(first);
    const int legendWidth = legend.Width(s);
    const int captionHeight = s.TextHeight(u"0") + 6;
    const int gridWidth = width - legendWidth, gridHeight = height - captionHeight;

    double largest = 0;
    std::uint64_t total = 0, calms = 0, variable = 0, without = 0;
    bool hasCounts = true;
    for (const RosePanel& p : panels) {
        largest = std::max(largest, p.Frequencies.LargestSectorShare());
        total += p.Frequencies.Total;
        calms += p.Frequencies.Calms;
        variable += p.Frequencies.Variable;
        without += p.Frequencies.WithoutDirection;
        hasCounts = hasCounts && p.Frequencies.HasCounts;
    }
    const RoseRings shared = ChooseRoseRings(largest, look.ScaleMax);
    for (int i = 0; i < n; ++i) {
        const RoseFrequencies& rose = panels[static_cast<std::size_t>(i)].Frequencies;
        const int col = i % columns, row = i / columns;
        const TRect box{gridWidth * col / columns, gridHeight * row / rows, gridWidth * (col + 1) / columns,
                        gridHeight * (row + 1) / rows};
        std::string title = panels[static_cast<std::size_t>(i)].Name;
        if (rose.HasCounts)
            title += " (" + std::to_string(rose.Total) + ")";
        const RoseRings rings = scaleEach ? ChooseRoseRings(rose.LargestSectorShare(), look.ScaleMax) : shared;
        DrawRose(s, rose, box, rings, colors, look, Utf16(title));
    }
    DrawLegend(s, legend, colors, width - legendWidth + 8, 0, gridHeight);
    auto share = [&](std::uint64_t count) { return total > 0 ? 100.0 * double(count) / double(total) : 0.0; };
    if (hasCounts)
        DrawCaption(s, Caption(first, share(calms), share(variable), share(without), total, true), width, height);
}

std::unique_ptr<ChartPicture> RecordRosePanelsPicture(std::span<const RosePanel> panels, const RoseAppearance& look,
                                                      int width, int height, const TextMetrics& metrics, bool scaleEach)
{
    std::size_t expected = 64;
    for (const RosePanel& p : panels)
        expected += p.Frequencies.Shares.size() + 64;
    return RecordedPicture(width, height, metrics, expected,
                           [&](DrawingSurface& s) { RecordRosePanels(s, panels, width, height, look, scaleEach); });
}
