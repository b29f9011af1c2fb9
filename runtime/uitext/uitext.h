// The UI text layer shared by the three programs: stored UI texts ("$!" followed by
// four hexadecimal digits per UTF-16 code unit), translating a window once, caption
// and list helpers, the program's one message box, and the language set-up with
// the values it fixes for the run. The window helpers (translating a window,
// captions and lists) are in runtime/ui/uitext_widgets.h; the window back end of
// the message box in runtime/ui/widgetprompt.h.
//
// Text is QString inside the program, so the wide-character path of the classic
// design collapses into Qt's own text setters; the cp1251 conversions remain as
// thin wrappers for callers that still meet code-page bytes.
#pragma once
#include "platform/hookslot.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QFont;

// ---- language set-up: the values fixed for the run by InitLanguage ----

struct UiFontRecord {
    QString Name;
    int Size = 0;   // points
};

extern qint32 ProgramCodePage;   // 1251 in this build; 0 until InitLanguage has run
extern qint32 ProgramCharset;    // font character set of the code page; 204 in this build
extern bool UnicodeUi;           // texts go through the wide (Unicode) path
extern QString AppTitle;         // title of every message box, first word of the mode text
extern bool IsMainProgram;       // set by SetMainProgram, first thing in the main program's start
extern qint16 LanguageIndex;     // selected language column; 0 in this single-language build
extern QStringList LanguageNames;   // multi-language builds only; empty here
extern QStringList LanguageTexts;   // multi-language builds only; empty here
extern QString AboutTexts[4];    // texts of the About window
extern QString DegreeSign;       // "°"
extern QString MicrovoltUnit;    // "мкВ"
extern UiFontRecord SmallFont;     // font of small texts the program draws
extern QString TempDir;          // system temporary folder with trailing separator (set at start)

// The code page the system takes for its ANSI texts: UTF-8 on Linux.
inline constexpr qint32 kSystemCodePage = 65001;

// Fixes the values above on its first call of the run; later calls change nothing.
void InitLanguage();
// The main program names itself before anything of its start runs (a wait for the
// program folder shows the splash, which sets the language up): IsMainProgram, and
// the texts that name the program (AppTitle, AboutTexts[3]) at once, whether the
// language set-up ran before or not.
void SetMainProgram();
// The texts that name the program that runs, from IsMainProgram.
void SetProgramNameTexts();
// Line n of the language table; always empty in this single-language build.
QString LanguageText(int n);

// ---- stored texts and conversions ----

// Decodes a stored text given without its "$!" prefix: groups of four hexadecimal
// digits, each one UTF-16 code unit (a shorter last group still makes one unit).
// A text beginning with "H_X" (any case) names a line of the language table.
QString HexText(const QString& stored);
// The decoded text when text is a "$!" stored text (longer than 2 characters),
// otherwise text unchanged.
QString DecodeStored(const QString& text);
// True for a "$!" stored text (longer than 2 characters).
bool IsStoredText(const QString& text);

// cp1251 bytes <-> text. Characters cp1251 lacks become "?".
QString CodePageToWide(const QByteArray& codePageText);
QByteArray WideToCodePage(const QString& text);
// Text ready for a zero-terminated UTF-16 argument.
std::u16string ToWideParam(const QString& text);
// The code units before the first zero unit, as cp1251 bytes; no zero unit: empty.
QByteArray WideBufferToCodePage(const char16_t* buffer, qsizetype length);

// The program's word that a block of memory could not be had: "Недостатньо
// пам'яті" + " для " + what + ".", or with a full stop alone when what is empty
// ("зображення 3000 x 3000 пікселів").
QString NotEnoughMemoryText(const QString& what = QString());
// The program's picture reader (ovxpicdecode, beside the program) is missing or
// cannot run: no picture file can be opened until the program is installed again.
QString PictureReaderMissingText();
// A picture read ended for time, not for its content: the picture reader made
// no progress for a while, or a read no one waits on outlasted its time. The
// file may be whole; the text says so and names it.
QString PictureReadTimedOutText(const QString& path);
// The picture reader was stopped from outside (killed) before its answer was
// whole: the file was not judged, and the next picture starts another reader.
QString PictureReaderStoppedText(const QString& path);
// A background look at a file failed for another cause than memory (error: the
// system's cause, EIO for a failure of the look itself); the text names the file.
QString FileLookFailedText(const QString& path, int error);

// ---- message box ----

// Shows a message box titled AppTitle with the classic style value (low four bits:
// 0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel;
// 16 critical, 32 question, 48 exclamation, 64 information icon) and answers the
// button code (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No). An open
// splash window is closed first. Goes through the prompt sink.
int MsgBoxU(const QString& text, int style);
// The same message box, shown once the work under way has handed back to the event
// loop and no MessagesHeld lives: a feed's failure met inside a timer tick is told
// after the tick, so that the tick ends and the feeds go on being read while the box
// is up. Messages are shown in the order posted. Without an application object (no
// event loop, no person to wait for) it is shown at once, or at the hold's end.
void PostMsgBoxU(const QString& text, int style);
// While one lives, the messages posted with PostMsgBoxU wait, even when the work
// under way lets events run (a timer tick draws units, drains a feed); the last
// one's end lets them be shown after it. Scopes nest.
class MessagesHeld {
public:
    MessagesHeld();
    ~MessagesHeld();
    MessagesHeld(const MessagesHeld&) = delete;
    MessagesHeld& operator=(const MessagesHeld&) = delete;
};
// Closes the splash window before a message box; the main program's window layer
// sets it. Unset: nothing to close.
inline Hook<void()> CloseSplashHook{"CloseSplashHook"};
// A save-file request with this bit in its flags is confirmed by its caller (through
// the prompt sink) before an existing file is replaced; the dialog then does not ask.
inline constexpr int kPromptCallerConfirmsOverwrite = 0x10000;
// An open-file request with this bit takes only a file that is there: the dialog
// tells a name that is not (or is no plain file) in itself and stays open.
inline constexpr int kPromptFileMustExist = 0x20000;
// A file request whose start folder is the current one for want of a folder of its
// own: the dialog starts where this question was last answered, when it was.
inline constexpr int kPromptFolderIsDefault = 0x40000;

