#include "network/projectedit.h"

#include "network/coveragesettings.h"
#include "network/netfile.h"
#include "network/netmodel.h"
#include "platform/codepage.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Two 64-bit hashes of one byte stream in one pass (multiply-rotate rounds over
// four lanes each, with seeds and inputs of their own): 128 bits, so two different
// projects weigh the same only by a chance too small to matter. It reads the
// tables where they are: a copy of tables of 1,000 nets x 4,000 units would take
// 44 MB of fresh memory at each span, and that costs more than reading them.
class Weigher {
public:
    Weigher()
    {
        for (int h = 0; h < 2; ++h) {
            const quint64 seed = h == 0 ? 0 : kSeed2;
            lane_[h][0] = seed + kP1 + kP2;
            lane_[h][1] = seed + kP2;
            lane_[h][2] = seed;
            lane_[h][3] = seed - kP1;
        }
    }

    void Add(const void* data, size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        total_ += n;
        if (held_ > 0) {
            const size_t take = std::min(n, sizeof buffer_ - held_);
            std::memcpy(buffer_ + held_, p, take);
            held_ += take;
            p += take;
            n -= take;
            if (held_ < sizeof buffer_)
                return;
            Stripe(buffer_);
            held_ = 0;
        }
        for (; n >= sizeof buffer_; p += sizeof buffer_, n -= sizeof buffer_)
            Stripe(p);
        std::memcpy(buffer_, p, n);
        held_ = n;
    }
    template <class T>
    void AddValue(const T& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        Add(&v, sizeof v);
    }

    ProjectFingerprint Result() const
    {
        ProjectFingerprint f;
        f.a = Final(0);
        f.b = Final(1);
        return f;
    }

private:
    static constexpr quint64 kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL, kP3 = 0x165667B19E3779F9ULL,
                             kP4 = 0x85EBCA77C2B2AE63ULL, kP5 = 0x27D4EB2F165667C5ULL, kSeed2 = 0x5851F42D4C957F2DULL;
    static quint64 Rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
    static quint64 Round(quint64 acc, quint64 input) { return Rotl(acc + input * kP2, 31) * kP1; }
    static quint64 Word(const unsigned char* p)
    {
        quint64 w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    void Stripe(const unsigned char* p)
    {
        for (int i = 0; i < 4; ++i) {
            const quint64 w = Word(p + 8 * i);
            lane_[0][i] = Round(lane_[0][i], w);
            lane_[1][i] = Round(lane_[1][i], w ^ kP5);
        }
    }
    quint64 Final(int h) const
    {
        const quint64* v = lane_[h];
        quint64 r = Rotl(v[0], 1) + Rotl(v[1], 7) + Rotl(v[2], 12) + Rotl(v[3], 18);
        for (int i = 0; i < 4; ++i)
            r = (r ^ Round(0, v[i])) * kP1 + kP4;
        r += total_;
        size_t i = 0;
        for (; i + 8 <= held_; i += 8)
            r = Rotl(r ^ Round(0, Word(buffer_ + i) ^ (h ? kP5 : 0)), 27) * kP1 + kP4;
        for (; i < held_; ++i)
            r = Rotl(r ^ (buffer_[i] * kP5), 11) * kP1;
        r ^= r >> 33;
        r *= kP2;
        r ^= r >> 29;
        r *= kP3;
        r ^= r >> 32;
        return r;
    }

    quint64 lane_[2][4];
    unsigned char buffer_[32];
    size_t held_ = 0;
    quint64 total_ = 0;
};

template <class T>
void AddArray(Weigher& w, const std::vector<T>& v)
{
    static_assert(std::is_trivially_copyable_v<T>);
    w.AddValue(quint64(v.size()));
    if (!v.empty())
        w.Add(v.data(), v.size() * sizeof(T));
}

template <class T>
void AddTable(Weigher& w, const NetUnitTable<T>& t)
{
    w.AddValue(qint32(t.UpperNet()));
    w.AddValue(qint32(t.UpperUnit()));
    AddArray(w, t.raw());
}

template <class Record>
void AddRecords(Weigher& w, const OneBasedArray<Record>& records)
{
    w.AddValue(qint32(records.Upper()));
    char bytes[kNetFileRecordMax];
    for (const Record& r : records.raw())
        w.Add(bytes, size_t(NetFileRecordBytes(r, bytes)));
}

void AddRecord(Weigher& w, const CoverageSettingsRecord& r)
{
    char bytes[kNetFileRecordMax];
    w.Add(bytes, size_t(NetFileRecordBytes(r, bytes)));
}

// Texts as the file holds them: their length, then their cp1251 bytes. False
// when one is too long for the file.
bool AddTexts(Weigher& w, const OneBasedArray<QString>& texts)
{
    w.AddValue(qint32(texts.Upper()));
    bool writable = true;
    char bytes[64];
    for (const QString& t : texts.raw()) {
        writable = writable && t.size() <= kNetFileTextMax;
        w.AddValue(qint64(t.size()));
        for (qsizetype i = 0; i < t.size();) {
            size_t n = 0;
            for (; n < sizeof bytes && i < t.size(); ++n, ++i)
                bytes[n] = Cp1251Byte(t[i].unicode());
            w.Add(bytes, n);
        }
    }
    return writable;
}

}  // namespace

