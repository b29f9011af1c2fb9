// The completion sound's player as a module of its own, beside the program: the
// multimedia library and its audio dependencies are loaded at the first sound,
// not at every start of the program (a batch job never plays one).
#include <QSoundEffect>
#include <QString>
#include <QUrl>

#define OVX_SOUND_EXPORT extern "C" __attribute__((visibility("default")))

OVX_SOUND_EXPORT void* OvxSoundCreate() { return new QSoundEffect; }

OVX_SOUND_EXPORT void OvxSoundPlay(void* effect, const char16_t* file, int length)
{
    auto* e = static_cast<QSoundEffect*>(effect);
    e->stop();
    e->setSource(QUrl::fromLocalFile(QString::fromUtf16(file, length)));
    e->play();
}

OVX_SOUND_EXPORT void OvxSoundDestroy(void* effect) { delete static_cast<QSoundEffect*>(effect); }
