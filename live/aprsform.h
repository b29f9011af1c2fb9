// What the APRS window ("Параметри APRS") keeps and applies, without its widgets: the
// host history of five host/port pairs in the settings, and Apply.
#pragma once
#include <QString>
#include <QStringList>
#include <array>

struct AprsHostHistory {
    std::array<QString, 5> hosts;  // entry n + 1, newest first; "" = none
    std::array<qint32, 5> ports{};
    int loaded = 0;                // how many entries were read
};
// Reads "AprsHost" + n and "Aprsport" + n for n = 1..5; a port that is missing or not
// a number ends the reading at that entry.
AprsHostHistory LoadAprsHostHistory();

// The window's values on Apply.
struct AprsFormValues {
    bool enabled = false, record = false, paths = false;
    QString host, port, filter;
    int pendingMinUnit = 0;   // the unit ticked first in the unit list
};
// The pool start the window stores: the unit ticked first when it is one of the
// project's units 1..unitCount, else the start kept as it is (a project with fewer
// units than the pool start has no entry to tick).
qint16 PoolStartToStore(int pending, qint16 kept, int unitCount);
// Stores the values (host, port and pool start only with APRS on), puts a new
// host/port pair at the front of the history and writes its ten keys, then
// reconnects (which closes the connection with APRS off).
void ApplyAprsForm(const AprsFormValues& v, AprsHostHistory& history);
