// The export of one radio link: a KML document for a globe viewer, or the path
// profile text file that the path viewer reads, and the name the link window
// proposes for it.
#pragma once

#include "platform/numbertext.h"   // LocalePattern, LocaleSigned

#include <QLocale>
#include <QString>

#include <cstdint>

class QIODevice;

// ---- number forms ----
// The number of a KML view: up to 15 significant digits, "." always, a blank in
// front when the value is not negative (" 30.25", "-73.5").
QString KmlGeneralNumber(double value);
// A blank (or "-"), the shortest general form of the single value, a blank: " 5 ".
QString PrintForm(float value, const QLocale& locale = QLocale());

// ---- the writers, on a file opened for writing ----
// The path profile text file of the link last computed (CR LF, code page 1251):
// lines 1 to 20, then the profile's own points (ProfileExportPoints 0) or that
// many intervals from the terrain. False when a write failed.
bool WriteLinkProfileText(QIODevice& out, int16_t unitA, int16_t unitB, int16_t net,
                          const QLocale& locale = QLocale());
// The KML document of the link last computed (UTF-8 after its header). False when
// a write failed or the terrain refused the ends (no points for this link).
bool WriteLinkKml(QIODevice& out, int16_t unitA, int16_t unitB, int16_t net, const QLocale& locale = QLocale());

// Writes the link between unitA and unitB (net below 1: no net) to path: a KML
// document when the name ends in "kml" (any case), else the path profile text
// file. Sets the end elevations of PathProfile to the units' own first. The file
// is replaced whole: on any failure (a profile of fewer than 3 intervals, a file
// that cannot be written, ends the terrain refuses) an existing file stays as it
// was and the answer is false.
bool ExportLinkFile(const QString& path, int16_t unitA, int16_t unitB, int16_t net);
// Whether the profile last computed can be exported: 3 intervals or more (two
// units on one spot have none), within the engine's arrays.
bool LinkExportable();

// ---- the proposed name ----
// With a project folder (the folder of coverageFile): that folder's "profile" + N
// + "." + extension, N the first number for which no file profileN.* exists;
// without one, stored (the setting "profile") with its last three characters
// replaced by the extension.
QString LinkExportProposal(const QString& coverageFile, const QString& stored, const QString& extension);

// ---- the export options ----
// The record count typed in the export options: the leading number of the text
// ("." as the decimal point, 0 when it starts with none), held to 3..2000 and
// rounded, halves to even.
int16_t ExportCountFromText(const QString& text);
