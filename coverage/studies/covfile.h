// The combined coverage settings file (".cov"): the set-up of a combined coverage
// study as cp1251 text with CR LF lines. Net and units are named, not numbered, so
// a file fits any project whose net and units carry the same names.
//
//   1       "1223.122" (the check number)
//   2       the net's 30-character name
//   3       the mobile unit's trimmed name
//   4, 5    threshold unit (0..3), plot size in pixels
//   6..13   the low and high bound of threshold units 0, 1, 2, 3
//   14      the fill colour (0x00BBGGRR) in upper-case hex, at least 6 digits
//   15      n, the number of station rows
//   16..    name TAB outline(0/1) TAB azimuth TAB antenna file TAB tilt TAB
//   16 + n  link direction (0 the fixed stations receive, 1 they transmit)
//
// Works on the shared state (coverage plot state and network model); the dialog
// only asks for the file and shows the messages.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The check number of line 1, as a Single written with 7 significant digits.
inline constexpr float kCovFileMark = 1223.1223f;
// Longest line a ".cov" reader accepts, in bytes; a longer one fails the load.
inline constexpr int kCovLineLimit = 4096;

// A Single as the file writes it: at most 7 significant digits, "." always.
QString CovSingleText(float value);
// A colour as the file writes it: hex of the value, upper case, at least 6 digits.
QString CovColourText(int32_t colour);

// The file's bytes for the study as the shared state holds it: CombNet,
// CombMobile, CombThresholdMode, CombSize, CombThresholds, FillColor, the units
// with UnitSelected bit 1 (value 1) and their UnitAntenna entries, CombFixedRole.
QByteArray CovFileBytes();

// Writes CovFileBytes() as the whole new content of path (a file beside it,
// renamed over the old one). False with the system's reason in *error; the old
// file then stays as it was.
bool SaveCovFile(const QString& path, QString* error = nullptr);

struct CovMessage {
    QString text;
    int style = 0;
};

struct CovLoadResult {
    bool opened = false;     // the file could be opened
    QString unread;          // not opened: the file's name and why
    bool refused = false;    // line 1 failed the check (silently)
    bool failed = false;     // a line could not be read or held a value out of range
    bool complete = false;   // every line up to the link direction was read
    int stationsFound = 0;
    QList<CovMessage> messages;   // in the order to show them
};

// Reads a ".cov" file into the shared state, line by line, stopping at the first
// failure: a bad check number (silent), a net or mobile unit the project lacks
// (message, style 49), a number that is not one or is too large for its type, a
// threshold unit outside 0..3 or a link direction outside 0..1 (the old value
// stays), a line longer than kCovLineLimit. Values read before the failure stay.
// Station rows: every unit of that name counts as found; antenna names keep only
// their file-name part. A name the antenna folder lacks is kept as written (the
// station computes as isotropic while the file is missing), and the names missing
// are told in one message (MissingAntennaText, style 48). Missing stations give
// "N станції відсутні" (style 49) at the end.
CovLoadResult LoadCovFile(const QString& path);
// What the window says of a file whose first line is no coverage file's mark.
QString CovFileRefusedText(const QString& path);

// The antenna name of a station row made safe: the part after the last "/" or
// "\", trimmed; empty, "." and ".." give "omni.ant".
QString CovAntennaName(const QString& field);

// The message of the antenna files a load found missing, naming each.
QString MissingAntennaText(const QStringList& names);
