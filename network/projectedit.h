// The unsaved-changes mark of the user's edits. The editors change the model in
// place, at every keystroke; a ProjectEdit spans one edit made through a window
// or a command: it weighs what the project file would hold when it begins and
// again when it ends, and a difference sets NetModified. An edit undone within the
// span (a window's Cancel that restores its working copies) leaves the mark as it
// was. Positions from the live feeds are no edit and take no span.
//
// The weighing reads the model once and allocates nothing, so it cannot fail:
// not at the begin, not in the destructor, not when memory is exhausted.
#pragma once

#include <QtGlobal>

#include <functional>

class QObject;

// A 128-bit fingerprint of what the project file would hold of the model (units,
// nets, systems, the member tables, notes, icons, antennas, the link line style,
// the coverage settings, the propagation mode and the radio systems library),
// field by field as the file writes them; a text the file cannot hold gives a
// fingerprint of its own that matches no other. Allocates nothing.
struct ProjectFingerprint {
    quint64 a = 0, b = 0;
    bool unwritable = false;   // a text too long for the file: never "the same"
    bool operator==(const ProjectFingerprint& o) const
    {
        return !unwritable && !o.unwritable && a == o.a && b == o.b;
    }
};
ProjectFingerprint WeighProject() noexcept;

class ProjectEdit {
public:
    ProjectEdit() noexcept;
    ~ProjectEdit();
    ProjectEdit(const ProjectEdit&) = delete;
    ProjectEdit& operator=(const ProjectEdit&) = delete;

    // Sets NetModified when the project differs from the start of the span; the
    // span then begins anew.
    void Commit() noexcept;

private:
    ProjectFingerprint before_;
};

// Windows that show what the project holds (the names of units, nets and systems
// in their lists) hear of every edit span that changed the project, when it ends
// or commits, and show it as it is now. A watch lives as long as its owner.
void WatchProjectEdits(QObject* owner, std::function<void()> edited);
// The watchers hear of a change that is no edit of the planner's and leaves the
// unsaved-changes mark as it is: a name a live feed gave a unit.
void TellProjectWatchers() noexcept;
