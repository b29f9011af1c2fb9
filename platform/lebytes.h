// Little-endian field writer for the binary files (map, project): each call appends
// one field to the byte array it was given, in the file's byte order whatever the
// machine's.
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstring>

class LittleEndianWriter {
public:
    explicit LittleEndianWriter(QByteArray& out) : out_(out) {}
    void U8(uint8_t v) { out_.append(static_cast<char>(v)); }
    void I16(int16_t v) { Put(v); }
    void I32(int32_t v) { Put(v); }
    void F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Put(bits);
    }
    void F64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        Put(bits);
    }

private:
    template <typename T>
    void Put(T v)
    {
        char b[sizeof(T)];
        qToLittleEndian(v, b);
        out_.append(b, sizeof(T));
    }
    QByteArray& out_;
};
