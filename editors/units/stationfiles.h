// Station files: the KML, TXT and label (DAT) files the unit window exports, and
// their readers for the import window. Bytes and the model in, bytes and stations
// out; no windows.
#pragma once

#include "network/netmodel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace stations {

// One station read from a file: the record (lock 0), its icon byte, its note and
// the text its row shows in the import list.
struct Station {
    UnitRecord rec;
    uint8_t icon = 0;
    QString note;
    QString row;
};

// ---- choosing the file ----

inline const QString kDefaultUnitFile = QStringLiteral("Станції");

// What the export and import dialogs are given for a remembered "UnitFile": the
// proposed name (up to its first "."), the remembered kind (after it, lower-cased;
// "kml" when the path held no "."), the three filters "description|pattern" in the
// order the kind gives, and the default extension (the kind when it is kml, txt or
// dat; otherwise that of the first filter).
struct FileChoice {
    QString proposedName;
    QString kind;
    QStringList filters;
    QString defaultExtension;
};
FileChoice ChooseStationFile(const QString& unitFile);
// The further filters after the first, joined for the dialogs' second argument.
QString FurtherFilters(const FileChoice& c);

// ---- export ----

enum class ExportKind { Kml, Txt, Dat };
// By the last three letters of the path, any case: kml, txt, anything else DAT.
ExportKind ExportKindOf(const QString& path);

// A colour in upper-case hex without leading zeros (red in the low byte: "FF").
QString HexColour(int32_t colour);
// General number: at most 7 significant digits, the regional decimal separator.
QString GeneralNumber(double v);
// The same with "." whatever the region.
QString PointNumber(double v);

// The TXT header (degree sign included) and one station's line, both without line end.
QString TxtHeader();
QString TxtLine(int unit);
// One station's label line, without line end.
QString DatLine(int unit);
inline const QString kLabelHeader = QStringLiteral("Orvanta Labels");
// The whole KML file (byte-order mark first, CR LF lines) for the given units.
QByteArray KmlDocument(const std::vector<int>& units);

// Whether a unit is written: its latitude or its longitude is not 0.
bool IsPlaced(int unit);

enum class ExportResult {
    Written,     // the file was written (or appended to)
    BadHeader,   // an existing TXT or DAT file of another kind: nothing written
    NotPlain,    // what is at the path is no plain file (a named pipe, a device): not
                 // written to, never waited on; *error names it
    Failed       // the file could not be created or written
};
// Writes the placed units among `units` (index order) to path, by its kind. TXT and
// DAT are appended to an existing file of their kind (a header only when created);
// KML is replaced whole through a file beside it. On Failed, *error holds the
// system's reason; an append that failed leaves the file at its old length.
ExportResult ExportStations(const QString& path, const std::vector<int>& units, QString* error = nullptr);

// ---- import ----

// Reads a value with "." as the decimal point: leading blanks (also tabs and line
// ends) skipped, reading stops at the first character that cannot continue the
// number; no number reads 0.
double PointValue(const QString& text);

// A TXT station file or, when the path ends in "dat" (any case), a label file.
// nullopt when the file does not exist, or when it is not read: what is there is
// no plain file (a named pipe, a socket, a device: never waited on), it is past
// the bound of a station list (a file that grows while read too), or memory
// does not hold it; *notPlain then names it and says why;
// an empty list when it cannot be opened or
// its header is wrong. At most 10 fields a line are read. A row whose position is
// no place on the earth (not finite, latitude beyond 90, longitude beyond 180) is
// not taken; *refused gets its line number and name.
std::optional<std::vector<Station>> ReadStationFile(const QString& path, QStringList* refused = nullptr,
                                                    QString* notPlain = nullptr);
// The same on bytes already read; label selects the label format.
std::vector<Station> ReadStationBytes(const QByteArray& bytes, bool label, QStringList* refused = nullptr);

// A KML file; nullopt when it does not exist or is no plain file (as above). Placemarks whose position is no
// place are refused as above, named by their number in the file.
std::optional<std::vector<Station>> ReadKmlFile(const QString& path, QStringList* refused = nullptr,
                                                QString* notPlain = nullptr);
// The byte walker over a KML text: no entities beyond the five, no DTD.
std::vector<Station> ReadKmlBytes(const QByteArray& bytes, QStringList* refused = nullptr);
// The five entities (any case): "&amp;" to "&" until none is left ("&amp;amp;" is
// "&"), then "&lt;", "&gt;", "&apos;" and "&quot;". Time linear in the text.
QString DecodeKmlEntities(QString text);

// The import list's caption: the file name part, " (", " " + count, and " шт.)"
// or, for KML, " entries)".
QString CountCaption(const QString& path, int count, bool kml);

}  // namespace stations
