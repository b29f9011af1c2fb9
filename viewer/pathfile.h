// The path viewer's loaded path and its reader: one path profile text file (code
// page 1251, numbers in the user's locale) as the main program's link export writes
// it: lines before "Start" skipped, the two ends (name, antenna height), the
// frequency, the k-factor, then at most kViewerPoints rows "distance<TAB>elevation<TAB>
// class<TAB>clutter[<TAB>…]".
#pragma once
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>

// The most profile points the viewer holds; points are numbered 1..kViewerPoints.
// As many as the main program's link export writes: a profile of its longest,
// 2002 intervals, is 2003 rows (an export of 2000 intervals, 2001 rows), so the
// viewer draws every export whole, end B included. A longer file from elsewhere is
// read up to this many rows.
inline constexpr int kViewerPoints = 2003;

struct ViewerPath {
    QString EndName[2];                 // end A, end B
    float EndAntennaHeight[2] = {0, 0}; // metres above ground
    double FrequencyGHz = 0.3;
    float KFactor = 4.0f / 3.0f;
    // Index 0 unused: point 1 is end A.
    std::array<float, kViewerPoints + 1> PointDistance{};      // km from end A
    std::array<float, kViewerPoints + 1> PointElevation{};     // metres
    std::array<uint8_t, kViewerPoints + 1> PointLandClass{};   // 0 = none
    std::array<float, kViewerPoints + 1> PointClutterHeight{}; // metres

    void ClearPoints();
};

// What a path can hold; a value read outside these refuses the file. Heights reach
// from below the deepest sea floor to the top of the highest mountain (an antenna
// height, which may be a height above sea level, up to the stratosphere).
inline constexpr double kPathDistanceHighKm = 5000;    // distances from 0 on
inline constexpr double kPathHeightLowM = -12000;      // elevations and antenna heights
inline constexpr double kPathElevationHighM = 9000;
inline constexpr double kPathAntennaHighM = 50000;
inline constexpr double kPathClutterHighM = 1000;      // clutter heights from -1000 m
inline constexpr double kPathFrequencyLowGHz = 1e-6;   // a positive frequency
inline constexpr double kPathFrequencyHighGHz = 1000;
inline constexpr double kPathKFactorLow = 0.1;         // a positive k-factor
inline constexpr double kPathKFactorHigh = 1000;

struct PathReadResult {
    bool reachedStart = false;  // the start line was read: the caller redraws
    bool refused = false;       // a value outside what a path holds: nothing of the file kept
    bool hasVegetation = false; // some row had a clutter height above 0
    int rows = 0;               // profile rows read
};

// The message every failure of the reader shows: "Помилка у файлі!".
QString PathFileErrorText();

// The message of a refused file: "Помилка у файлі!", the line number and the value.
QString PathValueRefusedText(int line, const QString& value);

// A number with either "." or "," as its decimal point, blanks around it allowed:
// the main program writes the profile in the locale it runs in, so a file written
// under one locale (a decimal comma) reads the same under any other. No digit
// grouping. False for an empty text, anything else that is not such a number, or a
// value beyond single precision.
bool ParseViewerNumber(const QString& text, float& out);

// Reads path into data: clears the points first, keeps the end values, frequency
// and k-factor a file fails to give. Failures show "Помилка у файлі!" (style 48)
// through MsgBoxU as the reader's rules say; nothing escapes as an exception. A
// number outside the ranges above refuses the file with PathValueRefusedText: its
// points stay cleared and the previous ends, frequency and k-factor stay.
PathReadResult ReadPathFile(const QString& path, ViewerPath& data);

// Exchanges the two ends: names, antenna heights and the points (distance d
// becomes total − d). Counts the points with a distance above 0.
void SwapPathEnds(ViewerPath& data);
