#include "radio/nettopology.h"

#include "runtime/uitext/uitext.h"

int16_t CurrentTopology = 0;
std::array<QString, 3> RoleNames;

QString NetTopologyName()
{
    switch (CurrentTopology) {
    case 0:
        RoleNames = {HexText(QStringLiteral("041A043E043C0430043D043404380440")),             // Командир
                     HexText(QStringLiteral("041F04560434043B04350433043B04380439")),         // Підлеглий
                     HexText(QStringLiteral("04200435044204400430043D0441043B044F04460456044F"))};   // Ретрансляція
        return HexText(QStringLiteral("0413043E043B043E0441002000280430043D0430043B043E04330029"));    // Голос (аналог)
    case 1:
        RoleNames = {HexText(QStringLiteral("041C043004390441044204350440")),   // Майстер
                     HexText(QStringLiteral("0421043B044304330430")),           // Слуга
                     QString()};
        return HexText(QStringLiteral("041704560440043A0430"));                 // Зірка
    default:
        RoleNames = {HexText(QStringLiteral("041204430437043E043B")),           // Вузол
                     HexText(QStringLiteral("042204350440043C0456043D0430043B")),   // Термінал
                     QString()};
        return HexText(QStringLiteral("041A043B04300441044204350440"));         // Кластер
    }
}
