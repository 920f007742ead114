#include "CellText.h"

#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

// The system locale is read from the environment when it is first used, so
// this stays the only test of its process.
TEST(CellText, DecimalSeparatorFollowsTheUsersRegionalSettings)
{
    qputenv("LC_ALL", QByteArray("de_DE.UTF-8"));
    EXPECT_EQ(UserDecimalSeparator(), u',');
}
