/*
 * Turns the cursor position into one text row and places it in the editor's list. The free
 * function fetches the editor through the hook and passes the position on; the row is built only
 * after the minimized and multi-selection checks, because building it uses up the new-segment
 * flag.
 */
#include "picture/waypoint.h"

#include "geo/cursorinfo.h"
#include "platform/numbertext.h"   // FormatSigned
#include "platform/numeric.h"


QString WaypointEditor::FixNbrText(float x)
{
    return FormatSigned(double(x), QStringLiteral("0.00000")).trimmed();
}

QList<int> WaypointEditor::SelectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < ListCount(); ++i)
        if (Selected(i))
            rows << i;
    return rows;
}

void WaypointEditor::InsertItem(int index, const QString& text)
{
    AddItem(text);
    // Runs from the end down so that each row is copied before it is overwritten; the row appended
    // above only makes room. Selection marks are not moved along.
    for (int i = ListCount() - 1; i > index; --i)
        SetList(i, List(i - 1));
    SetList(index, text);
}

QString WaypointRow(WaypointEditor& editor, const WaypointInput& in)
{
    const QString lat = editor.FixNbr(in.lat);
    const QString lon = editor.FixNbr(in.lon);
    if (editor.ObjectKind() == 0) {
        const double value = editor.Metric() ? double(in.elevation) : double(in.elevation) / 0.3048;
        const QString segment = editor.wsns() ? QStringLiteral(",1,") : QStringLiteral(",0,");
        editor.set_wsns(false);
        // Rounding -0.3 gives negative zero, which compares equal to 0 and is replaced by plain 0.
        double whole = RoundEven(value);
        if (whole == 0)
            whole = 0;   // no "-0"
        return lat + QLatin1Char(',') + lon + segment + QString::number(whole, 'f', 0);
    }
    if (editor.ListCount() >= 2) {
        // The first label row with its position replaced.
        const QString first = editor.List(1);
        // In "A,1,2,T,0,-1" the commas found are at 1, 3 and 5: "A," and ",T,0,-1" stay, and the
        // new position goes between them. With fewer than three commas the default row is used.
        const int c1 = int(first.indexOf(QLatin1Char(',')));
        const int c2 = c1 >= 0 ? int(first.indexOf(QLatin1Char(','), c1 + 1)) : -1;
        const int c3 = c2 >= 0 ? int(first.indexOf(QLatin1Char(','), c2 + 1)) : -1;
        if (c3 >= 0)
            return first.left(c1 + 1) + lat + QLatin1Char(',') + lon + first.mid(c3);
    }
    return QStringLiteral("FF,") + lat + QLatin1Char(',') + lon + QStringLiteral(",") + QStringLiteral(",0,-1");
}

void PutWaypoint(WaypointEditor& editor, const WaypointInput& in)
{
    // 1.
    if (editor.WindowState() == 1)
        return;
    const QList<int> selected = editor.SelectedRows();
    if (selected.size() >= 2)
        return;
    const int last = selected.isEmpty() ? -1 : selected.last();
    // 2.
    const QString row = WaypointRow(editor, in);
    // 3.
    for (int i : selected)
        editor.SetSelected(i, false);
    const int n = editor.ListCount();
    // 4. After the selected row; a selected header row puts the point at the first
    // data position, so the header stays where it is.
    const int firstData = editor.ObjectKind() == 0 ? 6 : 1;
    int at = -1;
    // In a line file, selected row 2 gives 6 and row 5 gives 5 + 1 = 6. A selected last data row
    // leaves -1, so the row is appended.
    if (last >= 0 && last < firstData - 1)
        at = firstData;
    else if (last >= 0 && last < n - 1)
        at = last + 1;
    // With only the six header rows, position 6 equals n and the row is appended instead.
    if (at >= 0 && at < n) {
        editor.InsertItem(at, row);
        editor.SetSelected(at, true);
        return;
    }
    // 5.
    editor.AddItem(row);
    editor.SetSelected(editor.ListCount() - 1, true);
    editor.SetListIndex(editor.ListCount() - 1);
}

void putWaypoint()
{
    WaypointEditor* editor = WaypointEditorHook ? WaypointEditorHook() : nullptr;
    if (!editor)
        return;
    PutWaypoint(*editor, {CursorPosition.lon, CursorPosition.lat, CursorPosition.elevation});
}
