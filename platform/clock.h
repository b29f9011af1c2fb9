// Clock: a monotonic millisecond count for waits, and the seconds since local
// midnight for values that are data (time stamps, the day's schedules, temporary
// names). Tests inject both sources.
#pragma once
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QtGlobal>
#include <functional>

// Milliseconds of a monotonic clock (never goes back; unrelated to the time of day).
qint64 MonotonicMs();
// Seconds since local midnight, with a fractional part (the classic "Timer" value).
double SecondsSinceMidnight();
// Today's date and time in UTC as a decimal year (2027.5 is the middle of 2027).
double DecimalYearNow();
// The local date and time now (report stamps). The one local date source.
QDateTime LocalDateTimeNow();
// Today's local date: the date of LocalDateTimeNow().
QDate CurrentDate();
// A moment in the locale's general date form: the short date, a blank and the long
// time with its seconds, without the zone name (which would differ from run to run).
QString GeneralDateText(const QDateTime& when, const QLocale& locale = QLocale());
// Waits ms milliseconds by the monotonic clock without processing events.
void SleepMs(int ms);

// --- test side: an empty function restores the real source ---
void SetMonotonicSource(std::function<qint64()> source);
void SetSecondsSinceMidnightSource(std::function<double()> source);
void SetDecimalYearSource(std::function<double()> source);
// Both set the one local date-time source; a date source takes its time of day from
// the seconds-since-midnight source.
void SetCurrentDateSource(std::function<QDate()> source);
void SetLocalDateTimeSource(std::function<QDateTime()> source);
// A sleep replacement (e.g. one that advances an injected monotonic clock).
void SetSleepHook(std::function<void(int)> hook);
