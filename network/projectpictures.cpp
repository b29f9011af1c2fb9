#include "network/projectpictures.h"
#include "network/netproject.h"

#include "picture/openpicture.h"
#include "picture/picdoc.h"
#include "platform/helpers.h"
#include "platform/promptsink.h"
#include "runtime/feedback.h"
#include "runtime/operation.h"
#include "terrain/mapmodel.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A picture file of the open project that no window shows because it could not
// be read at the load (its drive away, the file damaged), and its place in the
// project's list. The project keeps it: the next save writes it unchanged.
struct KeptPicture {
    qsizetype place = 0;
    QString file;
};
std::vector<KeptPicture> keptPictures;

// Whether two picture names name one file (as the picture windows compare them).
bool SamePictureFile(const QString& a, const QString& b)
{
    return QDir::cleanPath(QFileInfo(a.trimmed()).absoluteFilePath())
               .compare(QDir::cleanPath(QFileInfo(b.trimmed()).absoluteFilePath()), Qt::CaseInsensitive) == 0;
}

}  // namespace

// A kept picture that a window shows by now is the window's from then on:
// closing that window takes it out of the project, as for any picture.
QStringList ProjectPictureFiles(QStringList* unlisted)
{
    QStringList names;
    for (PicDoc* w : PictureWindows()) {
        if (!w || w->Caption() == PictureWorldMapCaption)
            continue;
        // The file the picture was read from or last written to: a new picture's
        // name would be looked for beside the project at the next open and found
        // nowhere (or, worse, another picture of that name found).
        const QString own = w->OwnFile.trimmed();
        if (own.isEmpty()) {
            if (unlisted && !w->filename.trimmed().isEmpty())
                *unlisted << w->filename.trimmed();
            continue;
        }
        if (std::any_of(names.begin(), names.end(), [&own](const QString& n) { return SamePictureFile(n, own); }))
            continue;
        names << own;
    }
    const QStringList shown = names;
    std::erase_if(keptPictures, [&shown](const KeptPicture& k) {
        return std::any_of(shown.begin(), shown.end(), [&k](const QString& n) { return SamePictureFile(n, k.file); });
    });
    for (const KeptPicture& k : keptPictures)
        names.insert(std::min(k.place, names.size()), k.file);
    return names;
}

void TellUnlistedPictures(const QStringList& unlisted)
{
    if (unlisted.isEmpty())
        return;
    CurrentFeedback().Ask(QStringLiteral("Ці зображення ще не збережено у файл, тож до проекту їх не внесено "
                                         "(збережіть зображення і збережіть проект знову):\r\n")
                              + unlisted.join(QStringLiteral("\r\n")),
                          MsgStyle::Exclamation);
}

QString ProjectNameIn(const QString& name, const QString& folder)
{
    const QString cleaned = UnquotedPath(name);
    if (cleaned.isEmpty() || QDir::isAbsolutePath(cleaned) || folder.isEmpty())
        return cleaned;
    return folder.endsWith(u'/') ? folder + cleaned : folder + u'/' + cleaned;
}

namespace {

// A map picture saved before its map's first save carries the name the map had
// then (a new project's "default.map", the properties window's "Нова карта", or
// none): drawn from the project's map, which is open now (its corners are the
// map's), it names that map, as the status line shows when it is activated.
void NameProjectMapInPicture(PicDoc* w)
{
    if (!w || w->Pictype != 1 || MapFileOwn.isEmpty() || MapFileOwn != MapFileName)
        return;
    const QString source = w->Source.trimmed();
    if (!(source.isEmpty() || source == QStringLiteral("Нова карта") || NamesNoMapOfItsOwn(source)))
        return;
    const auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-5; };
    if (same(w->lon1, MapCorners.lon1) && same(w->lat1, MapCorners.lat1) && same(w->lon3, MapCorners.lon3)
        && same(w->lat3, MapCorners.lat3))
        w->Source = MapFileName;
}

}  // namespace

QStringList OpenProjectPictures(const QStringList& pictures, const QString& folder)
{
    keptPictures.clear();
    QStringList notOpened;
    const qsizetype before = ProjectPictureFiles().size();   // pictures open before the load come first
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QString p = pictures[i].trimmed();
        OperationScope(OperationCode::DrawMap).HandOver();
        const qsizetype folderEnd = std::max({p.lastIndexOf(u'/'), p.lastIndexOf(u'\\'), p.lastIndexOf(u':')});
        SetStatus(StatusText + QLatin1Char(' ') + p.mid(folderEnd + 1));
        if (p.isEmpty())
            continue;
        const quint64 stops = StopRequestCount();
        // A picture read where its stored name means it keeps that name as its
        // own: a load then a save writes the project as it was.
        const QString file = ProjectNameIn(p, folder);
        if (PicDoc* w = OpenPicture(file, 2, false)) {
            if (w->OwnFile == file)
                w->filename = w->OwnFile = UnquotedPath(p);
            NameProjectMapInPicture(w);
            continue;
        }
        keptPictures.push_back({before + i, p});
        if (StopRequestCount() == stops)
            notOpened << p;
    }
    return notOpened;
}

void TellPicturesNotOpened(const QStringList& pictures)
{
    if (pictures.isEmpty())
        return;
    CurrentFeedback().Ask(QStringLiteral("Зображення проекту не знайдено або не вдається прочитати; проект зберігає "
                                         "їх у своєму списку:\r\n")
                              + pictures.join(QStringLiteral("\r\n")),
                          MsgStyle::Exclamation);
}

QStringList KeptProjectPictures()
{
    QStringList files;
    for (const KeptPicture& k : keptPictures)
        files << k.file;
    return files;
}

void ForgetKeptProjectPictures()
{
    keptPictures.clear();
}
