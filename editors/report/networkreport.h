// The network status report: the project's files and map, its active stations and
// radio systems, and for every net its radio parameters and the link quality matrix
// between its members, read from LinkCache as the net link computation left it.
// One text goes to the report window's surface, the printer, or a file.
#pragma once

#include "editors/report/reportwriter.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// The report window's caption; the save dialog's title is "Зберегти " + this.
inline const QString kReportCaption = QStringLiteral("Звіт про стан мережі");

// Where outputs 0 and 1 go, and who owns the save dialog. The report window hands
// these over with each call.
struct ReportTargets {
    // Output 0: the window's surface, cleared and ready to draw on (null: nothing drawn).
    std::function<std::unique_ptr<ReportSink>()> surface;
    // Output 1: a started print job (null: no printer).
    std::function<std::unique_ptr<ReportSink>()> printer;
    // Ends the print job: complete = true prints it, false discards it.
    std::function<void(bool complete)> endPrint;
    QWidget* owner = nullptr;
};

// Writes the statements of nets firstNet..lastNet to writer: the general sections
// first unless firstNet equals lastNet; parameters (polarization, variability,
// refraction, climate) unless onSurface. Nets without placed members are left out.
void WriteNetworkReport(ReportWriter& writer, int firstNet, int lastNet, int relays, bool onSurface);

// The report as the text file holds it: byte-order mark, UTF-8, CR LF.
QByteArray NetworkReportFileBytes(int firstNet, int lastNet, int relays);

// The report of nets firstNet..lastNet with relays 0 (direct values) or 1 (relay
// values except in star nets) on output 0 (the surface), 1 (the printer) or 2 (a text
// or KML file chosen in the save dialog, then opened with the desktop's handler).
// A range outside the nets does nothing.
void NetworkReport(int firstNet, int lastNet, int relays, int output, const ReportTargets& targets = {});

// The file name the save dialog proposes: the project file without its ".xxx"
// ending ("report" for a name shorter than four characters), in the program folder
// when it has no folder.
QString ProposedReportName(const QString& projectFile);
