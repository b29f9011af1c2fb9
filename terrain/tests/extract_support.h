// Shared pieces of the extraction tests: maps over a given extent, recorded
// questions and a loopback file server that logs its requests.
#pragma once

#include "platform/promptsink.h"
#include "shell/operation.h"
#include "terrain/mapmodel.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>

namespace extract_test {

// A map of ny rows from latS to latN whose longitude extent comes as close to
// lonW..lonE as whole square cells allow; every cell set to fill.
inline void MakeMap(double latS, double latN, double lonW, double lonE, int ny, int16_t fill = -7)
{
    const double latc = (latS + latN) / 2;
    const int nx = int(std::lround((lonE - lonW) * std::cos(latc * kDegToRad) / (latN - latS) * (ny - 1))) + 1;
    ElevationGrid.Redim(nx, ny);
    ElevationGrid.Fill(fill);
    MapRecord = {};
    MapRecord.lat = float(latc);
    MapRecord.lon = float((lonW + lonE) / 2);
    MapRecord.size = float((latN - latS) * kEarthRadiusKm * kDegToRad);
    ComputeMapCorners(MapRecord);
}

// The texts of the message boxes asked since the last ClearPrompts().
inline QStringList AskedTexts()
{
    QStringList out;
    for (const PromptRequest& r : AskedPrompts())
        out << r.text;
    return out;
}

// python3 -m http.server-like server on 127.0.0.1 that appends each path asked to log.
class FileServer {
public:
    FileServer(const QString& root, const QString& log)
    {
        const char* script = R"(
import http.server, socketserver, sys
root, log = sys.argv[1], sys.argv[2]
class H(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def log_message(self, *a):
        pass
    def do_GET(self):
        with open(log, 'a') as f:
            f.write(self.path + '\n')
        super().do_GET()
s = socketserver.TCPServer(('127.0.0.1', 0), H)
print('PORT', s.server_address[1], flush=True)
s.serve_forever()
)";
        proc_.start("python3", {"-c", script, root, log});
        if (!proc_.waitForStarted(10000))
            return;
        QByteArray out;
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            proc_.waitForReadyRead(100);
            out += proc_.readAllStandardOutput();
        }
        if (out.startsWith("PORT "))
            port_ = out.mid(5).trimmed().toInt();
    }
    ~FileServer()
    {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
    int port() const { return port_; }

private:
    QProcess proc_;
    int port_ = 0;
};

}  // namespace extract_test
