// The program's settings table: one row per program-wide key, declared once by the
// folder that owns the value (<folder>/settings.cpp) and assembled into one table
// by the program (shell/startup_settings.cpp). Start-up reads the rows of each of
// its steps through GetIniSetting; the closing sequence writes the rows that have a
// write order through SaveIniSetting, in that order, under their write spelling.
//
// A row may be read only (no write order), written only (no read step: values of
// the main window the close hands over) or both. Keys match without case, so the
// write spelling "DrawFontBold" finds the row read as "DrawFontbold".
#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "runtime/settings.h"

enum class ReadAs { Text, Number, Boolean, Leading, Limited, None };

// Steps of the start-up sequence that read settings.
namespace StartupStep {
enum : int {
    None = 0,           // the row is not read by the table
    Coordinates = 7,    // "Coor"
    AppIdentity = 17,   // "AppId"
    Home = 18,          // home position and cursor read-out
    LandCover = 19,     // land-cover settings
    General = 21,       // the other program-wide settings
    Sources = 23,       // elevation source rows
    Ignore = 24,        // "IGNMIS"
    Recent = 25,        // "Previous7".."Previous0" (read by the recent list itself)
    Gps = 34,
    Aprs = 35,
    Plots = 37,
};
}

struct SettingRow {
    QString key;            // the key as start-up reads it
    QString def;            // the default handed to GetIniSetting ("\x01" = program folder)
    ReadAs readAs = ReadAs::None;
    double lo = 0, hi = 0;  // the range of ReadAs::Limited
    int step = StartupStep::None;  // start-up step that reads the row
    int readOrder = 0;      // order among the rows of its step
    QString writeKey;       // spelling the close writes (empty: key)
    int writeOrder = 0;     // place in the closing sequence (0: not written at closing)
    // Applies the stored text to the variable by the row's rule; false when the
    // text did not convert (the variable is then unchanged).
    std::function<bool(const QString&)> apply;
    // Runs after apply whether or not the text converted (limits, derived values).
    std::function<void()> after;
    // The variable's value in its write form.
    std::function<QString()> text;

    // Builder steps used by the folders' settings.cpp.
    SettingRow& Read(int readStep, int order) { step = readStep; readOrder = order; return *this; }
    SettingRow& Write(int order, const char* spelling = nullptr)
    {
        writeOrder = order;
        if (spelling) writeKey = QString::fromLatin1(spelling);
        return *this;
    }
    SettingRow& Then(std::function<void()> f) { after = std::move(f); return *this; }
    QString WrittenKey() const { return writeKey.isEmpty() ? key : writeKey; }
};

using SettingRows = std::vector<SettingRow>;

// ---- rows by read rule ----
SettingRow TextSetting(const char* key, const QString& def, QString& var);
SettingRow BoolSetting(const char* key, const QString& def, bool& var);
template <class T>
SettingRow NumberSetting(const char* key, const QString& def, T& var)
{
    SettingRow r{QString::fromLatin1(key), def, ReadAs::Number};
    r.apply = [&var](const QString& s) { return ReadSettingNumber(s, var); };
    r.text = [&var] { return SettingText(var); };
    return r;
}
template <class T>
SettingRow LeadingSetting(const char* key, const QString& def, T& var)
{
    SettingRow r{QString::fromLatin1(key), def, ReadAs::Leading};
    r.apply = [&var](const QString& s) { return ReadSettingLeading(s, var); };
    r.text = [&var] { return SettingText(var); };
    return r;
}
template <class T>
SettingRow LimitedSetting(const char* key, const QString& def, double lo, double hi, T& var)
{
    SettingRow r{QString::fromLatin1(key), def, ReadAs::Limited, lo, hi};
    r.apply = [&var, lo, hi](const QString& s) { return ReadSettingLimited(s, lo, hi, var); };
    r.text = [&var] { return SettingText(var); };
    return r;
}
// A row the close writes but start-up does not read through the table.
SettingRow WriteOnlySetting(const QString& key, std::function<QString()> text);

// ---- the machinery over an assembled table ----
// The row of key (its read key or its write spelling, without case); null when none.
const SettingRow* FindSettingRow(const SettingRows& rows, const QString& key);
// Reads every row of step, in read order, then runs each row's follow-up.
void ReadSettingRows(const SettingRows& rows, int step);
// The rows of step in read order (every read step when step is None).
std::vector<const SettingRow*> RowsInReadOrder(const SettingRows& rows, int step = StartupStep::None);
// The key/text pairs of the close, in write order.
QList<QPair<QString, QString>> ClosingSettingPairs(const SettingRows& rows);
// Faults of a table: a key declared twice, two rows with one write order or one read
// place, a row that is neither read nor written. Empty when the table is sound.
QStringList SettingTableProblems(const SettingRows& rows);
// A default naming the program folder ("\x01" + rest) resolved.
QString ResolveSettingDefault(const QString& def);

// The runtime's own rows (runtime/settings.cpp). Each folder above declares its
// Add<Folder>Settings in its settings_vars.h.
void AddRuntimeSettings(SettingRows& rows);
