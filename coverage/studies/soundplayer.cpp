// The completion sound of the program: a sound effect of the multimedia library,
// played without waiting. The player lives in its own module beside the program
// (libovxsound.so), opened at the first sound, so that the multimedia library
// and its audio dependencies are not loaded at every start.
#include "coverage/studies/runservices.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {

class EffectPlayer : public SoundPlayer {
public:
    ~EffectPlayer() override
    {
        if (effect_ && destroy_)
            destroy_(effect_);
    }
    void Play(const QString& file) override
    {
        if (!Open())
            return;
        play_(effect_, reinterpret_cast<const char16_t*>(file.utf16()), int(file.size()));
    }

private:
    bool Open()
    {
        if (effect_)
            return true;
        if (tried_)
            return false;
        tried_ = true;
        // Kept loaded to the end of the program: the effect plays on after Play returns.
        library_.setFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/libovxsound"));
        if (!library_.load())
            return false;
        auto create = reinterpret_cast<void* (*)()>(library_.resolve("OvxSoundCreate"));
        play_ = reinterpret_cast<void (*)(void*, const char16_t*, int)>(library_.resolve("OvxSoundPlay"));
        destroy_ = reinterpret_cast<void (*)(void*)>(library_.resolve("OvxSoundDestroy"));
        if (!create || !play_ || !destroy_)
            return false;
        effect_ = create();
        return effect_ != nullptr;
    }

    QLibrary library_;
    bool tried_ = false;
    void* effect_ = nullptr;
    void (*play_)(void*, const char16_t*, int) = nullptr;
    void (*destroy_)(void*) = nullptr;
};

}  // namespace

void InstallCompleteSoundPlayer()
{
    if (!CompleteSoundPlayer)
        CompleteSoundPlayer = std::make_unique<EffectPlayer>();
}
