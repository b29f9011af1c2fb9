// A file a writer of its own makes by name, put at the user's name whole.
#include "saving/saving.h"
#include "saving/shared.h"
#include "platform/tempdir.h"
#include "platform/writeplace.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {
QAtomicInt gOutputs;
}  // namespace

OutputByName::OutputByName(const QString& target) : target_(target)
{
    refusal_ = LookAtWritePlace(target).refusal;
    // A folder that is not there takes no file: said before anything is printed.
    if (refusal_.isEmpty() && !QFileInfo(QFileInfo(target).absolutePath()).isDir())
        refusal_ = together::ReasonOf(ENOENT);
    const QString dir = PrivateTempDir();
    if (refusal_.isEmpty() && dir.isEmpty())
        refusal_ = QStringLiteral("Не вдалося створити тимчасову теку програми");
    if (refusal_.isEmpty())
        private_ = dir + QStringLiteral("/output-%1-").arg(gOutputs.fetchAndAddRelaxed(1)) + QFileInfo(target).fileName();
}

OutputByName::~OutputByName()
{
    if (!private_.isEmpty())
        QFile::remove(private_);
}

bool OutputByName::PutInPlace(QString* error)
{
    QString why = refusal_;
    if (why.isEmpty())
        CopyFileWhole(private_, target_, &why);
    if (!private_.isEmpty())
        QFile::remove(private_);
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}
