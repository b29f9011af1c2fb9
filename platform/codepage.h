// Code page 1251 and UTF-8 byte encodings. Text is QString inside the program;
// this is the one place where the byte encodings of files and peers are applied.
#pragma once
#include <QByteArray>
#include <QString>

// cp1251 bytes to text. Every byte maps to one character; 0x98 (unassigned) maps to U+0098.
QString Cp1251ToString(const QByteArray& bytes);
// Text to cp1251 bytes. A character cp1251 lacks becomes "?".
QByteArray StringToCp1251(const QString& text);
// The cp1251 byte of one UTF-16 unit, as StringToCp1251 writes it ("?" when
// cp1251 lacks it). Allocates nothing.
char Cp1251Byte(char16_t unit) noexcept;
// UTF-8 with or without a byte-order mark to text.
QString Utf8ToString(const QByteArray& bytes);
// Text to UTF-8, with a byte-order mark when withBom is set.
QByteArray StringToUtf8(const QString& text, bool withBom = false);
