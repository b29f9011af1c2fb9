// The CSV project set: a main ".csv" file and four data files named after it
// ("_Network", "_Unit", "_System", "_NetData"), text a spreadsheet can edit.
// One byte per character in code page 1251, CR LF line ends, every value
// quoted, fields separated by "," or ";" (recorded in the main file). Sections
// start with a "$" keyword line.
//
// Building the set gives bytes (nothing is written here; csvsetwrite.cpp);
// reading it walks the file list the main file names and fills the model as it
// goes (csvset.cpp); a save cut short is settled, and a set held elsewhere
// waited for, before the read (csvsetsettle.cpp).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// Section keywords 1..15.
enum CsvKeyword : int16_t {
    kCsvVersion = 1,
    kCsvMap,
    kCsvPicture,
    kCsvLand,
    kCsvInclude,
    kCsvStyle,
    kCsvCoverage,
    kCsvNet,
    kCsvUnit,
    kCsvSystem,
    kCsvNetRole,
    kCsvNetSystem,
    kCsvNetAntHeight,
    kCsvNetAntAzt,
    kCsvNetAntElv,
};
inline constexpr int kCsvKeywordCount = 15;
// The format version the set carries.
inline constexpr int kCsvSetVersion = 4000;
// A pointing azimuth or tilt in the tables: this plus the unit pointed at.
inline constexpr int kCsvPointingBase = 10000;

// The keyword of section n ("$Version" for 1); empty for any other n.
QString KeywordText(int n);
// The section number of a keyword text: 0 unless the first character is "$";
// otherwise the first keyword equal to the text, both trimmed and compared
// without case, or 0.
int16_t KeywordIndex(const QString& text);
// Trimmed of spaces, every double quote doubled, enclosed in double quotes.
QString CsvQuote(const QString& text);
// The unit's note, trimmed of spaces; characters from code 32 up are kept, a CR
// becomes "\n" (the two characters; modes 0 and 1) or CR LF (mode 2), every
// other control character is dropped. Mode 0 is then quoted with CsvQuote.
QString UnitNoteText(int unit, int mode);
// A real number in the general form of the user's locale: at most digits
// significant digits (7 for float32 values, 15 for float64), no grouping, the
// locale's decimal separator.
QString CsvRealText(double value, int digits);

// The leading number of a text with "." as the decimal point, 0 when the text
// does not start with one (blanks first are skipped): "12.5 m" gives 12.5.
double CsvNumber(const QString& text);

// The five files of a set, main file first.
struct CsvSetFiles {
    std::array<QString, 5> paths;
    std::array<QByteArray, 5> bytes;
    // Why the set cannot be written, or empty: a file name it would store holds
    // a control character (see FileNameRefusal). A name with a letter code page
    // 1251 lacks is stored as StoredFileName gives it; the data files' own names
    // are found by the set's name.
    QString refused;
};
// The four data file names of a main path: the path less its last four
// characters followed by "_Network", "_Unit", "_System", "_NetData" and ".csv".
std::array<QString, 4> CsvDataFileNames(const QString& mainPath);

// Encodes the model as a set for mainPath with separator "," or ";"; a name
// that cannot be stored leaves the bytes empty and says why in refused. mapFile is
// MapFileName, pictures the file names of the open map picture windows (the world
// map left out), landFile the setting "LandHeightFile".
CsvSetFiles BuildCsvSet(const QString& mainPath, QChar separator, const QString& mapFile,
                        const QStringList& pictures, const QString& landFile);

// How a read ended.
enum class CsvReadEnd {
    Read,      // every file of the list was read
    Stopped,   // not given by the reader any more: every end short of the last file is said
    Failed,    // an error, damage, a missing file, or a file that is no set
};

struct CsvReadResult {
    CsvReadEnd end = CsvReadEnd::Read;
    QString error;              // Failed: the message to show
    QStringList pictures;       // "$Picture" entries, in order, case kept
    bool haveLandFile = false;  // a "$Land" line was read (the last one wins)
    QString landFile;
    QStringList filesRead;      // the files read, in order
    QString notice;             // a save of the set cut short was finished or undone first: said so
};

