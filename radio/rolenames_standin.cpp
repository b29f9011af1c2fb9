#include "radio/rolenames_standin.h"

std::array<QString, 3> LinkRoleNames(int topology)
{
    switch (topology) {
    case 0:
        return {QStringLiteral("Командир"), QStringLiteral("Підлеглий"), QStringLiteral("Ретрансляція")};
    case 1:
        return {QStringLiteral("Майстер"), QStringLiteral("Слуга"), QString()};
    default:
        return {QStringLiteral("Вузол"), QStringLiteral("Термінал"), QString()};
    }
}
