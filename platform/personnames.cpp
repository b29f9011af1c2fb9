#include "platform/personnames.h"

#include <cerrno>
#include <vector>

#include <grp.h>
#include <pwd.h>

namespace {

// The name of id by a reentrant look-up (getpwuid_r, getgrgid_r), its buffer
// grown while the entry does not fit (a group of many members); empty where
// the system knows no name.
template <class Entry, class Id>
QString LookUp(Id id, int (*call)(Id, Entry*, char*, size_t, Entry**), char* Entry::*name)
{
    std::vector<char> buf(4096);
    Entry entry {};
    Entry* found = nullptr;
    int err = 0;
    while ((err = call(id, &entry, buf.data(), buf.size(), &found)) == ERANGE && buf.size() < (size_t(1) << 22))
        buf.resize(buf.size() * 4);
    if (err == 0 && found && found->*name)
        return QString::fromLocal8Bit(found->*name);
    return {};
}

QString WithId(const QString& name, const QString& id)
{
    return name.isEmpty() ? id : QStringLiteral("%1 (%2)").arg(name, id);
}

}  // namespace

QString UserNameOf(uid_t uid)
{
    const QString name = LookUp(uid, &::getpwuid_r, &passwd::pw_name);
    return name.isEmpty() ? QString::number(uid) : name;
}

QString GroupNameOf(gid_t gid)
{
    const QString name = LookUp(gid, &::getgrgid_r, &group::gr_name);
    return name.isEmpty() ? QString::number(gid) : name;
}

QString UserText(uid_t uid)
{
    return WithId(LookUp(uid, &::getpwuid_r, &passwd::pw_name), QStringLiteral("uid %1").arg(uid));
}

QString GroupText(gid_t gid)
{
    return WithId(LookUp(gid, &::getgrgid_r, &group::gr_name), QStringLiteral("gid %1").arg(gid));
}
