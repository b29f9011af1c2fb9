/*
 * Turns a damage code into the Ukrainian words shown for it, and supplies arithmetic and reads for
 * figures taken from file headers. Sizes are multiplied with the saturating helpers and cut to int
 * only after a range check. The two file reads treat a short file differently: one returns fewer
 * bytes, the other fails.
 */
#include "pictureformats/formatshared.h"

#include <climits>
#include <cmath>

QString PictureDamageWords(PictureDamage damage, qint64 fileBytes)
{
    switch (damage) {
    case PictureDamage::FileEndsEarly:
        return fileBytes >= 0
                   ? QStringLiteral("файл закінчується на байті %1, раніше за дані зображення, яке описує його заголовок")
                         .arg(fileBytes)
                   : QStringLiteral("файл закінчується раніше за дані зображення, яке описує його заголовок");
    case PictureDamage::HeaderDamaged:
        return QStringLiteral("заголовок файлу не описує жодного зображення (він пошкоджений або обрізаний)");
    case PictureDamage::NotDecodable:
        return QStringLiteral("його дані не вдалося розкодувати (вони пошкоджені або записані в різновиді формату, "
                              "якого програма не читає)");
    case PictureDamage::None: break;
    case PictureDamage::DataCheck: return QStringLiteral("контрольна сума стиснених даних не збігається");
    case PictureDamage::CodedData: return QStringLiteral("закодовані дані пошкоджені");
    case PictureDamage::BytesPastScan:
        return QStringLiteral("закодовані дані пошкоджені — розкодування скану збилося, і після його кінця "
                              "лишилися зайві байти");
    case PictureDamage::EndsEarly: return QStringLiteral("закодовані дані закінчуються раніше за зображення");
    case PictureDamage::LineLength: return QStringLiteral("довжина закодованого рядка не збігається з шириною зображення");
    case PictureDamage::RowTable: return QStringLiteral("таблиця рядків указує повз їхні дані");
    case PictureDamage::RunPastRow: return QStringLiteral("серія пікселів виходить за межі рядка");
    case PictureDamage::IndexPastTable: return QStringLiteral("індекс кольору поза таблицею кольорів");
    }
    // None, and a value outside the enum, come here and give a null string.
    return {};
}

namespace formatparts {

QSize Sides(qint64 w, qint64 h)
{
    // Checked before the casts, which would otherwise cut a large side to a wrong int.
    if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX)
        return {};
    return QSize(int(w), int(h));
}

qint64 RowBytes(qint64 w, qint64 bits, qint64 padBytes)
{
    // For 10 pixels of 24 bits padded to 4: 240 bits, 30 bytes, 8 units, 32 bytes.
    return Mul(CeilDiv(CeilDiv(Mul(w, bits), 8), padBytes), padBytes);
}

qint64 OneBitPerBlock(qint64 w, qint64 h)
{
    return CeilDiv(Mul(CeilDiv(w, 8), CeilDiv(h, 8)), 8);
}

QByteArray At(QIODevice& file, qint64 at, qint64 n)
{
    // The size is checked too, since a seek past the end can succeed on a file.
    if (at < 0 || n <= 0 || at >= file.size() || !file.seek(at))
        return {};
    return file.read(std::min(n, file.size() - at));
}

bool ReadNext(QIODevice& file, std::vector<char>& buffer, qint64 n)
{
    buffer.resize(size_t(n));
    // After a short read the buffer still has n bytes, but its tail is not from the file.
    return n == 0 || file.read(buffer.data(), n) == n;
}

BYTE SampleOf(quint32 v, quint32 most)
{
    v = std::min(v, most);
    // The product can pass 32 bits, and most must not be 0. For 16 of 31: 33825, then 131.
    return Sample16(quint32((quint64(v) * 65535 + most / 2) / most));
}

double SrgbFromLinear(double v)
{
    // The straight part also takes negative values, for which pow would give NaN.
    return v <= 0.0031306684425005883 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

} // namespace formatparts
