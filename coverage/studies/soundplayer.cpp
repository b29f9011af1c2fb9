// The completion sound of the program: a sound effect of the multimedia library,
// played without waiting.
#include "coverage/studies/runservices.h"

#include <QSoundEffect>
#include <QUrl>

namespace {

class EffectPlayer : public SoundPlayer {
public:
    void Play(const QString& file) override
    {
        if (!effect_)
            effect_ = std::make_unique<QSoundEffect>();
        effect_->stop();
        effect_->setSource(QUrl::fromLocalFile(file));
        effect_->play();
    }

private:
    std::unique_ptr<QSoundEffect> effect_;
};

}  // namespace

void InstallCompleteSoundPlayer()
{
    if (!CompleteSoundPlayer)
        CompleteSoundPlayer = std::make_unique<EffectPlayer>();
}
