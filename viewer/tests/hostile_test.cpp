// Crafted profiles opened by the path viewer as the program opens them: values no
// path can hold are refused with their line named, extreme but real paths are drawn
// on every scale, and each file opens or is refused within a second.
#include "viewer/ui/form1.h"
#include "viewer_support.h"

#include "platform/promptsink.h"
#include "testing/testsupport.h"

#include <QAction>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace viewerfixture;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kBoundMs = 5000;   // instrumented builds run several times slower
#else
constexpr qint64 kBoundMs = 1000;
#endif

// Ends the test program when a file keeps the viewer busy far beyond the bound:
// a hang fails instead of stalling the suite.
class Watchdog {
public:
    explicit Watchdog(const char* what)
        : thread_([this, what] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) {
                  std::fprintf(stderr, "the viewer is still busy with %s after 30 s\n", what);
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

QString Messages()
{
    QStringList texts;
    for (const PromptRequest& r : AskedPrompts())
        if (r.kind == PromptKind::Message)
            texts << r.text;
    return texts.join(QStringLiteral(" | "));
}

// n + 1 rows from 0 to D km rising from low to high metres, with clutter c.
QStringList Rows(int n, double D, double low, double high, double c = 0)
{
    QStringList rows;
    for (int i = 0; i <= n; ++i)
        rows << QString::number(D * i / n, 'f', 3) + QLatin1Char('\t') + QString::number(low + (high - low) * i / n, 'f', 1)
                    + QStringLiteral("\t3\t") + QString::number(c, 'f', 1);
    return rows;
}

QStringList With(QStringList lines, int line, const QString& text)
{
    lines[line - 1] = text;
    return lines;
}

TEST(ViewerHostileFiles, RefusedWithTheirLineOrDrawnWithinASecond)
{
    const QStringList good = Head() + Rows(10, 10, 100, 200);   // lines 9.. are the rows
    struct Case {
        const char* name;
        QStringList lines;
        int refusedLine;   // 0: drawn
    } cases[] = {
        {"antenna 3e38", With(good, 4, "3e38"), 4},
        {"antenna 1e10", With(good, 6, "1e10"), 6},
        {"antenna 1e9", With(good, 4, "1e9"), 4},
        {"elevation -3e38", With(good, 13, "4\t-3e38\t0\t0"), 13},
        {"elevation 3e38 at end B", With(good, 19, "10\t3e38\t0\t0"), 19},
        {"clutter 3e38", With(good, 12, "3\t100\t3\t3e38"), 12},
        {"distance 1e38", With(good, 19, "1e38\t100\t0\t0"), 19},
        {"distance 6000 km", With(good, 19, "6000\t100\t0\t0"), 19},
        {"distance below 0", With(good, 9, "-1\t100\t0\t0"), 9},
        {"k-factor 1e-30", With(good, 8, "1e-30"), 8},
        {"frequency 1e30", With(good, 7, "1e30"), 7},
        // Real paths at the edges of the ranges, on the scales that draw most.
        {"4900 km across the Himalaya", Head("0.1", "0.5", "40000", "-400") + Rows(1999, 4900, -420, 8848, 900), 0},
        {"Everest from the Dead Sea, 20 km", Head("100", "1.333", "50000", "0") + Rows(400, 20, -430, 8848), 0},
    };
    for (const bool hundredToOne : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (hundredToOne ? ", 100:1 and 1 km" : ", automatic"));
            ClearPrompts();
            Form1* form = StartPathViewer({});
            if (hundredToOne) {
                form->menu33[6]->trigger();
                form->mnuhorz[2]->trigger();
            }
            const QString file = WriteFixture(QStringLiteral("hostile.txt"), c.lines);
            QElapsedTimer timer;
            {
                Watchdog dog(c.name);
                timer.start();
                form->ReadPathFile(file);
            }
            EXPECT_LT(timer.elapsed(), kBoundMs);
            if (c.refusedLine > 0) {
                // One message: the line and the value refused.
                const QStringList fields = c.lines[c.refusedLine - 1].split(QLatin1Char('\t'));
                QString value;
                for (const QString& f : fields)
                    if (f.contains(QLatin1Char('e')) || f.startsWith(QLatin1Char('-')) || f == QLatin1String("6000"))
                        value = f;
                EXPECT_EQ(Messages(), PathValueRefusedText(c.refusedLine, value)) << Messages().toStdString();
                EXPECT_TRUE(Messages().contains(QStringLiteral("Рядок %1:").arg(c.refusedLine)));
                EXPECT_FALSE(form->Geometry.Drawable());
                EXPECT_EQ(form->Picture1->image.pixelColor(30, 5), QColor(128, 128, 128));
            } else {
                EXPECT_EQ(Messages(), QString());
                EXPECT_TRUE(form->Geometry.Drawable());
                EXPECT_LE(form->LastPaint.scaleTexts.size(), form->Picture1->image.width() + 1);
                EXPECT_LE(form->LastPaint.gridLines, form->Picture1->image.height());
            }
            delete form;
        }
    }
    ClearPrompts();
}

// A refused file keeps the ends, frequency and k-factor of the file before it.
TEST(ViewerHostileFiles, RefusalKeepsThePreviousEnds)
{
    ClearPrompts();
    ViewerPath data;
    ASSERT_TRUE(ReadPathFile(WriteFixture("good.txt", Head("2", "1.5", "12", "34") + Rows(5, 5, 10, 20)), data).reachedStart);
    const PathReadResult r =
        ReadPathFile(WriteFixture("bad.txt", Head("7", "2", "56", "78") + QStringList{"0\t1\t0\t0", "5e9\t1\t0\t0"}), data);
    EXPECT_TRUE(r.reachedStart);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(data.EndAntennaHeight[0], 12.0f);
    EXPECT_EQ(data.EndAntennaHeight[1], 34.0f);
    EXPECT_EQ(data.FrequencyGHz, 2.0);
    EXPECT_EQ(data.KFactor, 1.5f);
    EXPECT_EQ(data.PointDistance[2], 0.0f);
    EXPECT_EQ(data.EndName[0], QStringLiteral("Альфа"));
    ClearPrompts();
}

}  // namespace
