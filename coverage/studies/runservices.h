// Services every coverage run shares: the offer to redraw the map in grey first,
// the completion sound and the coverage log of the current run of the program.
#pragma once
#include "platform/hookslot.h"

#include <QString>

#include <functional>
#include <memory>

struct CoverageTarget;

// Plays a sound file without waiting for it. The program installs one built on
// the multimedia library; unset plays nothing.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void Play(const QString& file) = 0;
};
extern std::unique_ptr<SoundPlayer> CompleteSoundPlayer;
// Installs the program's player (a multimedia sound effect) unless one is set.
void InstallCompleteSoundPlayer();

// Redraws the map into the target's window; true on success. Unset: the
// target's own drawMap (tests set a stand-in here).
inline Hook<bool(const CoverageTarget&)> CoverageRedrawMap{"CoverageRedrawMap", HookNeed::TestSeam};

// Unless "NotAskGray" is 1 or the picture is already grey (Mapmode 0) or blank (6),
// asks "Перемалювати зображення в сірому режимі" (yes/no). Yes redraws the picture
// in grey with the picture's own drawing values; the map record and the corners
// block come back afterwards on every path, also when the redraw fails or throws.
// No asks whether never to ask again; Yes there stores "NotAskGray" = "1".
void AskRedrawGrey(const CoverageTarget& target);

// Plays complete.wav of the program folder when plotFlags (PlotFlags) has 0x100
// and the file is there.
void PlayCompleteSound(int plotFlags);
void PlayCompleteSound();

// Appends "<AppTitle> MM-DD-YYYY hh:mm:ss" CR LF, the text and CR LF to covlog.txt in
// the program folder (cp1251). Any failure drops the entry silently.
void AppendCoverageLog(const QString& text);

// Sets the hooks of the coverage plots that reach these services and the outline
// drawing. Called by the program at start-up (and by tests); the program also calls
// InstallCompleteSoundPlayer and BindCoverageTarget.
void BindCoverageServices();
