#include "network/netcommands.h"

#include "network/netdraw.h"

#include "network/netproject.h"
#include "runtime/dialogs.h"
#include "runtime/commandindex.h"

void OpenNetCommand()
{
    const QString path = ShowOpenDialog(nullptr, QString(), QStringLiteral("Файл мережі (NET CSV)"),
                                        QStringLiteral("*.net;*.csv"), QStringLiteral("Відкрити мережі"),
                                        QStringLiteral("net"));
    if (!path.isEmpty())
        LoadNetFile(path);
}

void SaveNetAsCommand()
{
    // The current project's name without its extension is proposed, in its own case.
    QString initial = NetFileName;
    const int dot = initial.lastIndexOf(QLatin1Char('.'));
    if (dot > initial.lastIndexOf(QLatin1Char('/')))
        initial.truncate(dot);
    const QString path = ShowSaveDialog(nullptr, initial, QStringLiteral("Файл мережі (NET)"), QStringLiteral("*.net"),
                                        QStringLiteral("Зберегти мережі"), QStringLiteral("net"));
    if (!path.isEmpty())
        SaveNetFile(path);
}

void RegisterNetCommands()
{
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileOpenNet_Click"), [](int) { OpenNetCommand(); });
    MainCommandHooks.try_emplace(QStringLiteral("mnuFileSaveNet_Click"), [](int) { SaveNetAsCommand(); });
    // View > show the nets (0 all, 1 units, 2 links) and hide them.
    MainCommandHooks.try_emplace(QStringLiteral("mnuShowNet_Click"), [](int i) { DrawNetworks(i < 0 ? 0 : i); });
    MainCommandHooks.try_emplace(QStringLiteral("mnuViewHideNet_Click"), [](int) { ClearPictureOverlays(); });
}
