/*
 * Checks that a written file is still there, then hands it to the desktop or a given program; both
 * routes share one failure path that shows the message and yields false.
 */
#include "runtime/openfile.h"

#include "platform/codepage.h"
#include "platform/launcher.h"
#include "platform/promptsink.h"
#include "runtime/uitext/uitext.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool Said(const QString& path)
{
    MsgBoxU(WrittenFileNotOpenedText(path), MsgStyle::Exclamation);
    return false;
}

}  // namespace

QByteArray DesktopTextBytes(const QString& text)
{
    return StringToUtf8(text, true);
}

QString WrittenFileNotOpenedText(const QString& path)
{
    // A relative path is resolved against the current directory; an empty one stays empty.
    const QString full = path.isEmpty() ? path : QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return QStringLiteral("Файл записано, але відкрити його не вдалося:") + QStringLiteral("\r\n") + full;
}

bool OpenWrittenFile(const QString& path)
{
    // A folder or missing file fails the first test, so OpenAddress is not called for it.
    if (!QFileInfo(path).isFile() || !OpenAddress(path))
        return Said(path);
    return true;
}

bool OpenWrittenFileWith(const QString& program, const QString& path)
{
    if (!QFileInfo(path).isFile() || !LaunchProgram(program, {path}))
        return Said(path);
    return true;
}
