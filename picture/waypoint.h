// putWaypoint: the cursor position as a new row of the object being edited.
// While the object editor adds points, Enter in a picture window and a click on a
// picture call it; the row goes into the editor's row list after the selected row,
// or at the end.
#pragma once
#include "platform/hookslot.h"

#include <QList>
#include <QString>

// The object editor as the picture windows see it: its window state, its row
// list (one entry per row of the edited file, header rows included: six for a
// line file, one for a label file) with its selection, its new-segment flag and
// its elevation unit.
class WaypointEditor {
public:
    virtual ~WaypointEditor() = default;
    virtual int WindowState() const = 0;   // 0 normal, 1 minimized, 2 maximized
    virtual int ListCount() const = 0;
    virtual QString List(int index) const = 0;
    virtual void SetList(int index, const QString& text) = 0;
    virtual void AddItem(const QString& text) = 0;
    // Puts text in as row index, moving that row and the later ones down by one.
    virtual void InsertItem(int index, const QString& text);
    virtual bool Selected(int index) const = 0;
    // The selected rows in order (by default: every row asked).
    virtual QList<int> SelectedRows() const;
    virtual void SetSelected(int index, bool on) = 0;
    virtual void SetListIndex(int index) = 0;   // the list's current entry
    // The next track point starts a new segment (read, then cleared).
    virtual bool wsns() const = 0;
    virtual void set_wsns(bool on) = 0;
    // Elevations in metres rather than feet.
    virtual bool Metric() const = 0;
    // The edited file's kind (ObjectEditorState.ObjectKind): 0 a line file, other
    // values a label file.
    virtual int ObjectKind() const = 0;
    // A coordinate as the editor writes it: "0.00000", "." as decimal point.
    virtual QString FixNbr(float x) const { return FixNbrText(x); }

    static QString FixNbrText(float x);
};

// What the row is made of: the cursor position with its ground elevation in
// metres.
struct WaypointInput {
    float lon = 0;
    float lat = 0;
    float elevation = 0;
};

// The row for the input (line file: lat,lon,segment,elevation; label file: a
// copy of the first label at the position, or "FF,lat,lon,,0,-1"). For a line
// file the editor's wsns is cleared once used.
QString WaypointRow(WaypointEditor& editor, const WaypointInput& in);

// putWaypoint: nothing while the editor is minimized or two or more rows are
// selected; otherwise the row goes in after the selected row (when that is not the
// last row; a selected header row puts it at the first data row, 6 for a line
// file, 1 for a label file) and becomes the one selected row, or is added at the
// end, selected and current.
void PutWaypoint(WaypointEditor& editor, const WaypointInput& in);

// The object editor when it is in the program (loading it when needed); unset or
// null: Enter and clicks add nothing.
inline Hook<WaypointEditor*()> WaypointEditorHook{"WaypointEditorHook"};

// The public operation of every picture window: PutWaypoint on the object editor
// with the cursor position (CursorPosition). It does not depend on the window.
void putWaypoint();
