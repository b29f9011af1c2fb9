// UDP position sharing under load: a loopback sender at 2000 datagrams/s for 10 s
// while the timer drains every waiting datagram each 200 ms tick. Reports the tick
// duration and the datagrams drained, plain, with the monitor fed and with the
// receive log written.
#include "live/settings_vars.h"
#include "live/sockets.h"
#include "live/udpfeed.h"
#include "network/netmodel.h"
#include "platform/codepage.h"
#include "runtime/programfolder.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// BM_UdpDrain opens the feed, starts Sender on a second thread and plays the timer itself: it
// sleeps 200 ms, then calls ProcessUdp until that returns false. The threads share only the stop
// flag, the datagrams passing through the loopback socket. The feed is opened before the sender
// starts and closed after it has been joined.
constexpr int kRate = 2000;
constexpr int kSeconds = 10;

// Returns after 20,000 datagrams, or earlier once stop is set.
void Sender(int port, std::atomic<bool>& stop)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray d = StringToCp1251(QStringLiteral("0005\t073°30'00.0\"Зх\t45°30'00.0\"Пн\tBase") +
                                        QString(16, ' ') + "\t00:00:00\t");
    auto next = std::chrono::steady_clock::now();
    for (int k = 0; !stop && k < kRate * kSeconds; ++k) {
        ::sendto(fd, d.constData(), size_t(d.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        // Deadlines lie 500 microseconds apart and are counted from the start, not from the last
        // wake-up. After a late wake-up the next sleeps are shorter, so the average rate holds.
        next += std::chrono::microseconds(1000000 / kRate);
        std::this_thread::sleep_until(next);
    }
    ::close(fd);
}

// A free UDP port of 127.0.0.1.
int FreePort()
{
    // Binding to port 0 lets the system choose a free port, and getsockname reads back which one.
    // The socket is then closed so that the feed can take the port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

void BM_UdpDrain(benchmark::State& state)
{
    // Argument 0 is the plain run, 1 feeds the monitor, 2 writes the log and 3 does both.
    const bool monitor = state.range(0) & 1, log = state.range(0) & 2;
    QTemporaryDir folder;
    SetProgramFolder(folder.path());
    InitNetData(1, 10, 1);
    GpsSettings.GPSunit = 1;
    GpsSettings.GPSudp = QStringLiteral("127.0.0.1");
    GpsSettings.GPSport = FreePort();
    GpsSettings.GPSstatus = 0x10 | (log ? 0x200 : 0);
    // Eleven entries let units 1 to 10 index the list directly. The hook drops any number outside
    // it.
    QStringList lines(11);
    MonitorOpen = monitor;
    MonitorChangeHook = [&lines](int unit, const QString& text) {
        if (unit >= 0 && unit < lines.size())
            lines[unit] = text;
    };
    for (auto _ : state) {
        OpenUdpGps();
        std::atomic<bool> stop{false};
        std::thread sender(Sender, GpsSettings.GPSport, std::ref(stop));
        double worstMs = 0, totalMs = 0;
        long drained = 0, ticks = 0;
        // One second longer than the sender needs, so that the last datagrams still meet a tick.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds + 1);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // The clock starts after the sleep, so a tick's time covers only the draining, of
            // about 400 datagrams at the full rate.
            const auto t0 = std::chrono::steady_clock::now();
            while (ProcessUdp())
                ++drained;
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            worstMs = std::max(worstMs, ms);
            totalMs += ms;
            ++ticks;
        }
        // Set before the join, so a sender that has fallen behind quits instead of sending the
        // rest.
        stop = true;
        sender.join();
        CloseGpsSockets();
        state.counters["tick_ms_mean"] = totalMs / double(ticks);
        state.counters["tick_ms_max"] = worstMs;
        state.counters["drained"] = double(drained);
        state.counters["drained_per_tick"] = double(drained) / double(ticks);
        // UDP may drop datagrams even on loopback, so half of the 20,000 is enough.
        benchcheck::Check(state, drained > kRate * kSeconds / 2, "fewer than half the datagrams sent were drained");
    }
    MonitorOpen = false;
    // The hook refers to the local list and must not outlive it.
    MonitorChangeHook = nullptr;
}

}  // namespace

BENCHMARK(BM_UdpDrain)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