// Finishes, or undoes, a save of the set at mainPath that was cut short (see
// ReplaceFilesTogether). Empty when there was none; otherwise what was done, to
// be said; *stuck is set when neither could be done, or another instance holds
// the set (the set is then not read). A record that could not be obeyed is set
// aside, said, and the set read as it is. Where the folder cannot be held here
// (another process holds it, or it cannot be locked), nothing is finished,
// undone, set aside or cleared: a set that is whole as it stands is read so,
// and said why (*asItStands: the look, with the files in the members' places,
// for CsvSetLookAgain after the read); one part old and part new, or one whose
// folder another process holds with a save's record beside it, is waited for
// (a long operation with its status line, CsvSetWaitText where another holds
// the folder, else CsvSetUnlockedWaitText, which Стій ends: *stuck, and said
// which and why; a wait in which nothing of the set changes for
// CsvSetStillWaitS ends too, *stuck, CsvSetStillText), and settled here once the
// folder can be held. A file at the record's place this user may not read, with
// no save's moves beside the set, is named and the set read as it stands.
QString SettleCsvSetSave(const QString& mainPath, bool* stuck, QString* asItStands = nullptr);
// The look at a set whose folder cannot be held, as SettleCsvSetSave gives it in
// *asItStands: what stands at the set's places now. Only a look: nothing settled.
QString CsvSetLookAgain(const QString& mainPath);
// The status line while an open waits for a set whose folder cannot be locked
// (reason) to be whole; noLocks: its disk cannot lock at all, and a save under
// way has its record beside the set.
QString CsvSetUnlockedWaitText(const QString& mainPath, const QString& reason, bool noLocks = false);

// Holds the folder of the set at mainPath for a read or a save: at once, or, while
// another instance saves or settles it, after a wait the user sees (a long
// operation with its status line, which Стій ends). True when held, or when the
// folder cannot be locked (hold's state() says so); false when the user stopped
// the wait.
// A wait in which nothing of the set changes (its record, its members' places,
// new and kept files) for CsvSetStillWaitS ends too, Стій or not (*stalled,
// when given: CsvSetStillText says it).
class FilesTogetherLock;
bool HoldCsvSetFolder(FilesTogetherLock& hold, const QString& mainPath, bool* stalled = nullptr);
// How long a wait for a set goes on while nothing of the set changes, in
// seconds (tests shorten it).
extern double CsvSetStillWaitS;
// What to say when such a wait ended (save: the save's, else the open's;
// heldElsewhere: another process holds the folder, else it cannot be locked;
// noLocks: its disk cannot lock at all, and another instance's save, under way,
// has its record beside the set).
QString CsvSetStillText(const QString& mainPath, bool save, bool heldElsewhere, bool noLocks = false);
// The status line while a read or a save waits for another instance.
QString CsvSetWaitText(const QString& mainPath);
// What to say when the user stopped that wait (Стій): the set was not read, or
// not saved.
QString CsvSetWaitStoppedText(const QString& mainPath, bool save);
// What to say of a save that failed in a folder that cannot be locked (reason:
// the system's): error is what the save itself met, which tells whose doing it
// was where that is known (another instance here, or a save that cannot be seen
// from here).
QString CsvSetUnlockedSaveFailedText(const QString& reason, const QString& error);

// Reads the set whose main file is mainPath into the model: the network tables
// (re-sized by InitNetData when a "$Net" count line passes its checks),
// CoverageSettings (its fourteen columns), NetLineStyle, the PropagationMode of
// PropParams and MapFileName. The separator starts as "," and becomes ";" when
// line 2 of "$Version" says so. Every file is read once, even when files include
// each other. A save cut short is settled first (SettleCsvSetSave; notice).
// A set read as it stands, its folder held elsewhere, is looked at again after
// the read and read again when a save moved its files meanwhile; one that
// changed at every read is refused, never used part old and part new.
//
// Whole or refused (Failed, with the file and line said): a file that is no set
// (no "$Version" line, or a keyword before it), a version other than 4000, an
// included file that is not there, a set without its "$Net" counts, a count line
// with fewer than 3 fields or a count below 1, a table row before the counts, cut
// short or numbered beyond the model, a net or system the counts declare without
// its row, a "$NetRole" heading naming a unit beyond the last, a file whose last
// line is cut. What was read until then stays in the model; the caller sets the
// open project aside.
CsvReadResult ReadCsvSet(const QString& mainPath);
