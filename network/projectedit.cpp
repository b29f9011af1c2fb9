#include "network/projectedit.h"

#include "network/netfile.h"
#include "network/netmodel.h"

#include <QCryptographicHash>
#include <QStringList>

QByteArray ProjectDigest()
{
    // The map file, the pictures and the clutter table are not the editors'
    // business: the digest holds the model alone.
    QByteArray bytes;
    QString error;
    if (!WriteNetFileBytes(QString(), QStringList(), QString(), &bytes, &error))
        return {};
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

ProjectEdit::ProjectEdit() : before_(ProjectDigest()) {}

ProjectEdit::~ProjectEdit()
{
    Commit();
}

void ProjectEdit::Commit()
{
    QByteArray now = ProjectDigest();
    if (now.isEmpty() || now != before_)
        NetModified = true;
    before_ = std::move(now);
}
