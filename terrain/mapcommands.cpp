#include "terrain/mapcommands.h"
#include "runtime/feedback.h"

#include "runtime/dialogs.h"
#include "runtime/uitext/uitext.h"
#include "terrain/mapmodel.h"

namespace {

const char* const kFilterDescription = "Файл карти (MAP)";
const char* const kFilterPattern = "*.map";
const char* const kDefaultExtension = "map";
constexpr int kStyleInformation = 64;
constexpr int kStyleExclamation = 48;

}  // namespace

void OpenMapCommand(QWidget* owner)
{
    const QString path = ShowOpenDialog(owner, MapFileName, QString::fromUtf8(kFilterDescription),
                                        QString::fromLatin1(kFilterPattern), QStringLiteral("Відкрити карту"),
                                        QString::fromLatin1(kDefaultExtension));
    if (path.isEmpty())
        return;
    const QString crlf = QStringLiteral("\r\n");
    if (OpenMapFile(path)) {
        CurrentFeedback().Ask(path + crlf + QStringLiteral("Ширина=%1").arg(ElevationGrid.nx()) + crlf +
                    QStringLiteral("Висота=%1").arg(ElevationGrid.ny()) + crlf +
                    QStringLiteral("Дані про висоти успішно завантажено"),
                kStyleInformation);
    } else {
        CurrentFeedback().Ask(QStringLiteral("Збій при завантаженні ") + crlf + path, kStyleExclamation);
    }
}

void SaveMapCommand(QWidget* owner)
{
    const QString path = ShowSaveDialog(owner, MapFileName, QString::fromUtf8(kFilterDescription),
                                        QString::fromLatin1(kFilterPattern), QStringLiteral("Зберегти карту"),
                                        QString::fromLatin1(kDefaultExtension));
    if (path.isEmpty())
        return;
    SaveMapFile(path);
}
