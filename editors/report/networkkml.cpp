#include "editors/report/networkkml.h"

bool UnitIsPlaced(int) { return false; }

QByteArray NetworkKmlBytes(int) { return {}; }

bool ExportKML(const QString&, int, QString* error)
{
    if (error)
        *error = QStringLiteral("not built");
    return false;
}
