// The writing model of the network report: a series of statements, each a list of
// texts and column stops, written to a sink that keeps the current column. The text
// sink counts characters; the drawn sink (the report window's surface, the printer)
// measures columns in average character widths of its font.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QRgb>
#include <QString>

#include <functional>

class QPainter;

// The report's inks: the text sinks ignore them.
namespace ReportInk {
inline constexpr QRgb Text = 0xff000000u;       // black
inline constexpr QRgb Number = 0xff000080u;     // dark blue: "#", positions, legend
inline constexpr QRgb Good = 0xff008500u;       // green cell
inline constexpr QRgb Bad = 0xffc80000u;        // red cell
inline constexpr QRgb Detail = 0xff505050u;     // grey: role, system, height, direction
}

// Where the statements end up. Column 1 is the start of a line.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    // Writes text (no line break inside) at the current position.
    virtual void Write(const QString& text) = 0;
    // Ends the current line; the column starts again at 1.
    virtual void LineBreak() = 0;
    // The current column, 1 at the start of a line (a drawn sink may stand between
    // two whole columns).
    virtual double Column() const = 0;
    // Moves on to column n of the current line (blanks in a text); n lies right of
    // the current column.
    virtual void PadTo(int n) = 0;
    virtual void SetInk(QRgb) {}
    // Drawn surfaces place the matrix rows by the top of the heading line: MarkRowOrigin
    // notes that top, PlaceRow(k) moves to the start of row k. False: rows are written
    // by a column stop 0, as in the text.
    virtual void MarkRowOrigin() {}
    virtual bool PlaceRow(int /*k*/) { return false; }
    // False once the sink cannot go on (a printer that refused a page).
    virtual bool Sound() const { return true; }
};

// The text sink: characters, CR LF line ends.
class TextReportSink : public ReportSink {
public:
    void Write(const QString& text) override;
    void LineBreak() override;
    double Column() const override { return column_; }
    void PadTo(int n) override;
    const QString& Text() const { return text_; }
    // The file's bytes: the UTF-8 byte-order mark, then the text in UTF-8.
    QByteArray FileBytes() const;

private:
    QString text_;
    int column_ = 1;
};

// A sink that draws with a painter. Columns are average character widths of the font
// from the left margin x0; lines are the font's line spacing apart, starting at top.
// When pageBottom is above 0, a line that would pass it asks newPage (which answers
// false when no page could be started) and starts again at pageTop.
class PainterReportSink : public ReportSink {
public:
    struct Page {
        double x0 = 0;
        double top = 0;
        double pageTop = 0;
        double pageBottom = 0;   // 0: one endless surface
        bool placeRows = false;  // rows by the heading's top (the report window)
        bool inks = false;       // colours (the report window); otherwise all black
        std::function<bool()> newPage;
    };
    PainterReportSink(QPainter& painter, const QFont& font, Page page);

    void Write(const QString& text) override;
    void LineBreak() override;
    double Column() const override;
    void PadTo(int n) override;
    void SetInk(QRgb ink) override
    {
        if (page_.inks)
            ink_ = ink;
    }
    void MarkRowOrigin() override { rowOrigin_ = y_; }
    bool PlaceRow(int k) override;
    bool Sound() const override { return sound_; }

    double CharWidth() const { return charWidth_; }
    double LineHeight() const { return lineHeight_; }
    double Y() const { return y_; }

private:
    QPainter& painter_;
    QFont font_;
    Page page_;
    double charWidth_ = 1;
    double lineHeight_ = 1;
    double ascent_ = 0;
    double zeroHeight_ = 1;
    double x_ = 0;            // from x0
    double y_ = 0;            // top of the current line
    double rowOrigin_ = 0;
    QRgb ink_ = ReportInk::Text;
    bool sound_ = true;
};

// One statement writer over a sink: texts (CR LF inside a text breaks the line) and
// column stops.
class ReportWriter {
public:
    explicit ReportWriter(ReportSink& sink) : sink_(sink) {}
    ReportWriter& Text(const QString& text);
    // Column stop n: below n pads, at n writes nothing, beyond n breaks the line and
    // pads; n below 1 counts as 1.
    ReportWriter& Stop(int n);
    ReportWriter& Break() { return Text(QStringLiteral("\r\n")); }
    ReportWriter& Ink(QRgb ink)
    {
        sink_.SetInk(ink);
        return *this;
    }
    ReportSink& Sink() { return sink_; }

private:
    ReportSink& sink_;
};
