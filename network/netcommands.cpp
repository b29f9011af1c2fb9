#include "network/netcommands.h"

#include "network/netdraw.h"

#include "network/netproject.h"
#include "network/netservices.h"
#include "platform/helpers.h"
#include "runtime/commandindex.h"
#include "runtime/dialogs.h"

void OpenNetCommand()
{
    const QString path = ShowOpenDialog(nullptr, QString(), QStringLiteral("Файл мережі (NET CSV)"),
                                        QStringLiteral("*.net;*.csv"), QStringLiteral("Відкрити мережі"),
                                        QStringLiteral("net"));
    if (path.isEmpty())
        return;
    // Only once a file is chosen: the offer to save unsaved work; a cancel there ends it.
    if (NetServices.CleanNet && NetServices.CleanNet())
        return;
    LoadNetFile(path);
}

void SaveNetAsCommand()
{
    // The current project's name up to the first point of its file name is
    // proposed, in its own case; the text after that point chooses the filter.
    const QString folder = FolderOfPath(NetFileName);
    QString name = FileNameOfPath(NetFileName);
    QString extension = QStringLiteral("net");
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0) {
        extension = name.mid(dot + 1);
        name.truncate(dot);
    }
    const QString description = QStringLiteral("Файл мережі (NET)");
    const QString netFilter = description + QStringLiteral("|*.net");
    const QString csvFilter = description.left(description.size() - 4) + QStringLiteral("CSV)|*.csv");
    const bool csv = extension.compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
    // Two whole filters, the current kind first.
    const QString path = ShowSaveDialog(nullptr, folder + name, csv ? csvFilter : netFilter, csv ? netFilter : csvFilter,
                                        QStringLiteral("Зберегти мережі"), csv ? QStringLiteral("csv") : QStringLiteral("net"));
    if (!path.isEmpty())
        SaveNetFile(path);
}

void RegisterNetCommands()
{
    // Stand-ins: the command index (commands/ui) owns these items in the program.
    MainCommandHooks.AddFallback(QStringLiteral("mnuFileOpenNet_Click"), [](int) { OpenNetCommand(); });
    MainCommandHooks.AddFallback(QStringLiteral("mnuFileSaveNet_Click"), [](int) { SaveNetAsCommand(); });
    // View > show the nets (0 all, 1 units, 2 links) and hide them.
    MainCommandHooks.AddFallback(QStringLiteral("mnuShowNet_Click"), [](int i) { DrawNetworks(i < 0 ? 0 : i); });
    MainCommandHooks.AddFallback(QStringLiteral("mnuViewHideNet_Click"), [](int) { ClearPictureOverlays(); });
}
