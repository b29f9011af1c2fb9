/*
 * Turns the numeric codes of a net's parameters into the Ukrainian texts shown for them. Each
 * public function keeps a static table and passes it with an index to one shared lookup, so a
 * number outside the table gives an empty string, not a read past its end.
 */
#include "editors/nets/netcodes.h"

#include <array>

namespace {

// N comes from the array's type, so the accepted range follows the declared size of each table.
template <size_t N>
QString Pick(const std::array<const char16_t*, N>& names, int i)
{
    return i >= 0 && size_t(i) < N ? QString::fromUtf16(names[size_t(i)]) : QString();
}

}  // namespace

QString PolarizationName(int code)
{
    static const std::array<const char16_t*, 2> names = {u"Горизонталь", u"Вертикаль"};
    return Pick(names, code);
}

QString VariabilityModeName(int code)
{
    static const std::array<const char16_t*, 4> names = {u"Разовий", u"Тимчасовий", u"Мобільний", u"Мовлення"};
    return Pick(names, code);
}

QString ClimateName(int code)
{
    static const std::array<const char16_t*, 7> names = {
        u"Екваторіальний",          u"Континентальний субтропічний", u"Морський субтропічний",
        u"Пустеля",                 u"Континентальний помірний",     u"Морський помірний над сушою",
        u"Морський помірний над морем"};
    // Climates count from 1: code 7 reads entry 6, and code 0 becomes -1, which Pick answers with
    // an empty string.
    return Pick(names, code - 1);
}

QString ExtraLossKindName(int kind)
{
    static const std::array<const char16_t*, 2> names = {u"Місто", u"Ліс"};
    return Pick(names, kind - 1);
}

QString TopologyCaption(int code)
{
    static const std::array<const char16_t*, 3> names = {
        u"Голосова мережа (командування/підлеглий/ретрансляція)",
        u"Мережа даних, топологія зірка (головний/підпорядкований)",
        u"Мережа даних, кластер (вузол/термінал)"};
    return Pick(names, code);
}
