// APRS frames without input or output: the frame cutter of the connection's bytes,
// the decoder of one frame into a station report (AGW packet engine monitor frames
// and APRS-IS text lines; plain, compressed, Mic-E and raw GPS positions), and the
// symbol tables. The connection (aprs.h) feeds the cutter and places the reports.
#pragma once
#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

// The frame being assembled. A frame ends at NUL or LF right after CR; the byte that
// ends it becomes byte 0 of the next frame, so every frame has one leading byte
// before its own data (the buffer starts with one LF for the first frame).
struct AprsFrameCutter {
    static constexpr int kBytes = 512;
    std::array<unsigned char, kBytes> bytes{};
    int length = 0;                 // AprsFrameLength
    unsigned char lastByte = 0;     // AprsLastByte
    // The frame that ended last, as it stood when its terminator came.
    std::array<unsigned char, kBytes> lastFrame{};

    AprsFrameCutter() { reset(); }
    // Empties the buffer down to its one filler byte LF.
    void reset();
    // Takes one byte; answers E, the index of the frame's CR, when this byte ended a
    // frame (bytes 0..E of lastFrame are then the frame).
    std::optional<int> feed(unsigned char b);
};

// A station report.
struct AprsReport {
    QString Source, Destination, HeaderLine, Info;
    float Lat = 0, Lon = 0;
    int Symbol = 0;          // icon number; 255 = no icon
    bool SsidSwapped = false;
    // How the frame was read: as an AGW monitor frame; the positions (within Info,
    // from 1) of the two "." and the hemisphere letters of a plain position.
    bool Agw = false;
    int D1 = 0, N = 0, D2 = 0, W = 0;
    int Ambiguity = 0;       // minute digits a plain position blanked (0..4)
    bool Killed = false;     // a killed object or item: no position, nothing placed or removed
    bool Dropped = false;    // Source empty or too long: nothing shown, nothing placed
    bool HasPosition = false;
    QString Status;          // the status line
};

// Decodes the frame bytes 0..end (end: the index of its CR). Never reads outside
// bytes[0..end] nor beyond count bytes.
AprsReport DecodeAprsFrame(const unsigned char* bytes, int count, int end);

// The 12-character compressed block with the position, or "" when the field has no
// acceptable compressed position. The data type decides where the block stands:
// after "!" or "=", or after "/" or "@" and the seven timestamp characters.
QString DecodeCompressedPos(const QString& info, float& lat, float& lon);
// A plain position "ddmm.hhN/dddmm.hhW>" standing at index at (from 0) of the field.
// Minute digits blanked for ambiguity count as zero, and the longitude is as
// ambiguous as the latitude: the position is the lower corner of the box.
struct AprsPlainPos {
    float lat = 0, lon = 0;
    QChar table, code;
    int ambiguity = 0;
};
bool DecodePlainPos(const QString& info, int at, AprsPlainPos& out);

// A position a station can stand at: finite, latitude within ±90, longitude within
// ±180. Decoded and replayed positions both pass it.
bool AprsPositionValid(double lat, double lon);
// A Mic-E position from the destination and the information field; destination
// digits blanked for ambiguity count as zero, and the longitude's digits blank alike.
bool DecodeMicE(const QString& destination, const QString& info, float& lat, float& lon);
// The icon of a symbol code and table character.
int AprsSymbolIcon(QChar code, QChar table);
// The icon of a raw GPS station's SSID (the number after the first "-"); 255 when
// the SSID is 0 or no number, 0 when it is not in the table or there is no "-".
int AprsSsidIcon(const QString& source);
// The leading number of a text with spaces, tabs and line feeds anywhere in it
// ignored: an optional sign, digits and at most one "."; 0 when none.
double AprsNumber(const QString& text);
// A number as the station log writes it: "." as separator, up to 7 significant
// digits, a leading space when not negative.
QString AprsLogNumber(double value);
