// What the project dialogs decide, without their windows: the CSV separator
// window, the new network dialog, the network manager and the save-all dialog.
// The windows in network/ui are thin over these.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// ---- CSV separator window ("Зберегти мережі (CSV)") -------------------------

// The separator the window opens with: ";" when the stored "NetSaveType" is ";",
// else ",".
QString CsvSeparatorFromSetting(const QString& stored);

// ---- New network dialog ("Ініціалізація нової мережі") ----------------------

struct NewNetLimit {
    const char* key;      // settings key
    const char* def;      // default text
    int32_t lower;        // accepted range in the text box
    int32_t upper;
};
inline constexpr NewNetLimit kNewNetLimits[3] = {
    {"NbNet", "25", 1, 50},
    {"NbUnit", "50", 10, 2000},
    {"NbSystem", "25", 10, 2000},
};
// Every stored count is raised to at least this at load.
inline constexpr int32_t kNewNetLoadMinimum = 5;

// A stored count: its number (0 when not numeric) rounded halves to even,
// raised to at least 5.
int32_t NewNetStoredCount(const QString& stored);
// NbNet·(7·NbUnit + 104) + 75·NbUnit + 84·NbSystem + NbNet·NbUnit², 32-bit.
int32_t NewNetEstimateBytes(int32_t nets, int32_t units, int32_t systems);
// The estimate in thousands of bytes, rounded halves to even, as "80K".
QString NewNetEstimateText(int32_t nets, int32_t units, int32_t systems);
// The home position and size line: LastLatText, LastLonText, the home size with
// two decimals and " Km" (formats the home position first).
QString NewNetHomeText();
// The home position and size become those of the current map.
void NewNetUseMap();

// ---- Network manager ("Менеджер мережі") ------------------------------------

enum ManagerModeKind : int16_t { kManagerNets = 0, kManagerUnits = 1, kManagerSystems = 2 };

// The captions of the three options.
QString ManagerOptionCaption(int mode);
// The labels of the two association lists in a mode: what each list holds.
// Nets: units, systems; units: nets, systems; systems: units, nets.
struct ManagerListCaptions {
    QString first, second;
};
ManagerListCaptions ManagerAssociationCaptions(int mode);
// The main list of a mode: all net, unit or system names, trimmed, in number order.
QStringList ManagerMainList(int mode);
// The position selected when a mode is shown: LastSelection of the mode when
// set, else CurrentNet in mode 0 and the first item otherwise; limited to the list.
int ManagerInitialPosition(int mode, int lastSelection, int count);

// The two association lists of the item sel (1-based) of a mode.
struct ManagerAssociations {
    QStringList list1, list2;
    std::vector<int> ids1, ids2;               // the number each entry stands for
    std::vector<std::vector<uint8_t>> matrix;   // mode 2: (list1 entry, list2 entry) linked
    QString frameCaption;                       // "Асоціації [" + item + "]"
};
ManagerAssociations ManagerFill(int mode, int sel);

// After a click in one association list (fromFirst: List1) with the given
// selected positions, the selection of every entry of the other list.
std::vector<bool> ManagerLinkedSelection(const ManagerAssociations& a, int mode, bool fromFirst,
                                         const std::vector<int>& selected);
// The arrow after such a click: 1 head at List2, 2 head at List1, 0 hidden.
int ManagerArrowMode(bool fromFirst, int selectedCount);

// The arrow's three lines (twips): the shaft from x1 (toward List1) to x2
// (toward List2); both head strokes run from headFrom to headTo.
struct ArrowLines {
    bool visible = false;
    double headFrom = 0, headTo = 0;
};
inline constexpr double kArrowHeadLength = 120;
ArrowLines ManagerArrow(int mode, double shaftX1, double shaftX2);

// Whether Apply may be used: a new count above its current count.
bool ManagerCanEnlarge(int newNets, int newUnits, int newSystems);
// Enlarges the project to the new counts keeping every unit, net and system
// with their data: copies the 17 tables, re-creates them with InitNetData, runs
// closeWindows (the windows sized for the old counts), then copies back, each
// copy on its own. Counts are never reduced. Answers false (nothing changed)
// when no count grows, and when memory cannot hold the copies, the new tables and
// the link cache of the new counts: the not-enough-memory message is shown
// (ReportNotEnoughMemory) and the old tables and windows stay.
bool ManagerEnlarge(int newNets, int newUnits, int newSystems, const std::function<void()>& closeWindows);

// ---- Save-all dialog ("Зберегти мережі") ------------------------------------

struct SaveAllPicture {
    QString fileName;
    bool isNew = false;   // PicIsNew
};
struct SaveAllList {
    QStringList names;            // 0 project, 1 map, 2.. pictures
    std::vector<bool> selected;
    QString label;                // Label1
};
// The entries and their preselection: the project always; the map when it is
// modified or its file is missing; a picture when it is new or its file missing.
// The files are looked at on a worker while the window answers.
SaveAllList SaveAllEntries(const QString& labelCaption, const QString& netFile, const QString& mapFile,
                           bool mapModified, const std::vector<SaveAllPicture>& pictures);

struct SaveAllServices {
    // The save dialog: initial name, the filter or filters ("desc|pattern", and
    // a second one or empty), title, default extension; "" when cancelled.
    std::function<QString(const QString& initial, const QString& filter1, const QString& filter2,
                          const QString& title, const QString& defaultExtension)>
        askName;
    // Each save answers whether its file was written (a failure says why itself).
    std::function<bool(const QString& path)> saveMap;
    // Picture i (index into the pictures passed to SaveAllEntries): asks for a name
    // (SavePicMain), "" when cancelled; and writes it (SavePicGo).
    std::function<QString(int picture, const QString& name)> askPictureName;
    std::function<bool(int picture, const QString& name)> savePicture;
    std::function<bool(const QString& path)> saveProject;   // SaveNetFile
    // Whether the file at path is the map's (entry 1) or the picture's (entry 2
    // and up) own: the one it was read from or last written to. A name that is
    // not (a generated one, whose file may be another's) is asked for like a
    // missing one, so an existing file is replaced only after the dialog's own
    // question. Unset: every existing file is its entry's own.
    std::function<bool(int entry, const QString& path)> ownFile;
};
// The filters of the project's name question: "Мережевий файл (NET)" and
// "Мережевий файл (CSV)", the CSV one first for a ".csv" name.
void SaveAllProjectFilters(const QString& name, QString* filter1, QString* filter2, QString* defaultExtension);
// "Так": saves the selected entries, asking for names where a file does not
// exist yet or is not the entry's own, then the project last (also when its entry is deselected). A
// cancelled file dialog and a save that fails (map, picture or project) end it at
// once with RunLevel 0 and answer true: the caller keeps everything in memory,
// its unsaved marks too, as after "Скасувати".
bool SaveAllYes(const QStringList& names, const std::vector<bool>& selected, const SaveAllServices& services);
