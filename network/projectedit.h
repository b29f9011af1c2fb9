// The unsaved-changes mark of the user's edits. The editors change the model in
// place, at every keystroke; a ProjectEdit spans one edit made through a window
// or a command: it weighs the project as it would be saved when it begins and
// again when it ends, and a difference sets NetModified. An edit undone within
// the span (a window's Cancel that restores its working copies) leaves the mark
// as it was. Positions from the live feeds are no edit and take no span.
#pragma once

#include <QByteArray>

// A digest of the project as the project file would hold it (units, nets,
// systems, the member tables, notes, icons, antennas, the link line style and
// the coverage settings); empty when the project cannot be written at all.
QByteArray ProjectDigest();

class ProjectEdit {
public:
    ProjectEdit();
    ~ProjectEdit();
    ProjectEdit(const ProjectEdit&) = delete;
    ProjectEdit& operator=(const ProjectEdit&) = delete;

    // Sets NetModified when the project differs from the start of the span (or
    // cannot be weighed); the span then begins anew.
    void Commit();

private:
    QByteArray before_;
};
