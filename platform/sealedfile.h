// A file of memory written once and then sealed: no one holding it (this
// process, a decoder handed its descriptor) can write, grow or shrink it, nor
// take the seals off. What another program gave us (the clipboard's bytes) is
// handed on in one, so that the bytes weighed are the bytes decoded.
#pragma once
#include <QByteArray>
#include <QFile>

#include <memory>

// A new file of memory that may be sealed (close-on-exec); -1 with errno set
// when none can be made.
int NewSealableMemoryFile(const char* name);
// Seals fd against writing, growing, shrinking and further seals.
bool SealMemoryFile(int fd);
// Whether fd is a file of memory sealed as SealMemoryFile seals it.
bool IsSealedMemoryFile(int fd);
// fd (a sealable file of memory, taken over: closed with the answer, or here
// when it fails) sealed and opened for reading at its start; null when it
// cannot be sealed or opened.
std::shared_ptr<QFile> SealedFileOf(int fd);
// A sealed file of memory holding exactly bytes; null when none can be made
// (no memory for it).
std::shared_ptr<QFile> SealedFileHolding(const QByteArray& bytes);
// Writes size bytes at data to fd whole (a write cut short by a signal or by
// a pipe's room goes on); false on an error.
bool WriteWhole(int fd, const char* data, qint64 size);
