// The APRS feed under load: 100,000 position lines from a loopback server drained
// through ReceiveAprs (cutting, decoding and placing every frame), with 1 or 10,000
// distinct calls, 0 or 2 map pictures and record mode off or on; against the
// cutting and decoding alone. Reports frames per second.
#include "live/aprs.h"
#include "live/aprsdecode.h"
#include "live/sockets.h"
#include "network/netmodel.h"
#include "picture/picdoc.h"
#include "picture/picturebox.h"
#include "runtime/programfolder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include "bench/benchcheck.h"
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Two benchmarks share one generated byte stream. The first feeds it byte by byte to a frame
// cutter and the decoder. The second has a thread send it over a loopback TCP connection while the
// benchmark thread polls ReceiveAprs until the feed falls quiet, so the gap between the two rates
// is the cost of the socket, the station list and the pictures. The loopback case works through
// program globals (AprsSettings, AprsSocket, HeardCall), which it sets or clears before each pass.
constexpr int kLines = 100000;

QByteArray Stream(int calls)
{
    QByteArray out;
    // The call is numbered k % calls, so 10000 gives ST0 to ST9999 ten times over and 1 gives ST0
    // on every line. calls must not be zero.
    for (int k = 0; k < kLines; ++k)
        out += "ST" + QByteArray::number(k % calls) + ">APRS,TCPIP*,qAC,T2TEST:!4903.50N/07201.75W>Test\r\n";
    return out;
}

void BM_DecodeOnly(benchmark::State& state)
{
    const QByteArray stream = Stream(int(state.range(0)));
    for (auto _ : state) {
        AprsFrameCutter cutter;
        long frames = 0;
        for (char c : stream)
            if (const auto end = cutter.feed(uchar(c))) {
                // DoNotOptimize keeps the compiler from dropping a decode whose result nobody
                // reads.
                benchmark::DoNotOptimize(DecodeAprsFrame(cutter.lastFrame.data(), AprsFrameCutter::kBytes, *end));
                ++frames;
            }
        state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
        benchcheck::Check(state, frames == kLines, "the cutter did not give every frame of the stream");
    }
}

// Serves the stream to the first client of a listener on 127.0.0.1.
void Serve(int listener, const QByteArray& stream)
{
    // Blocks until ConnectAprs connects; the first recv then holds the stream back until the
    // client has sent something, whose content is ignored.
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0)
        return;
    char login[256];
    ::recv(fd, login, sizeof login, 0);
    for (qsizetype sent = 0; sent < stream.size();) {
        // send may take only part of the rest, so the loop goes on from the count it returned.
        // With MSG_NOSIGNAL a client that has gone gives an error here instead of a SIGPIPE that
        // would end the program.
        const ssize_t n = ::send(fd, stream.constData() + sent, size_t(stream.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    ::shutdown(fd, SHUT_WR);
    ::recv(fd, login, sizeof login, 0);  // until the client closes
    ::close(fd);
}

// Corners run north-west, north-east, south-east, south-west. The map spans 48 to 50 N and 73 to
// 71 W, so the stream's one position, about 49.06 N 72.03 W, falls near its middle and has to be
// placed on it.
PicDoc* Map()
{
    PicDoc* w = NewPictureDoc();
    w->Pictype = 1;
    w->lon1 = w->lon4 = -73;
    w->lon2 = w->lon3 = -71;
    w->lat1 = w->lat2 = 50;
    w->lat3 = w->lat4 = 48;
    w->Picture1->Resize(800, 800);
    w->Picture1->Cls();
    w->Picture1->Picture = w->Picture1->Image.copy();
    return w;
}

// range(0) distinct calls, range(1) map pictures, range(2) record mode.
void BM_Loopback(benchmark::State& state)
{
    QTemporaryDir folder;
    SetProgramFolder(folder.path());
    InitNetData(1, 200, 1);
    std::vector<PicDoc*> maps;
    for (int k = 0; k < state.range(1); ++k)
        maps.push_back(Map());
    const QByteArray stream = Stream(int(state.range(0)));
    for (auto _ : state) {
        ClearAprsStations();
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one; getsockname writes it back into a for
        // AprsPort.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        // The socket already listens, so the client can connect before the thread reaches accept.
        // cref avoids a copy of the stream, which outlives the thread because of the join below.
        std::thread server(Serve, listener, std::cref(stream));
        AprsSettings = {};
        AprsSettings.AprsHost = QStringLiteral("127.0.0.1");
        AprsSettings.AprsPort = ntohs(a.sin_port);
        AprsSettings.AprsMode = 3;
        AprsSettings.AprsMinUnit = 1;
        AprsSettings.AprsServerFilter = QStringLiteral("t/p");
        AprsSettings.AprsLog = qint16(state.range(2));
        const auto t0 = std::chrono::steady_clock::now();
        ConnectAprs();
        auto idleSince = std::chrono::steady_clock::now();
        // The feed counts as finished after 300 ms without a successful ReceiveAprs; each success
        // restarts the wait.
        while (std::chrono::steady_clock::now() - idleSince < std::chrono::milliseconds(300)) {
            if (ReceiveAprs())
                idleSince = std::chrono::steady_clock::now();
        }
        // Takes off the closing silence: 2.3 s on the clock counts as 2.0 s.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - 0.3;
        // Must come before the join: Serve waits in its last recv until this end closes.
        CloseSocketHandle(AprsSocket);
        server.join();
        ::close(listener);
        state.SetIterationTime(seconds);
        state.counters["frames_per_s"] = double(kLines) / seconds;
        state.counters["heard"] = double(HeardCall.size());
        benchcheck::Check(state, !HeardCall.empty(), "no station was heard from the loopback feed");
    }
    for (PicDoc* w : maps)
        delete w;
    ClearAprsStations();
}

}  // namespace

BENCHMARK(BM_DecodeOnly)->Arg(1)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loopback)
    ->Args({1, 0, 0})
    ->Args({10000, 0, 0})
    ->Args({1, 2, 0})
    ->Args({10000, 2, 0})
    ->Args({1, 0, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    // The event loop is not run; BM_Loopback polls the feed itself.
    QCoreApplication app(argc, argv);
    return benchcheck::RunAndAnswer(argc, argv);
}
