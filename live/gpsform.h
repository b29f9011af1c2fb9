// The GPS parameters window's values without widgets: loading them from the GPS
// settings and copying them back with the window's limits.
#pragma once
#include <QString>
#include <QtGlobal>

struct GpsFormValues {
    qint32 status = 0;      // the check boxes' and options' bits (0x2 never)
    bool speed9600 = false;
    int unit = 0;           // the selected item of the unit list
    QString serial, host, hostPort, udp, port, ttl, tx, draw, log, play;
};

// The window's values from the settings; GPSunit is first limited to 0..last unit.
GpsFormValues LoadGpsForm();
// Copies the values back: GPSstatus rebuilt from them (so the replay bit is clear),
// numbers read by the user's locale rules, "." and "," alike, and limited (a
// non-number gives the lower bound). The values are shown with the user's separator.
void ApplyGpsForm(const GpsFormValues& v);
// The smaller of the number and upper, then the larger of that and lower.
double LimitNumber(const QString& text, double lower, double upper);
