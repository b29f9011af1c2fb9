// The frame every merge into a georeferenced picture follows, and its two picture
// sources: the picture files of a folder (MergePictures) and another picture
// (SetMergedPicture).
//
// A merge takes the target's bitmap into a pixel array, warps the source imagery
// into it through the source positions of the target's four corners, draws the
// array back and asks whether the result stays in the picture. The steps, for
// every source (web tiles, map sheets, charts and land cover follow them too):
//
//     MergeFrame frame(target);            // MergeTargetBox, long operation 10
//     if (frame.LoadTarget()) {            // the target's bitmap, top-down
//         ... the source's pixels ...
//         frame.SourcePositions(...);      // where the target's corners lie in it
//         frame.Warp(...);                 // WarpPixels into the whole target
//         frame.Draw();                    // only while RunLevel >= 1
//     }
//     frame.Keep(label);                   // the keep question, while RunLevel > 0
//                                          // the operation ends with the frame
//
// A source picture that cannot be read leaves a hole; the merge goes on, and
// notes it (frame.Unread(name, why)). The run's end then names those pictures
// in the status line, in place of the plain "Завершено.": how many, the first
// names and why.
#pragma once
#include "picture/bitmaps.h"
#include "pictureread/picturedecoder.h"
#include "runtime/operation.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class PicDoc;
class PictureBox;

// The surface of the picture being merged into; set by every merge before its
// long operation begins, whose progress total is this box's height.
extern PictureBox* MergeTargetBox;
// The height of MergeTargetBox in pixels (0 without one): operation 10's total.
int MergeTargetHeight();

// The pictures a run could not read (or fetch, or left out), in the order they
// were met.
class UnreadPictures {
public:
    // head opens the note: "Не прочитано", "Не отримано", "Пропущено".
    explicit UnreadPictures(const QString& head = QStringLiteral("Не прочитано")) : head_(head) {}
    void Add(const QString& name, const QString& reason) { names_ << name, reasons_ << reason; }
    int Count() const { return int(names_.size()); }
    // "<head> <what>: <count> — <name> (<reason>), ..." with the first
    // kUnreadNamesShown names and "та ще <n>" for the rest; empty when there
    // is none. what is the genitive plural of the pictures' kind ("зображень",
    // "плиток", "аркушів").
    QString Note(const QString& what) const;
    static constexpr int kUnreadNamesShown = 5;

private:
    QString head_;
    QStringList names_, reasons_;
};

// Why a picture was not read, as the notes say it: in few words what a
// person's open of the one picture says (PictureForUser), a decoder that
// crashed on the file or spent its processor time named by the signal that
// ended it, a file of no picture type the program reads told apart from a
// damaged one.
QString UnreadReasonText(const ReadRefusal& why);
// Why a source picture is left out for its companion: it gives given of the
// needed corners (a damaged ".dat"), or it is no longer a map's.
QString CompanionCornersMissingText(const QString& picture, int given, int needed);
QString CompanionChangedText(const QString& picture);
// Why a picture of a folder is left out for its georeference: it has no ".dat"
// companion, or its companion is not one of a map (kind other than 1 or 2).
QString CompanionMissingText(const QString& picture);
QString CompanionNotOfAMapText(const QString& picture, int kind);
// Why a download brought no picture, in the words the run's end gives: no
// connection (with the connection's own reason), the server's HTTP answer, a
// file that could not be written, an answer refused.
struct DownloadFailure;
QString DownloadFailureWords(const DownloadFailure& failure);
// The status line at the end of a run with pictures it could not read: the
// frame's end text ("Завершено." becomes "Завершено з пропусками.", or
// "Нічого не намальовано." when the run drew nothing) and the note.
QString EndWithUnreadText(const QString& endStatus, const QString& note, bool drawn = true);

// A picture file of a merge source into pixels, top-down, read as a tile is
// (a small JPEG or PNG in the program's own process, any other picture in the
// decoder process with the interface kept alive) with nothing said: the run
// names what it could not read at its end. False with *why set when the
// picture is not in pixels.
bool LoadMergePicture(const QString& path, PixelArray& pixels, ReadRefusal* why);

