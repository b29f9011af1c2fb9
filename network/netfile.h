// The binary project file (".net"): format 4000 written; 4000, 3000, 2000 and the
// unmarked legacy layout read; a file with the map-file mark 5000 refused.
//
// Little-endian, no gaps between items or record fields; fixed names are code
// page 1251 bytes, cut or space padded; variable texts are an int16 count and
// the bytes. The (net, unit) tables are stored net index fastest.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Marks at the start of a file, read as float32.
inline constexpr float kNetMark4000 = 4000.0f;
inline constexpr float kNetMark3000 = 3000.0f;
inline constexpr float kNetMark2000 = 2000.0f;
inline constexpr float kMapFileMark = 5000.0f;
// The int16 marker before the radio systems library index.
inline constexpr int16_t kNetItemMarker = 4000;
// Sizes of the older layouts, which carry no counts.
inline constexpr int kOldLayoutNets = 25;
inline constexpr int kOldLayoutUnits = 50;
inline constexpr int kOldLayoutSystems = 25;

// On-disk record sizes.
inline constexpr int kUnitRecordBytes = 44;
inline constexpr int kSystemRecordBytes = 50;
inline constexpr int kNetRecordBytes = 72;

enum class NetFileKind { Format4000, Format3000, Format2000, Legacy, MapFile };

struct NetFileReadResult {
    // False when the file is damaged or is a map file (kind MapFile); error then
    // says which. The model
    // keeps what was read up to that point (nothing at all when modelSized is false).
    bool ok = false;
    QString error;
    NetFileKind kind = NetFileKind::Legacy;
    bool modelSized = false;   // InitNetData was called
    bool haveMapFile = false;  // the map file item was read into mapFile
    QString mapFile;           // the project's map file, as stored
    QStringList pictures;      // picture files of the project, in file order
    QString clutterFile;       // the clutter table file named by the project (may be empty)
};

// The bytes of a project file's mark and counts.
inline constexpr int kNetFileHeadBytes = 10;

// Weighs the counts a project file declares before the file is read whole: head
// is the file's first bytes (kNetFileHeadBytes of them when it has that many),
// fileSize the file's size. Empty when the file may be read; otherwise why it
// cannot, in the words ReadNetFileBytes would say it: counts below 1, tables
// larger than the file, counts that memory cannot hold. A file of the older
// layouts, without counts, is not weighed here.
QString WeighNetFileCounts(const QByteArray& head, qint64 fileSize);

// Reads a project file held in data into the model: the network tables (sized by
// InitNetData), CoverageSettings, NetLineStyle, the PropagationMode of PropParams,
// RadioSysFileIndex; the map file name comes back in the result. Counts and lengths in the file are checked
// before anything is allocated; a file too short for its tables leaves the model
// as it was. Optional trailing items that are absent or whose counts do not match
// the model keep the values InitNetData gave.
NetFileReadResult ReadNetFileBytes(const QByteArray& data);

// Why a file name cannot be stored in a project file (either format), or empty
// when it can: a name with a line break or another control character would come
// back as another file.
QString FileNameRefusal(const QString& name);
// The first refusal among the file names the project stores (the map, the
// pictures, the clutter table and the systems' antenna files), or empty.
QString ProjectFileNamesRefusal(const QString& mapFile, const QStringList& pictures, const QString& clutterFile);

// How a file name is stored in a project (either format): as it is when code
// page 1251 holds every letter of it; otherwise its file-name part alone, which
// the opening looks for beside the project and beside the program, when the
// code page holds that; otherwise empty (nothing is stored for it).
QString StoredFileName(const QString& name);
// The file names the project stores (the map, the pictures, the clutter table,
// the systems' antenna files) that StoredFileName does not keep as they are,
// each once, in that order.
QStringList ProjectFileNamesShortened(const QString& mapFile, const QStringList& pictures,
                                      const QString& clutterFile);

// Encodes the model as a format-4000 project. mapFile is the project's map file
// (MapFileName, as held), pictures the file names of the
// open map picture windows (trimmed; empty names are skipped), clutterFile the
// value of the setting "LandHeightFile"; every file name is stored as
// StoredFileName gives it. Answers false with a description in *error when a
// text cannot be represented (longer than 32767 bytes, or a file name
// FileNameRefusal refuses).
bool WriteNetFileBytes(const QString& mapFile, const QStringList& pictures, const QString& clutterFile, QByteArray* out,
                       QString* error);

// The bytes the project file holds for one record (names cut or padded to their
// field in cp1251), into out, which holds kNetFileRecordMax bytes; answers their
// count. Allocates nothing, so a weighing of the project may run where a failure
// could not be handled.
struct UnitRecord;
struct NetRecord;
struct SystemRecord;
struct CoverageSettingsRecord;
inline constexpr int kNetFileRecordMax = 128;
int NetFileRecordBytes(const UnitRecord& r, char* out) noexcept;
int NetFileRecordBytes(const NetRecord& r, char* out) noexcept;
int NetFileRecordBytes(const SystemRecord& r, char* out) noexcept;
int NetFileRecordBytes(const CoverageSettingsRecord& r, char* out) noexcept;
// The longest text (notes, antenna files) the project file holds, in bytes.
inline constexpr qsizetype kNetFileTextMax = 32767;
