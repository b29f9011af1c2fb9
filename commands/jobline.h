// What the batch job's runner and its claims share about a job line: the faults
// that abandon a line, and the stamped form of its log lines.
#pragma once

#include <QDateTime>
#include <QString>

#include <stdexcept>

// A fault that abandons the rest of the current line (the next line is read):
// a log or picture that cannot be written, a grid too large for 16-bit indexes, a
// land-cover class above 15.
struct JobLineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A line fault whose reason the program has already shown in a message of its own
// (a damaged archive, the picture that cannot be written): a run that ends after it
// shows no invalid-data message of its own, for data that were not at fault.
struct JobLineReported : JobLineError {
    using JobLineError::JobLineError;
};

// A log line with its stamp: "<word>\t<run id>\t<MM-DD-YYYY>\t<hh:mm:ss>".
QString JobStampLine(const QString& word, qint64 runId, const QDateTime& when);
