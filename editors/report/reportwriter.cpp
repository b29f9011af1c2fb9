/*
 * Turns report statements into lines laid out by column, as plain characters or drawn with a
 * painter. ReportWriter splits texts at CR LF and settles column stops by asking its sink for the
 * current column; the sink keeps the position and carries out the writes, breaks and padding.
 * Column 1 is the line start in both sinks, so n - 1 widths lie before column n.
 */
#include "editors/report/reportwriter.h"

#include "runtime/openfile.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
// A drawn column counts as reached within this part of a character width.
constexpr double kColumnSlack = 1e-3;
}

// ---------------------------------------------------------------- text sink

void TextReportSink::Write(const QString& text)
{
    text_ += text;
    column_ += static_cast<int>(text.size());
}

void TextReportSink::LineBreak()
{
    text_ += QStringLiteral("\r\n");
    column_ = 1;
}

void TextReportSink::PadTo(int n)
{
    if (n > column_) {
        text_ += QString(n - column_, QLatin1Char(' '));
        column_ = n;
    }
}

QByteArray TextReportSink::FileBytes() const
{
    return DesktopTextBytes(text_);
}

// ---------------------------------------------------------------- drawn sink

PainterReportSink::PainterReportSink(QPainter& painter, const QFont& font, Page page)
    : painter_(painter), font_(font), page_(std::move(page))
{
    painter_.setFont(font_);
    // Measured for the painter's own device, so columns fit its resolution; the fallback to 1
    // keeps Column from dividing by zero.
    const QFontMetricsF fm(painter_.font(), painter_.device());
    charWidth_ = fm.averageCharWidth() > 0 ? fm.averageCharWidth() : 1;
    lineHeight_ = fm.lineSpacing() > 0 ? fm.lineSpacing() : 1;
    ascent_ = fm.ascent();
    zeroHeight_ = fm.height() > 0 ? fm.height() : lineHeight_;
    y_ = page_.top;
}

void PainterReportSink::Write(const QString& text)
{
    if (!sound_ || text.isEmpty())
        return;
    painter_.setPen(QColor::fromRgb(ink_));
    painter_.drawText(QPointF(page_.x0 + x_, y_ + ascent_), text);
    x_ += QFontMetricsF(painter_.font(), painter_.device()).horizontalAdvance(text);
}

void PainterReportSink::LineBreak()
{
    if (!sound_)
        return;
    x_ = 0;
    y_ += lineHeight_;
    // Tests the bottom of the coming line: with height 20 and pageBottom 100, a line at 80 stays
    // and one at 81 moves on.
    if (page_.pageBottom > 0 && y_ + lineHeight_ > page_.pageBottom) {
        if (!page_.newPage || !page_.newPage()) {
            // From here on Write and LineBreak do nothing.
            sound_ = false;
            return;
        }
        y_ = page_.pageTop;
    }
}

double PainterReportSink::Column() const
{
    return x_ / charWidth_ + 1;
}

void PainterReportSink::PadTo(int n)
{
    const double x = (n - 1) * charWidth_;
    if (x > x_)
        x_ = x;
}

bool PainterReportSink::PlaceRow(int k)
{
    if (!page_.placeRows)
        return false;
    x_ = 0;
    y_ = rowOrigin_ + k * zeroHeight_;
    return true;
}

// ---------------------------------------------------------------- statements

ReportWriter& ReportWriter::Text(const QString& text)
{
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"), from);
        const QString piece = text.mid(from, end < 0 ? -1 : end - from);
        if (!piece.isEmpty())
            sink_.Write(piece);
        if (end < 0)
            break;
        sink_.LineBreak();
        from = end + 2;
    }
    return *this;
}

ReportWriter& ReportWriter::Stop(int n)
{
    if (n < 1)
        n = 1;
    const double column = sink_.Column();
    // A text that leaves the column at 39 makes stop 37 break the line and pad 36 blanks. The
    // slack absorbs rounding in drawn columns, so standing at n causes no break.
    if (column > n + kColumnSlack)
        sink_.LineBreak();
    // The column is asked again because a break has reset it to 1.
    if (sink_.Column() < n - kColumnSlack)
        sink_.PadTo(n);
    return *this;
}
