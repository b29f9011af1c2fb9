// The settings store: one flat list of named texts in section "Settings", kept
// either in the settings file "ovx.ini" of the program folder (SettingsFilePath
// set) or in the registry back end under the application name "Orvanta".
// Keys are compared without case in both stores.
//
// Also the conversions between stored texts and values: the read-as rules of the
// start-up settings and the write forms used when settings are written back.
// Numbers are written locale-free ("." decimal point, no grouping) and read with
// either decimal point, so a store written in a Ukrainian desktop's own number
// form ("0,75") reads as it meant.
#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

// Full path of "ovx.ini" when start-up found it; empty when the registry is used.
extern QString SettingsFilePath;

// The value stored for key, or def when there is none.
QString GetIniSetting(const QString& key, const QString& def);
// Stores value for key. With the file store the file is rewritten through a
// temporary file renamed over it, so a failure keeps the old file. Answers false
// (and logs) when the value could not be stored.
bool SaveIniSetting(const QString& key, const QString& value);
// Stores every pair in one rewrite of the store (the close writes its settings
// so): the same lines as one SaveIniSetting per pair in turn would leave. False
// (and logs) when the store could not be written; nothing of it is then stored.
bool SaveIniSettings(const QList<QPair<QString, QString>>& pairs);
// Why the last SaveIniSetting(s) that answered false failed: the settings file, a
// line break and the reason ("No space left on device").
QString SettingsWriteError();
// The text telling that the settings store holds lines the program cannot read
// (kept as they are by every write), naming the file and the lines; empty when
// there are none or when these lines of this file were told already in this run.
QString TakeSettingsNotice();
// Replaces the settings file by a copy of the registry settings (pairs with a name
// and a value). False when the file could not be written.
bool MigrateRegistrySettings();

// Start-up's choice of the store: the program folder's "ovx.ini" when that file
// exists (filled from the registry first when it is shorter than 5 bytes), else the
// registry. Sets SettingsFilePath.
void ChooseSettingsStore(const QString& programFolder);

// ---- write forms ----
// Whole numbers as digits, floats as the shortest decimal text that reads back the
// same, Booleans as "True"/"False".
QString SettingText(qint64 v);
QString SettingText(int v);
QString SettingText(qint16 v);
QString SettingText(quint8 v);
QString SettingText(double v);
QString SettingText(float v);
QString SettingText(bool v);
inline QString SettingText(const QString& v) { return v; }

// ---- read-as rules ----
// "number": the whole text as a number (surrounding blanks allowed), with "." or
// "," as its decimal point ("50,25" as a Ukrainian desktop writes it and "50.25"
// are both 50.25; "," is never digit grouping); nullopt when it does not convert.
std::optional<double> SettingNumber(const QString& text);
// "Boolean": "True"/"False" in any case, or a number (0 false, else true).
std::optional<bool> SettingBoolean(const QString& text);
// "leading number": the leading numeric part with "." as decimal point (0 when none).
double SettingLeadingNumber(const QString& text);
// A stored setting read by its leading number, with "." or "," as its decimal
// point: "0,75" and "0.75" are 0.75, "12 px" is 12, "abc" is 0.
double SettingLeadingValue(const QString& text);

// Converts a value to the variable's type: whole types rounded halves to even.
// nullopt when the value lies outside the type's range (or is NaN).
template <class T>
std::optional<T> SettingToType(double v)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(v)) return std::nullopt;
        if (std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<T>::max()))
            return std::nullopt;
        return T(v);
    } else {
        if (!std::isfinite(v)) return std::nullopt;
        double r = std::nearbyint(v);
        if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
            return std::nullopt;
        return T(r);
    }
}

// Each rule stores into var only when the text converts and fits; otherwise var is
// left unchanged. Answers whether var was set.
template <class T>
bool ReadSettingNumber(const QString& text, T& var)
{
    auto n = SettingNumber(text);
    if (!n) return false;
    auto t = SettingToType<T>(*n);
    if (!t) return false;
    var = *t;
    return true;
}
inline bool ReadSettingBoolean(const QString& text, bool& var)
{
    auto b = SettingBoolean(text);
    if (!b) return false;
    var = *b;
    return true;
}
template <class T>
bool ReadSettingLeading(const QString& text, T& var)
{
    auto t = SettingToType<T>(SettingLeadingValue(text));
    if (!t) return false;
    var = *t;
    return true;
}
// "limited a..b": leading number, then the larger of a and (the smaller of b and it).
template <class T>
bool ReadSettingLimited(const QString& text, double a, double b, T& var)
{
    double v = SettingLeadingValue(text);
    v = (v < b) ? v : b;
    v = (v > a) ? v : a;
    auto t = SettingToType<T>(v);
    if (!t) return false;
    var = *t;
    return true;
}
