// PNG files written by hand in the tests: a big-endian word and a chunk with
// its checksum.
#pragma once
#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

namespace pngchunks {

inline QByteArray Be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray Chunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    return Be32(quint32(data.size())) + body +
           Be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

}  // namespace pngchunks
