// What the fuzz targets share: a scratch folder of the process, files written from
// the input, a promise of a reader checked (a broken one stops the run, so the
// fuzzer keeps the input), and answers to the questions a reader asks, so that none
// is shown or logged.
#pragma once
#include "platform/promptsink.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fuzzinput {

// The suite's replay of the corpora (OVX_FUZZ_REPLAY) takes a broken promise as an
// exception and names the file; under the fuzzer the run stops.
[[noreturn]] inline void Broken(const char* what, const QString& detail = QString())
{
    const std::string text = detail.isEmpty() ? std::string(what) : std::string(what) + " (" + detail.toStdString() + ")";
#ifdef OVX_FUZZ_REPLAY
    throw std::runtime_error(text);
#else
    std::fprintf(stderr, "broken promise: %s\n", text.c_str());
    std::abort();
#endif
}

// detail: what the reader said, shown with a broken promise.
inline void Expect(bool holds, const char* what, const QString& detail = QString())
{
    if (!holds)
        Broken(what, detail);
}

// A folder of this process, removed at its end.
inline const QString& ScratchDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ovx-fuzz-XXXXXX"));
    Expect(dir.isValid(), "the scratch folder is made");
    static const QString path = dir.path();
    return path;
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    Expect(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
           "the input is written to the scratch folder");
}

// A folder of the target's own in the scratch folder (the suite's replay runs every
// target in one process).
inline QString TargetDir(const QString& target)
{
    const QString path = ScratchDir() + QLatin1Char('/') + target;
    Expect(QDir().mkpath(path), "the target's folder is made");
    return path;
}

// The input as a file of the target's folder; its path.
inline QString WriteInput(const QString& target, const QString& name, const uint8_t* data, size_t size)
{
    const QString path = TargetDir(target) + QLatin1Char('/') + name;
    WriteBytes(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return path;
}

// Every question asked while it lives takes answer (up to count of them).
class AnsweredPrompts {
public:
    explicit AnsweredPrompts(const PromptAnswer& answer, int count = 16)
    {
        ClearPrompts();
        for (int i = 0; i < count; ++i)
            QueuePromptAnswer(answer);
    }
    ~AnsweredPrompts() { ClearPrompts(); }
    AnsweredPrompts(const AnsweredPrompts&) = delete;
    AnsweredPrompts& operator=(const AnsweredPrompts&) = delete;
};

// A message box's OK, or a dialog closed.
inline PromptAnswer Dismissed()
{
    PromptAnswer a;
    a.button = MsgAnswer::Ok;
    return a;
}

} // namespace fuzzinput
