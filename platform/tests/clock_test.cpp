#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QDateTime>

TEST(Clock, DecimalYearOfTodayAndItsInjectedSource)
{
    const double now = DecimalYearNow();
    const int year = QDateTime::currentDateTimeUtc().date().year();
    EXPECT_GE(now, year - 1e-9);
    EXPECT_LT(now, year + 1.0);
    SetDecimalYearSource([] { return 2027.5; });
    EXPECT_EQ(DecimalYearNow(), 2027.5);
    SetDecimalYearSource(nullptr);
    EXPECT_GE(DecimalYearNow(), year - 1e-9);
}
