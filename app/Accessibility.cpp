/*
 * Supplies Qt's accessibility layer with descriptions of the window's own widgets.
 * InstallAccessibility registers a factory, which Qt calls with a class name and an object to get
 * the matching interface. The interfaces keep no copy of what they tell: each request reads the
 * widget's present state and turns it into words through ColorDescription or ChartDescription.
 * When a widget's state changes, it calls ReportDescriptionChanged, so that a listener knows to
 * ask again.
 */
#include "Accessibility.h"

#include "CellText.h"
#include "Controls.h"
#include "GridAccessibility.h"

#include <QAccessibleWidget>

#include <array>
#include <cmath>
#include <utility>

namespace {
QString StrengthText(double v, char16_t separator)
{
    // Two decimals are enough to hear; the cell texts keep every digit.
    const double rounded = std::round(v * 100.0) / 100.0;
    // Multiplying a huge value by 100 can overflow to infinity, as 1e307 does; the unrounded value
    // is then told instead. An ordinary 12.345678 becomes 12.35.
    return QString::fromStdU16String(FloatToCellText(std::isfinite(rounded) ? rounded : v, separator));
}

// The window itself: a frame, named by its title.
class TFormAccessible : public QAccessibleWidget {
public:
    explicit TFormAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
};

// Tells of the chart from the state TImage keeps beside its raster; the strengths count only while
// HoldsChart is true.
class TImageAccessible : public QAccessibleWidget {
public:
    explicit TImageAccessible(TImage* image) : QAccessibleWidget(image, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override
    {
        const auto* image = static_cast<const TImage*>(widget());
        switch (t) {
        case QAccessible::Name: return QStringLiteral("Wind chart");
        case QAccessible::Description: {
            const StrengthStatistics& s = image->Strengths();
            return ChartDescription(image->HoldsChart(), s.Largest, s.Mean, s.Smallest, UserDecimalSeparator());
        }
        default: return QAccessibleWidget::text(t);
        }
    }
};

// A panel; one that answers clicks is a colour swatch, a button named by
// the label that is its buddy and described by its colour.
class TPanelAccessible : public QAccessibleWidget {
public:
    explicit TPanelAccessible(TPanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}
    // Worked out at each request, because a panel becomes a swatch only when something connects to
    // its clicked signal, which can happen after this interface was made. The Pane given to the
    // constructor is therefore not the last word.
    QAccessible::Role role() const override { return IsSwatch() ? QAccessible::Button : QAccessible::Pane; }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && IsSwatch())
            return ColorDescription(Panel()->Color());
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return IsSwatch() ? QStringList{pressAction()} : QStringList(); }
    void doAction(const QString& action) override
    {
        // Queued: the click runs a modal dialog, which must not hold up the
        // request that asked for it.
        if (action == pressAction() && IsSwatch())
            QMetaObject::invokeMethod(Panel(), &TPanel::clicked, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    TPanel* Panel() const { return static_cast<TPanel*>(widget()); }
    bool IsSwatch() const { return Panel()->AnswersClicks(); }
};
} // namespace

namespace {
// The casts rest on the class name alone, so each string must stay equal to the name of the class
// it is cast to. Qt also tries the names of an object's base classes, so a subclass without an
// interface of its own arrives here under its parent's name.
QAccessibleInterface* MakeAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TForm1"))
        return new TFormAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String("TImage"))
        return new TImageAccessible(static_cast<TImage*>(object));
    if (className == QLatin1String("TPanel"))
        return new TPanelAccessible(static_cast<TPanel*>(object));
    return MakeGridAccessible(className, object);
}
} // namespace

void InstallAccessibility()
{
    // A static local is initialised once, so later calls install nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(MakeAccessible);
        return true;
    }();
    (void)installed;
}

QString ColorDescription(TColor c)
{
    // Red is the lowest byte and blue the highest: 0x000080 is maroon, told as "maroon (red 128,
    // green 0, blue 0)".
    static const std::array<std::pair<TColor, const char*>, 16> basic{{
        {0x000000, "black"},
        {0x000080, "maroon"},
        {0x008000, "green"},
        {0x008080, "olive"},
        {0x800000, "navy"},
        {0x800080, "purple"},
        {0x808000, "teal"},
        {0x808080, "grey"},
        {0xC0C0C0, "silver"},
        {0x0000FF, "red"},
        {0x00FF00, "lime"},
        {0x00FFFF, "yellow"},
        {0xFF0000, "blue"},
        {0xFF00FF, "fuchsia"},
        {0xFFFF00, "aqua"},
        {0xFFFFFF, "white"},
    }};
    // A system colour is resolved to its RGB value first, so it too can match a basic colour.
    const TColor rgb = ColorToRGB(c);
    const QString channels =
        QStringLiteral("red %1, green %2, blue %3").arg(GetRValue(rgb)).arg(GetGValue(rgb)).arg(GetBValue(rgb));
    for (const auto& [value, name] : basic)
        if (value == rgb)
            return QString::fromLatin1(name) + QStringLiteral(" (") + channels + QLatin1Char(')');
    return channels;
}

QString ChartDescription(bool drawn, double largest, double mean, double smallest, char16_t separator)
{
    if (!drawn)
        return QStringLiteral("No chart drawn");
    // The three texts go in with one arg call, so none is searched for place markers in its turn.
    return QStringLiteral("Largest strength %1, mean strength %2, smallest strength %3")
        .arg(StrengthText(largest, separator), StrengthText(mean, separator), StrengthText(smallest, separator));
}

// Call it after the new state is stored: the event carries no text, and a listener that asks at
// once is answered from the widget as it then is.
void ReportDescriptionChanged(QObject* object)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent changed(object, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}
