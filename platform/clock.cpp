/*
 * Answers time queries from the system clocks unless a replacement function is set, in which case
 * each reader returns what that function gives. The replacements are plain globals read without a
 * lock, so set them while no other thread uses the clock. The current date comes from the local
 * date-time, so the two follow one source.
 */
#include "platform/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

namespace {
std::function<qint64()> gMonotonic;
std::function<double()> gSeconds;
std::function<void(int)> gSleep;
std::function<double()> gDecimalYear;
// Shared by the date setter and the date-time setter: the later call wins.
std::function<QDateTime()> gLocalNow;
}

qint64 MonotonicMs()
{
    if (gMonotonic)
        return gMonotonic();
    // Starts at the first call that reaches it, so only differences between readings mean
    // anything.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

double SecondsSinceMidnight()
{
    if (gSeconds)
        return gSeconds();
    const QTime now = QTime::currentTime();
    return now.msecsSinceStartOfDay() / 1000.0;
}

double DecimalYearNow()
{
    if (gDecimalYear)
        return gDecimalYear();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int year = now.date().year();
    const QDateTime start(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime next(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
    // Dividing by the year's own length allows for leap years: noon on 2 July 2027 is 182.5 of 365
    // days, giving 2027.5.
    return year + double(start.msecsTo(now)) / double(start.msecsTo(next));
}

QDate CurrentDate()
{
    return LocalDateTimeNow().date();
}

QDateTime LocalDateTimeNow()
{
    return gLocalNow ? gLocalNow() : QDateTime::currentDateTime();
}

void SleepMs(int ms)
{
    if (gSleep) {
        gSleep(ms);
        return;
    }
    // A negative value cast to ulong would become a huge wait.
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void SetMonotonicSource(std::function<qint64()> source) { gMonotonic = std::move(source); }
void SetSecondsSinceMidnightSource(std::function<double()> source) { gSeconds = std::move(source); }
void SetDecimalYearSource(std::function<double()> source) { gDecimalYear = std::move(source); }
void SetSleepHook(std::function<void(int)> hook) { gSleep = std::move(hook); }
void SetCurrentDateSource(std::function<QDate()> source)
{
    // Wrapping an empty source would make gLocalNow non-empty and its call throw.
    if (!source) {
        gLocalNow = nullptr;
        return;
    }
    // The injected date with the time of day of the seconds source: one local clock.
    gLocalNow = [source = std::move(source)] {
        const qint64 ms = qint64(SecondsSinceMidnight() * 1000.0);
        // The remainder keeps the time within a day: 86400.5 s becomes 00:00:00.500, and the date
        // stays as injected.
        return QDateTime(source(), QTime::fromMSecsSinceStartOfDay(int(ms % 86400000)));
    };
}
void SetLocalDateTimeSource(std::function<QDateTime()> source) { gLocalNow = std::move(source); }

QString GeneralDateText(const QDateTime& when, const QLocale& locale)
{
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Dropping the zone letter can leave a blank at the end, which trimmed() removes below.
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(when.time(), timeFormat.trimmed());
}