class MergeFrame {
public:
    // Step 1: MergeTargetBox = target's surface, then long operation 10.
    explicit MergeFrame(PicDoc* target);
    // Step 8: the operation ends on every path, naming the pictures it could
    // not read (Unread) when there are any.
    ~MergeFrame();
    MergeFrame(const MergeFrame&) = delete;
    MergeFrame& operator=(const MergeFrame&) = delete;

    // Step 2: the target's bitmap into Target(); false when it cannot be read
    // (then nothing is merged).
    bool LoadTarget();
    PixelArray& Target() { return target_; }
    PicDoc* TargetPicture() const { return doc_; }
    OperationScope& Operation() { return scope_; }

    // Step 4: the source positions (whole numbers, counted from 0, extrapolated
    // outside) of the target's corners 1..4 in a source of width x height pixels
    // whose corners (index 0..3) and kind (1 rectangle, 2 quadrilateral) are given.
    void SourcePositions(const float sourceLats[4], const float sourceLons[4], int16_t kind, int32_t width,
                         int32_t height, float x[4], float y[4]) const;
    // Step 5: the source warped into the whole target array.
    void Warp(const PixelArray& source, const float x[4], const float y[4], int16_t mode, float contrast,
              float brightness, bool nearest, bool nearWhite, bool quiet = false);
    // Step 6: unless the run was stopped, fills the bar, draws the array onto the
    // target and refreshes it. Answers whether it drew.
    bool Draw();
    // What a run drew onto the target itself, outside Draw: the keep question
    // asks only about a target something was drawn on.
    void Drew() { drawn_ = true; }
    bool Drawn() const { return drawn_; }
    // Step 7: unless the run was stopped, the keep question for label; a run that
    // drew nothing (none of its pictures read) or left the target as it was asks
    // nothing and says so, with whyNothing when given (NothingDrawn).
    void Keep(const QString& label, const QString& whyNothing = {});
    // A source picture the run could not read: named at the run's end.
    void Unread(const QString& name, const QString& reason) { unread_.Add(name, reason); }
    void Unread(const QString& name, const ReadRefusal& why) { unread_.Add(name, UnreadReasonText(why)); }
    // A source picture the run could not fetch (a download that brought
    // nothing): named at the run's end with why.
    void Unfetched(const QString& name, const QString& reason) { unfetched_.Add(name, reason); }
    // A picture of the source left out for what it is (no georeference): named
    // at the run's end with why.
    void Skipped(const QString& name, const QString& reason) { skipped_.Add(name, reason); }
    // Ends the run for a failure that leaves it no way on (a lost connection):
    // the end says reason, never "Завершено.", and the pictures noted so far.
    void Fail(const QString& reason);
    // What the run's pictures are called in the end note (genitive plural;
    // "зображень" unless said).
    void CallUnread(const QString& what) { unreadWhat_ = what; }
    const UnreadPictures& UnreadSoFar() const { return unread_; }

private:
    PicDoc* doc_;
    OperationScope scope_;
    PixelArray target_;
    UnreadPictures unread_;
    UnreadPictures unfetched_{QStringLiteral("Не отримано")};
    UnreadPictures skipped_{QStringLiteral("Пропущено")};
    // The notes of the run's end, in one line; empty without any.
    QString Notes() const;
    int NoteCount() const { return unread_.Count() + unfetched_.Count() + skipped_.Count(); }
    QString unreadWhat_ = QStringLiteral("зображень");
    bool drawn_ = false;
};

// The picture files of folder matching pattern (wildcards, without regard to
// case): regular files only, never hidden files or symbolic links, sorted without
// regard to case; each with the folder and "/" in front.
QStringList ListMergeFiles(const QString& folder, const QString& pattern);

// Every picture file of MergeFolder matching MergeFileFilter whose ".dat"
// companion gives kind 1 or 2 and an area overlapping the target, warped into
// the target in listing order (nearest pixel, no contrast), then the keep
// question for "об'єднане зображення".
void MergePictures(PicDoc* target, int16_t mode);

// Another picture as the source: its bitmap warped into target's through the
// source positions of target's corners. useSettings takes MergeContrast and
// MergeBrightness (else 1 and 1); nearWhite asks for the nearest pixel and
// near-white transparency. The result is kept as CommitOverlay decides ("merged
// picture"); KeepWithoutAsking keeps it without a question.
void SetMergedPicture(PicDoc* source, PicDoc* target, int16_t mode, bool useSettings, bool nearWhite);
