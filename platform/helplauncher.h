// The help launcher: the contents, a keyword search, or one numbered topic of the
// program's help file. Tests switch on recording; calls are then only recorded.
#pragma once
#include <QList>
#include <QString>

struct HelpCall {
    enum Kind { Contents, Search, Topic } kind = Contents;
    int topic = 0;
};

// The help file the launcher opens (set by the main window at load); empty: none.
void SetHelpFile(const QString& path);
// What opens for a help file: the HTML pages of the same base name in the "help"
// folder beside it when they exist ("ovxukr.hlp" -> "help/ovxukr.html"), else the
// file itself; "" when neither exists.
QString HelpDocument(const QString& path);
QString HelpFile();
// Each answers true when the help was handed over (or recorded); false when
// there is no help document, or no program on this desktop opens it (LastHelpFault
// says which).
bool ShowHelpContents();
bool ShowHelpSearch();
bool ShowHelpTopic(int topic);

// Why the last Show… call answered false.
enum class HelpFault {
    None,
    NoDocument,   // neither the help file nor its HTML pages exist (HelpFile names it)
    NoViewer,     // the document exists, but no launcher or viewer started for it
};
HelpFault LastHelpFault();

// --- test side ---
void SetHelpRecording(bool on);
QList<HelpCall> RecordedHelpCalls();
void ClearRecordedHelpCalls();
