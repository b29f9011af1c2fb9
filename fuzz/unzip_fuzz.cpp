// Arbitrary bytes as a zip archive: listed, unpacked whole with small caps (the
// password prompt answered with the seeds' password), and unpacked again through
// a member filter. Whatever the archive holds, only plain files within the caps
// land, directly in the folder, each a member the listing names, and nothing
// outside the folder is touched.
#include "fuzz/fuzzinput.h"
#include "runtime/unzip.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace {

constexpr qint64 kMemberCap = 256 * 1024;
constexpr qint64 kCountCap = 64;
constexpr qint64 kTotalCap = 1024 * 1024;

QString Lower(const QString& s) { return s.toLower(); }

// Checks what an unpack left in folder; answers the lower-case names written.
QSet<QString> CheckUnpacked(const QString& folder, const QSet<QString>& allowed)
{
    using fuzzinput::Expect;
    QSet<QString> written;
    qint64 total = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        Expect(f.isFile() && !f.isSymLink(), "an unpacked member is a plain file, never a link or a folder");
        Expect(f.size() <= kMemberCap, "no unpacked member is larger than the member cap");
        Expect((f.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther)) == 0,
               "a member's mode bits are masked to 0755");
        total += f.size();
        written.insert(Lower(f.fileName()));
        Expect(allowed.contains(Lower(f.fileName())), "every unpacked file is a member the listing names");
    }
    Expect(total <= kTotalCap, "the files unpacked stay within the total cap");
    return written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzinput::Expect;
    PromptAnswer password;
    password.accepted = true;
    password.text = QStringLiteral("fuzz");
    password.button = MsgAnswer::Ok;
    const fuzzinput::AnsweredPrompts answered(password);
    UnzipPasswordRefused = false;

    const QString scratch = fuzzinput::TargetDir(QStringLiteral("unzip"));
    const QString all = scratch + QStringLiteral("/all"), some = scratch + QStringLiteral("/some");
    QDir(all).removeRecursively();
    QDir(some).removeRecursively();
    const QString archive = fuzzinput::WriteInput(QStringLiteral("unzip"), QStringLiteral("input.zip"), data, size);

    UnzipFault listFault = UnzipFault::None;
    const QStringList names = UnzipMemberNames(archive, &listFault);
    Expect(names.isEmpty() || listFault == UnzipFault::None, "a listing that failed lists nothing");
    QSet<QString> listed;
    for (const QString& n : names)
        listed.insert(Lower(n));

    UnzipReport report;
    QStringList withoutModeBits;
    UnzipFileOptions options;
    options.keepModeBits = true;
    options.withoutModeBits = &withoutModeBits;
    options.report = &report;
    const bool whole = UnzipFile(archive, all, options, kMemberCap, kCountCap, kTotalCap);
    Expect(whole == (report.fault == UnzipFault::None), "the answer and the report agree");
    const QString text = UnzipFaultText(QStringLiteral("input.zip"), report);
    Expect(text.isEmpty() == (report.fault == UnzipFault::None || report.fault == UnzipFault::Refused),
           "every fault but a refused member has its message");
    CheckUnpacked(all, listed);

    // The first listed member alone.
    QSet<QString> chosen;
    if (!names.isEmpty())
        chosen.insert(Lower(names.front()));
    UnzipReport filtered;
    UnzipFile(archive, some, OnlyMembersNamed(names.mid(0, 1), &filtered), kMemberCap, kCountCap, kTotalCap);
    CheckUnpacked(some, chosen);

    const QStringList left = QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : left)
        Expect(name == QStringLiteral("input.zip") || name == QStringLiteral("all") || name == QStringLiteral("some"),
               "nothing is written beside the folder unpacked into");
    return 0;
}
