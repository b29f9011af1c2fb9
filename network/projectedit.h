// The unsaved-changes mark of the user's edits. The editors change the model in
// place, at every keystroke; a ProjectEdit spans one edit made through a window
// or a command: it keeps a copy of what the project file would hold when it
// begins and compares the project with it when it ends, and a difference sets
// NetModified. An edit undone within the span (a window's Cancel that restores its
// working copies) leaves the mark as it was. Positions from the live feeds are no
// edit and take no span.
//
// The copy is taken when the span begins; a copy that memory cannot hold marks
// the edit as a change when it ends. The end compares and sets the mark only:
// nothing there allocates or can fail.
#pragma once

#include <memory>

struct ProjectSnapshot;

class ProjectEdit {
public:
    ProjectEdit() noexcept;
    ~ProjectEdit();
    ProjectEdit(const ProjectEdit&) = delete;
    ProjectEdit& operator=(const ProjectEdit&) = delete;

    // Sets NetModified when the project differs from the start of the span (or no
    // copy of that start could be kept); the span then begins anew.
    void Commit() noexcept;

private:
    std::unique_ptr<ProjectSnapshot> before_;   // null: no copy could be kept
};
