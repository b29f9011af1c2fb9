// Object files: the track file (".plt", lines and filled areas) and the label file
// (".dat"), as the object editor holds them: a list of text rows, one per file
// line, header rows included (six for a track, one for a label list). Reading,
// writing, the KML coordinates import, the row builders and the number texts.
// No widgets: the editor window (tools/ui/objectwindow.h) works through these.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace objects {

inline constexpr int kTrack = 0;    // ObjectKind of a track file
inline constexpr int kLabels = 1;   // ObjectKind of a label file
inline constexpr int kTrackHeaderRows = 6;
inline constexpr int kLabelHeaderRows = 1;
inline constexpr int kTrackFields = 4;   // fields kept per track line
inline constexpr int kLabelFields = 6;   // fields kept per label line

// The first data row of a kind: 6 for tracks, 1 for label lists.
int FirstDataRow(int kind);

// ---- number texts ----

// Coordinate text: five decimals, "." as separator, "-" also when a negative
// value rounds to zero ("45.50000", "-0.00000"), under any locale.
QString FixNbr(float x);
// Plain number text: the shortest decimal form with at most `digits` significant
// digits (15 for doubles, 7 for singles), "." as separator and no zero before the
// point (".5", "-.25"); very large or small values take the "1E+20" form.
QString PlainNumberText(double v, int digits = 15);
// A colour as a label file writes it: upper-case hexadecimal without leading
// zeros ("FF" red, "0" black).
QString HexColorText(quint32 color);

// Field n (from 1) of a row: the text between the (n-1)-th and the n-th comma,
// double quotes left out, not trimmed; "" when the row has no such field.
QString RowField(const QString& row, int n);

// ---- new files ----

// The six header rows of a new track; the track line's description is the
// creation date and time as the system formats them (short date, long time).
QStringList NewTrackRows(const QDateTime& created);
// The one header row of a new label list, "Orvanta Labels".
QStringList NewLabelRows();
// The default names of new files.
inline constexpr const char* kNewTrackName = "L1X-line00.plt";
inline constexpr const char* kNewLabelName = "labels.dat";

// ---- row builders ----

// A track point from the editing fields (values already clamped): latitude and
// longitude as coordinate text, the sequence code and the altitude as plain
// numbers.
QString TrackPointRow(double lat, double lon, double code, double altitude);
// A label from the editing fields: colour in hexadecimal, the coordinates, the
// text trimmed with "," made ".", the position code, and the background colour
// or "-1" when there is none.
QString LabelRow(quint32 color, double lat, double lon, const QString& text, int position,
                 std::optional<quint32> background);
// The track line (row 4) with a new width or colour; unchanged unless its first
// field is "0".
QString TrackLineWithWidth(const QString& trackLine, int width);
QString TrackLineWithColor(const QString& trackLine, quint32 color);

// The next row from max(6, current + 1) on whose third field reads as 1 (a point
// that starts a sequence); -1 when there is none.
int NextSequenceStart(const QStringList& rows, int current);

// ---- reading ----

struct LoadedObject {
    int kind = kTrack;
    QStringList rows;
    bool metric = true;    // track altitudes in metres
    int selectRow = 0;     // the row to make current afterwards (may lie past the end)
    QString fileName;      // the path the editor names the object by
};

// What a Load came to.
struct LoadOutcome {
    bool ok = false;
    QString message;   // why the file was refused, naming the file and the line
    int line = 0;      // the line that was refused (0: the file as a whole)
    bool clearName = false;   // the refusal clears the editor's file name
    LoadedObject object;
};

// Reads an object file by the last three letters of its name: "plt" a track,
// "kml" the KML import (elevation answers the ground elevation, false when
// unknown), anything else a label file. Nothing is cut: every line is read.
// A track file of fewer than six lines gets the missing rows of a new file's
// header.
LoadOutcome LoadObjectFile(const QString& path,
                           const std::function<bool(double lat, double lon, float& metres)>& elevation = {},
                           const QDateTime& now = QDateTime::currentDateTime());

// The KML coordinates import: a new track of every coordinates element's tuples
// (the first of each element starts a sequence). A tuple of two values, and one
// written against "</coordinates>", is complete; an altitude of 0 takes the
// ground elevation when it is known. Tuples at 0,0 are skipped. False when the
// file cannot be read; *notOpened (when given) then says why it was not opened
// when it was not (a named pipe or a device there is never waited on).
bool ImportKmlTrack(const QString& path, LoadedObject& out,
                    const std::function<bool(double lat, double lon, float& metres)>& elevation,
                    const QDateTime& now = QDateTime::currentDateTime(), QString* notOpened = nullptr);

// ---- writing ----

// The file bytes of a row list: code page 1251, lines ending in CR LF. A track
// writes its rows 0 to 4, the number of data rows and then the points; a list
// shorter than the header gets the new file's header rows first.
QByteArray ObjectFileBytes(int kind, const QStringList& rows, const QDateTime& now = QDateTime::currentDateTime());
// Writes the rows to path, replacing the file whole: on failure the old file stays
// and *error holds the reason.
bool SaveObject(const QString& path, int kind, const QStringList& rows, QString* error = nullptr);

// ---- the objects folder ----

// The folder new object files go to and the dialogs start in, ending in "/": the
// objects folder of the settings, or programFolder/object/ when the setting is an
// old drive letter ("C", "C:"), empty, or a folder that does not exist.
QString ObjectsFolder(const QString& objectDrive, const QString& programFolder);

}  // namespace objects
