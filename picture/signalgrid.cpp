#include "picture/signalgrid.h"

#include "platform/plainfile.h"
#include "saving/saving.h"
#include "runtime/dialogs.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

SignalGridRecord SignalGridInfo;

std::function<int16_t(float, float, float)> SignalSUnits = DefaultSUnits;

bool SignalGrid::Resize(int32_t w, int32_t h, int16_t fill)
{
    if (w < 0 || h < 0)
        return false;
    try {
        decltype(cells) next(size_t(w + 1) * size_t(h + 1), fill);
        cells.swap(next);
    } catch (const std::exception&) {   // no memory, or more cells than a vector holds
        return false;
    }
    ub1 = w;
    ub2 = h;
    return true;
}

bool ResizeSignalGrids(int32_t w, int32_t h, std::initializer_list<SignalGridFill> grids)
{
    std::vector<char> made(grids.size(), 0);
    std::vector<std::thread> threads;
    size_t i = 0;
    for (const SignalGridFill& g : grids) {
        char* result = &made[i++];
        const auto resize = [g, w, h, result] { *result = g.grid->Resize(w, h, g.fill) ? 1 : 0; };
        // The last grid, or any when no thread can be started, on this thread.
        if (i < grids.size()) {
            try {
                threads.emplace_back(resize);
                continue;
            } catch (const std::system_error&) {
            }
        }
        resize();
    }
    for (std::thread& t : threads)
        t.join();
    return std::all_of(made.begin(), made.end(), [](char m) { return m != 0; });
}

