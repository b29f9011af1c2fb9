#include "radio/netlinks.h"
#include "runtime/feedback.h"
#include "radio/linkmargin.h"   // before the PropParams variable hides the type

#include "network/netdraw.h"
#include "network/netmodel.h"
#include "network/settings_vars.h"
#include "platform/clock.h"
#include "radio/gridprofile.h"
#include "radio/linkarrow.h"
#include "radio/linkbudget.h"
#include "radio/linkstate.h"
#include "runtime/operation.h"
#include "terrain/pathprofile.h"
#include "terrain/settings_vars.h"

#include <QCoreApplication>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

NetLinkStageRecord NetLinkStage;

namespace {

constexpr qint64 kProgressStepMs = 500;
constexpr int kStar = 1, kCluster = 2;

void RunEvents()
{
    if (NetDrawHooks.ProcessEvents)
        NetDrawHooks.ProcessEvents();
    else if (OperationHooks.ProcessEvents)
        OperationHooks.ProcessEvents();
    else
        QCoreApplication::processEvents();
}

int DefaultProfile(int i, int j, int net)
{
    int n = 0;
    if (ElevationFromFiles != 0) {
        const UnitRecord& a = Units(i);
        const UnitRecord& b = Units(j);
        if (BuildPathProfile(a.lat, a.lon, UnitAntennaPlace(net, i).aboveSea, b.lat, b.lon,
                             UnitAntennaPlace(net, j).aboveSea, 0, 0))
            n = int(std::nearbyint(PathProfile.Heights[1]));
    } else {
        n = GridProfile(i, j);
    }
    // The ends take the units' stored elevations.
    PathProfile.Heights[3] = Units(i).elevation;
    const long last = std::lrint(PathProfile.Heights[1]) + 3;
    if (last >= 3 && last < long(PathProfile.Heights.size()))
        PathProfile.Heights[size_t(last)] = Units(j).elevation;
    return n;
}

double DefaultMargin(int i, int j, int net)
{
    LinkBudget(i, j, net);
    bool failed = false;
    const double margin = LinkMargin(int16_t(i), int16_t(j), int16_t(net), 1, &failed);
    if (failed)
        ShowEngineFailure();
    return margin;
}

// Star nets with "SetSlave": the slave s (role 1) points its antenna at m.
bool PointsAt(int net, int s, int m)
{
    if ((NetMember.Get(net, s) & 0x7F) != 1)
        return false;
    const int system = NetMemberSystem.Get(net, s);
    if (SystemAntenna.Get(system).trimmed().isEmpty())
        return false;   // also a system number outside the tables
    const int az = NetMemberAzimuth.Get(net, s);
    return az > 10000 && az - 10000 == m && Units.InBounds(m);
}

}  // namespace

int MarginEntry(double margin)
{
    double r = std::nearbyint(margin);
    if (!(r == r))
        r = std::numeric_limits<int16_t>::min();
    r = std::clamp(r, double(std::numeric_limits<int16_t>::min()), double(std::numeric_limits<int16_t>::max()));
    return std::clamp(int(r) + 50, 1, 99);
}