ProjectFingerprint WeighProject() noexcept
{
    // The order of the file's items; the map file, the pictures and the clutter
    // table are not the editors' business.
    Weigher w;
    AddRecords(w, Units);
    AddRecords(w, RadioSystems);
    AddTable(w, NetMember);
    AddTable(w, NetMemberSystem);
    AddRecords(w, Nets);
    AddRecord(w, CoverageSettings);
    AddTable(w, NetMemberHeight);
    AddArray(w, UnitIcon.raw());
    AddArray(w, SystemCableLoss.raw());
    w.AddValue(NetLineStyle);
    w.AddValue(qint32(PropParams.PropagationMode));
    AddArray(w, NetExtraLoss.raw());
    bool writable = AddTexts(w, SystemAntenna);
    AddTable(w, NetMemberAzimuth);
    writable = AddTexts(w, UnitNote) && writable;
    AddTable(w, NetMemberTilt);
    w.AddValue(qint16(RadioSysFileIndex));
    ProjectFingerprint f = w.Result();
    f.unwritable = !writable;
    return f;
}

namespace {

struct EditWatch {
    QPointer<QObject> owner;
    std::function<void()> edited;
};

std::vector<EditWatch>& EditWatches()
{
    static std::vector<EditWatch> watches;
    return watches;
}

// The watchers of a changed project, each once; a watch whose owner is gone is
// dropped. A watcher that fails leaves the edit and the others as they are.
void TellEdited() noexcept
{
    try {
        std::vector<EditWatch>& all = EditWatches();
        all.erase(std::remove_if(all.begin(), all.end(), [](const EditWatch& w) { return !w.owner; }), all.end());
        const std::vector<EditWatch> now = all;   // a watcher may watch or go meanwhile
        for (const EditWatch& w : now)
            if (w.owner && w.edited)
                w.edited();
    } catch (...) {
    }
}

}  // namespace

void WatchProjectEdits(QObject* owner, std::function<void()> edited)
{
    if (owner)
        EditWatches().push_back({owner, std::move(edited)});
}

void TellProjectWatchers() noexcept
{
    TellEdited();
}

ProjectEdit::ProjectEdit() noexcept : before_(WeighProject()) {}

ProjectEdit::~ProjectEdit()
{
    if (!(WeighProject() == before_)) {
        NetModified = true;
        TellEdited();
    }
}

void ProjectEdit::Commit() noexcept
{
    const ProjectFingerprint now = WeighProject();
    const bool changed = !(now == before_);
    if (changed)
        NetModified = true;
    before_ = now;
    if (changed)
        TellEdited();
}