namespace {

// The header's fields in file order, each given to field (a stream of the file's
// byte order and 4-byte floats).
template <typename Field>
void EachHeaderField(SignalGridRecord& r, Field field)
{
    field(r.Mark);
    field(r.DisplayUnit);
    field(r.ReferenceGain);
    field(r.FieldStrengthOffset);
    field(r.FrequencyMHz);
    field(r.ThresholdDbm);
    field(r.ValueOffset);
    field(r.Width);
    field(r.Height);
    field(r.CellStep);
}

void UseFileLayout(QDataStream& stream)
{
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
}

// Writes all bytes. The file is written in blocks larger than the toolkit's
// write buffer, which go to the system directly: a write the system cuts short
// (the disk filled up, or a file-size limit was met, within it) is tried on, and
// the next one fails with the system's reason (a short write out of the buffer
// would give none).
constexpr qsizetype kSignalWriteBlock = 256 * 1024;

bool WriteAll(QIODevice& out, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = out.write(data + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

}  // namespace

bool SaveSignalGrid(const QString& file, SignalGridRecord& info, const SignalGrid& grid, QString* error)
{
    if (info.CellStep <= 0 || info.Width <= 0 || info.Height <= 0) {
        // No grid to write: an old file of another picture must not stay beside this one.
        QFile old(file);
        if (old.exists() && !old.remove()) {
            if (error)
                *error = QStringLiteral("cannot remove the old file: ") + old.errorString();
            return false;
        }
        return true;
    }
    info.Mark = SignalGridMark;
    QByteArray head;
    QDataStream headStream(&head, QIODevice::WriteOnly);
    UseFileLayout(headStream);
    EachHeaderField(info, [&](auto& v) { headStream << v; });
    // The cells as the record describes them, a row at a time; cells the grid
    // lacks are written as no value.
    const qsizetype rowBytes = 2 * (qsizetype(info.Width) + 1);
    return ReplaceFileWholeWith(file, [&](QIODevice& out) {
        // Rows gather into blocks; a block goes out while at least a small one
        // stays for the end, so that the last write is no small buffered one
        // either (unless the whole file is small).
        QByteArray pending = head;
        std::vector<char> row(static_cast<size_t>(rowBytes));
        for (int j = 0; j <= info.Height; ++j) {
            char* p = row.data();
            for (int i = 0; i <= info.Width; ++i, p += 2)
                qToLittleEndian<int16_t>(grid.Contains(i, j) ? grid.at(i, j) : SignalNoValue, p);
            pending.append(row.data(), rowBytes);
            if (pending.size() >= kSignalWriteBlock + kSignalWriteBlock / 8) {
                if (!WriteAll(out, pending.constData(), kSignalWriteBlock))
                    return false;
                pending.remove(0, kSignalWriteBlock);
            }
        }
        return WriteAll(out, pending.constData(), pending.size());
    }, error);
}

QString SignalGridDamagedText(const QString& file)
{
    return file + QStringLiteral("\r\nФайл сигналу пошкоджено: даних менше, ніж розмір сітки у заголовку.");
}

QString SignalGridForeignText(const QString& file)
{
    return file + QStringLiteral("\r\nЦе не файл сигналу: його заголовок не описує сітку сигналу. Його не прочитано.");
}

QString SignalGridTooLargeText(const QString& file, int32_t columns, int32_t rows, int32_t maxColumns, int32_t maxRows)
{
    return file + QStringLiteral("\r\nСітка сигналу у файлі (%1 x %2 клітинок) більша за зображення (%3 x %4). "
                                 "Її не прочитано.")
                      .arg(columns)
                      .arg(rows)
                      .arg(maxColumns)
                      .arg(maxRows);
}

bool LoadSignalGrid(const QString& file, SignalGridRecord& info, SignalGrid& grid, int32_t maxColumns,
                    int32_t maxRows, QString* damage)
{
    const auto refuse = [damage](const QString& text) {
        if (damage)
            *damage = text;
        return false;
    };
    // One open, without waiting, of a plain file only: a named pipe, a socket
    // or a device put beside the picture is said, never waited on.
    QFile in;
    int openError = 0;
    struct stat st {};
    if (!OpenPlainFileNoWait(file, in, &openError, LinkAtName::Follow, &st)) {
        if (openError == ENOENT)
            return false;   // no layer saved with the picture
        return refuse(openError == 0 ? NotPlainFileText(file, st.st_mode)
                                     : file + QStringLiteral("\r\n") + OpenRefusedReason(openError));
    }
    QByteArray head = in.read(SignalGridHeaderBytes);
    if (head.size() < SignalGridHeaderBytes)
        return refuse(SignalGridForeignText(file));
    SignalGridRecord r = info;
    QDataStream headStream(head);
    UseFileLayout(headStream);
    EachHeaderField(r, [&](auto& v) { headStream >> v; });
    // An outside file sizes the grid: take it only when it is plausible for the picture.
    if (r.Mark != SignalGridMark || r.CellStep < 1 || r.Width < 0 || r.Height < 0)
        return refuse(SignalGridForeignText(file));
    if ((maxColumns > 0 && r.Width + 1 > maxColumns) || (maxRows > 0 && r.Height + 1 > maxRows))
        return refuse(SignalGridTooLargeText(file, r.Width + 1, r.Height + 1, maxColumns, maxRows));
    SignalGrid next;
    if (!next.Resize(r.Width, r.Height))
        return false;
    QByteArray body = in.read(qint64(next.cells.size()) * 2);
    const size_t have = size_t(body.size() / 2);
    if (have < next.cells.size())
        return refuse(SignalGridDamagedText(file));
    for (size_t k = 0; k < have; ++k)
        next.cells[k] = qFromLittleEndian<int16_t>(body.constData() + 2 * k);
    info = r;
    grid = std::move(next);
    return true;
}

int16_t DefaultSUnits(float levelDbm, float marginDb, float frequencyMHz)
{
    (void)levelDbm;  // the default options count from the receiver threshold
    float step = frequencyMHz < 30 ? 6.0f : 3.0f;
    float x = marginDb - 8 * step;
    if (x < 5) {
        double reading = std::nearbyint(double(x / step + 9));
        return int16_t(std::clamp(reading, 0.0, 9.0));
    }
    double tens = std::nearbyint(double(x / 10)) * 10;
    return int16_t(std::clamp(tens, 10.0, 60.0));
}