void RelayLevels(int net, const std::vector<int>& members, const std::vector<int>& roles, int maxLevels,
                 int relayRole)
{
    const size_t m = members.size();
    if (m < 3 || maxLevels > 40)
        return;
    // Level h sets the relay quality q = 50 - h on each pair c, e below q that some
    // relay a reaches both of (qualities above q) with D(c) + D(e) > 98 - h, D being
    // the quality less 1. What a level writes is q itself, which neither reaches
    // nor stands below q: no write of a level changes another decision of that
    // level, so the order of the relays does not matter and a level may take the
    // relays' reach as it stood at its start. Each member's partners are found word
    // by word: for every relay reaching c, the members that relay reaches well
    // enough, as one bit row.
    std::vector<uint8_t> quality(m * m, 0);   // [x * m + y], both ways
    for (size_t x = 0; x < m; ++x)
        for (size_t y = x + 1; y < m; ++y) {
            const int a = members[x], b = members[y];
            quality[x * m + y] = quality[y * m + x] = LinkCache.Get(net, std::min(a, b), std::max(a, b));
        }
    std::vector<size_t> relays;
    for (size_t a = 0; a < m; ++a)
        if (roles[a] == relayRole)
            relays.push_back(a);
    const size_t words = (m + 63) / 64;
    // For relay r: its distinct qualities above q, highest first, and for each the
    // row of the members it reaches at that quality or better.
    struct Reach {
        std::vector<int> values;
        std::vector<uint64_t> rows;   // values.size() rows of words
    };
    std::vector<Reach> reach(relays.size());
    std::vector<uint64_t> partners(words), open(words);
    for (int h = 1; h <= maxLevels; ++h) {
        const int q = 50 - h;
        for (size_t r = 0; r < relays.size(); ++r) {
            const size_t a = relays[r];
            Reach& rr = reach[r];
            rr.values.clear();
            const uint8_t* row = &quality[a * m];
            bool present[256] = {};
            for (size_t b = 0; b < m; ++b)
                if (b != a && row[b] > q)
                    present[row[b]] = true;
            for (int v = 255; v > q; --v)
                if (present[v])
                    rr.values.push_back(v);
            rr.rows.assign(rr.values.size() * words, 0);
            for (size_t b = 0; b < m; ++b) {
                if (b == a || row[b] <= q)
                    continue;
                // Set in the row of its own quality and in every lower one.
                for (size_t i = rr.values.size(); i-- > 0 && rr.values[i] <= row[b];)
                    rr.rows[i * words + b / 64] |= uint64_t(1) << (b % 64);
            }
        }
        bool changed = false;
        for (size_t c = 0; c + 1 < m; ++c) {
            // The pairs of c still open at this level: the members after c below q.
            const uint8_t* row = &quality[c * m];
            const size_t first = (c + 1) / 64;
            bool anyOpen = false;
            for (size_t w = first; w < words; ++w)
                open[w] = 0;
            for (size_t e = c + 1; e < m; ++e)
                if (row[e] < q) {
                    open[e / 64] |= uint64_t(1) << (e % 64);
                    anyOpen = true;
                }
            if (!anyOpen)
                continue;
            for (size_t w = first; w < words; ++w)
                partners[w] = 0;
            for (size_t r = 0; r < relays.size(); ++r) {
                const size_t a = relays[r];
                const int vc = a == c ? 0 : row[a];
                if (vc <= q)
                    continue;
                // The partners e of c through a: quality(a, e) > 100 - h - quality(a, c).
                const int floor = 100 - h - vc;
                const Reach& rr = reach[r];
                size_t i = rr.values.size();
                while (i > 0 && rr.values[i - 1] <= floor)
                    --i;
                if (i == 0)
                    continue;
                const uint64_t* add = &rr.rows[(i - 1) * words];
                uint64_t left = 0;
                for (size_t w = first; w < words; ++w) {
                    partners[w] |= add[w];
                    left |= open[w] & ~partners[w];
                }
                if (left == 0)
                    break;   // every open pair of c has its relay
            }
            for (size_t w = first; w < words; ++w) {
                uint64_t bits = open[w] & partners[w];
                while (bits) {
                    const size_t e = w * 64 + size_t(std::countr_zero(bits));
                    bits &= bits - 1;
                    const int u = std::min(members[c], members[e]), v = std::max(members[c], members[e]);
                    LinkCache.Set(net, u, v, uint8_t(q));
                    quality[c * m + e] = quality[e * m + c] = LinkCache.Get(net, u, v);
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }
}

void ComputeNetLinks(int mode)
{
    // Operation 20 stays running for the caller, who draws the links and ends it.
    OperationScope(OperationCode::NetworkLinks).HandOver();
    const int nUnits = Units.Upper();
    const int nNets = Nets.Upper();
    float total = float(nUnits) * float(nUnits - 1) * 0.5f;
    if (mode == 0)
        total *= 2;
    OperationProgress.ProgressTotal = total;
    qint64 t0 = MonotonicMs();
    int count = 0;
    // A cache that memory cannot hold is said, and the computation stops as a
    // stopped one does (the caller draws and reports nothing from it).
    if (!LinkCache.Redim(nNets, nUnits)) {
        ReportNotEnoughMemory(NetCountsMemoryWhat(nNets, nUnits, RadioSystems.Upper()));
        return;
    }
    auto netUsed = [&](int k) { return mode != 0 || Nets(k).Topology >= 256; };

    for (int i = 1; i < nUnits; ++i) {
        if (!(Units(i).flags & 1))
            continue;
        for (int j = i + 1; j <= nUnits; ++j) {
            if (!(Units(j).flags & 1))
                continue;
            ++count;
            bool built = false;
            int n = 0;
            for (int k = 1; k <= nNets; ++k) {
                if (!netUsed(k))
                    continue;
                const int mi = NetMember.Get(k, i), mj = NetMember.Get(k, j);
                if (!(mi & 0x80) || !(mj & 0x80))
                    continue;
                const int roleA = mi & 0x7F, roleB = mj & 0x7F;
                bool taken;
                if ((Nets(k).Topology & 0xFF) == kStar && SetSlaveFlag)
                    taken = PointsAt(k, i, j) || PointsAt(k, j, i);
                else
                    taken = !(roleA == 1 && roleB == 1);
                if (!taken)
                    continue;
                if (!built) {
                    built = true;
                    n = NetLinkStage.profile ? NetLinkStage.profile(i, j, k) : DefaultProfile(i, j, k);
                }
                if (n <= 0)
                    break;
                const double margin = NetLinkStage.margin ? NetLinkStage.margin(i, j, k) : DefaultMargin(i, j, k);
                const int entry = MarginEntry(margin);
                LinkCache.Set(k, j, i, uint8_t(entry));
                if (entry >= 50)
                    LinkCache.Set(k, i, j, 50);
            }
            const qint64 now = MonotonicMs();
            if (now - t0 > kProgressStepMs) {
                t0 = now;
                ShowProgress(float(count));
                RunEvents();
                if (CurrentFeedback().Stopped())
                    return;
            }
        }
    }
    ShowProgress(float(count));

    for (int k = 1; k <= nNets; ++k) {
        RunEvents();
        if (CurrentFeedback().Stopped())
            return;
        if (!netUsed(k))
            continue;
        int levels = 0, relayRole = 0;
        switch (Nets(k).Topology & 0xFF) {
        case 0: levels = 1, relayRole = 2; break;
        case kCluster: levels = Nets(k).MaxRelays, relayRole = 0; break;
        default: continue;   // star nets and unknown kinds
        }
        std::vector<int> members, roles;
        for (int u = 1; u <= nUnits; ++u) {
            const int m = NetMember.Get(k, u);
            if ((Units(u).flags & 1) && (m & 0x80)) {
                members.push_back(u);
                roles.push_back(m & 0x7F);
            }
        }
        RelayLevels(k, members, roles, levels, relayRole);
    }
}

void BindNetLinks()
{
    NetDrawHooks.ComputeNetLinks = [](int mode) { ComputeNetLinks(mode); };
    NetDrawHooks.HideLinkLine = [](PicDoc* w) { HideLinkLine(w); };
}
