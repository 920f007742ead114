#include "CellText.h"
#include "LocaleSettings.h"

#include <gtest/gtest.h>

// The separator is the one of the C library's numeric setting, read at each
// call. For several of these settings the toolkit's own locale data gives
// another one (noted beside them).
TEST(CellText, DecimalSeparatorIsTheSystemsNumericSetting)
{
    const struct {
        const char *all, *numeric, *lang;
        char16_t separator;
    } cases[] = {
        {nullptr, nullptr, nullptr, u'.'}, // no settings: the C locale
        {"de_DE.UTF-8", nullptr, nullptr, u','},
        {nullptr, nullptr, "ar_EG.UTF-8", u'.'},       // toolkit: U+066B
        {nullptr, "fr_CH.UTF-8", nullptr, u'.'},       // toolkit: ","
        {nullptr, nullptr, "es_PE.UTF-8", u','},       // toolkit: "."
        {"ps_AF.UTF-8", nullptr, nullptr, u'\u066B'},  // two bytes in UTF-8
        {nullptr, "es_PE.UTF-8", "fr_CH.UTF-8", u','}, // LC_NUMERIC before LANG
        {"fr_CH.UTF-8", "de_DE.UTF-8", nullptr, u'.'}, // LC_ALL before LC_NUMERIC
        {nullptr, "C", "de_DE.UTF-8", u'.'},
        {nullptr, nullptr, "xx_YY.UTF-8", u'.'}, // a locale the system does not have
    };
    for (const auto& c : cases) {
        const LocaleSettings settings(c.all, c.numeric, c.lang);
        EXPECT_EQ(UserDecimalSeparator(), c.separator)
            << "LC_ALL=" << (c.all ? c.all : "") << " LC_NUMERIC=" << (c.numeric ? c.numeric : "")
            << " LANG=" << (c.lang ? c.lang : "");
    }
}
