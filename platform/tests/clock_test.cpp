#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdlib>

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

// One local clock: the date and the report stamp come from the same injected source,
// whichever of the two setters injected it.
TEST(Clock, CurrentDateAndLocalDateTimeShareOneSource)
{
    SetLocalDateTimeSource([] { return QDateTime(QDate(2026, 3, 7), QTime(23, 59, 58)); });
    EXPECT_EQ(CurrentDate(), QDate(2026, 3, 7));
    EXPECT_EQ(LocalDateTimeNow(), QDateTime(QDate(2026, 3, 7), QTime(23, 59, 58)));

    SetSecondsSinceMidnightSource([] { return 3600.0 * 9 + 5 * 60 + 4.25; });
    SetCurrentDateSource([] { return QDate(2026, 12, 11); });
    EXPECT_EQ(CurrentDate(), QDate(2026, 12, 11));
    EXPECT_EQ(LocalDateTimeNow(), QDateTime(QDate(2026, 12, 11), QTime(9, 5, 4, 250)));

    SetCurrentDateSource(nullptr);
    SetSecondsSinceMidnightSource(nullptr);
    const QDate today = QDate::currentDate();
    EXPECT_LE(std::abs(CurrentDate().daysTo(today)), 1);
    EXPECT_EQ(CurrentDate(), LocalDateTimeNow().date());
}
