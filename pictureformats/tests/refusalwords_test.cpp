// Every refusal of a picture says what is wrong with it. Whole fixtures of
// every family are cut short and have bytes flipped (a seeded draw, the same on
// every run), and each result is read as the program opens it and through the
// decoder process: what is not opened is refused with its damage named (or as
// too large, or for memory), never as a bare "cannot read" of a file of a
// known picture type. The suite's run reads a sample of the long round's cuts
// and flips: the same draws, every third of each fixture's (each fixture
// another third), so that what the sample finds the long round finds too, and
// every family is in it. OVX_DAMAGE_ROUNDS (a number) asks for the long round,
// that many times over (CI runs it once after the suite).
#include "pictureformats/dib.h"
#include "pictureformats/formatshared.h"
#include "pictureread/readpicture.h"
#include "testing/testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace refusalwords_tests {
namespace {

const QString kData = QStringLiteral(OVX_TEST_DATA_DIR "/");

// Whole pictures of each family the program weighs, each a few hundred bytes
// to a few kilobytes.
const char* const kWhole[] = {
    "damaged/whole-plasma.png", "damaged/whole-plasma.jpg", "damaged/whole-jpeg.tif", "damaged/whole-g4.tif",
    "damaged/whole-rle.sgi",    "damaged/whole-rle8.bmp",   "damaged/whole-map2.ras", "rle/rle4-whole.bmp",
    "gif/il_5x4.gif",           "gif/il_600x3.gif",         "small/palette8.bmp",     "small/rgb16-adam7.png",
    "small/rgba32.bmp",         "small/grey16.png",         "samples/map8-packets.tga", "samples/map8.tga",
    "samples/rgb24.tif",        "samples/grey4.tif",        "samples/odd-line.pcx",   "samples/planes1x3-11wide.pcx",
    "samples/rgb16.pam",        "samples/rgb16.sgi",        "samples/palette5x3.pict", "samples/many16.xpm",
    "samples/commented.xbm",    "samples/rgba32-odd.ras",   "samples/palette.psd",    "jpeg/q90-420.jpg",
    "hostile/grad.jp2",         "hostile/progressive.jpg",  "samples/rgb565.bmp",     "samples/argb4444.bmp",
};

// How each fixture is damaged: cuts drawn over the file, a cut every
// firstStep of its first bytes, and flips; of these, every sampleEvery-th is
// read (1: all).
struct Draws {
    int cuts, firstStep, flips, sampleEvery;
};
Draws DrawsOfThisRun()
{
    const int rounds = qEnvironmentVariableIntValue("OVX_DAMAGE_ROUNDS");
    return rounds > 0 ? Draws{12 * rounds, 3, 16 * rounds, 1} : Draws{12, 3, 16, 3};
}

// What a refusal tells, for the tally of those that tell nothing.
bool Told(const DecodedPicture& read)
{
    switch (read.outcome) {
    case DecodeOutcome::Picture:
    case DecodeOutcome::TooLarge:
    case DecodeOutcome::NoMemory: return true;
    case DecodeOutcome::Damaged: return read.damage != PictureDamage::None && !PictureDamageWords(read.damage).isEmpty();
    // A file whose bytes are no picture type's at all is no picture.
    case DecodeOutcome::Unreadable: return read.format == FIF_UNKNOWN;
    default: return false;
    }
}

// The suite runs in parts, each a test of its own that ends well within a
// minute beside other work: part k of kParts reads the fixtures whose index
// leaves k over kParts. Every part draws for every fixture (the draws of each
// are the same whichever part reads it).
constexpr int kParts = 3;

void CutAndFlipFixturesOfPart(int part)
{
    const QString dir = testsupport::scratchDir() + "/refusalwords";
    QDir().mkpath(dir);
    std::mt19937 draw(161);
    int files = 0;
    std::map<std::string, int> untold;   // by how the file was made, the first few named
    std::vector<std::string> named;
    std::map<std::string, int> tally;   // every read, by family, route and what became of it
    for (const char* const& whole : kWhole) {
        const QByteArray bytes = testsupport::readBytes(kData + whole);
        ASSERT_FALSE(bytes.isEmpty()) << whole;
        const QString ext = QString(whole).section('.', -1);
        std::vector<std::pair<std::string, QByteArray>> made;
        const int n = int(bytes.size());
        // Cuts spread over the file, and every one of its first bytes.
        const Draws draws = DrawsOfThisRun();
        for (int i = 0; i < draws.cuts; ++i) {
            const int at = 1 + int(draw() % unsigned(n - 1));
            made.emplace_back("cut at " + std::to_string(at), bytes.left(at));
        }
        for (int at = 1; at < std::min(n, 40); at += draws.firstStep)
            made.emplace_back("cut at " + std::to_string(at), bytes.left(at));
        // Bytes flipped: one, or a few together.
        for (int i = 0; i < draws.flips; ++i) {
            QByteArray f = bytes;
            std::string how = "flipped at";
            for (int k = 0, count = 1 + int(draw() % 3); k < count; ++k) {
                const int at = int(draw() % unsigned(n));
                f[at] = char(f[at] ^ (1 + draw() % 255));
                how += " " + std::to_string(at);
            }
            made.emplace_back(how, f);
        }
        const int fixture = int(&whole - kWhole);
        if (fixture % kParts != part)
            continue;
        for (size_t m = 0; m < made.size(); ++m) {
            if (int(m % size_t(draws.sampleEvery)) != fixture % draws.sampleEvery)
                continue;
            const auto& [how, data] = made[m];
            const QString path = dir + "/damaged." + ext;
            ASSERT_TRUE(testsupport::writeBytes(path, data));
            for (const bool decoderOnly : {false, true}) {
                PictureReadOptions options;
                options.decoderOnly = decoderOnly;
                const DecodedPicture read = ReadPictureHere(path, options);
                FreeDib(read.dib);
                ++files;
                ++tally[ext.toStdString() + (decoderOnly ? " decoder " : " opened ") +
                        (read.outcome == DecodeOutcome::Damaged ? "damage " + std::to_string(int(read.damage))
                                                                 : "outcome " + std::to_string(int(read.outcome)))];
                if (Told(read))
                    continue;
                const bool weighedOut = !WeighPictureFile(path).passed;
                const std::string kind = ext.toStdString() + (how[0] == 'c' ? " cut" : " flipped") +
                                         (decoderOnly ? " (decoder)" : "") +
                                         (weighedOut ? " refused by the weighing" : " refused by a reader");
                if (untold[kind]++ == 0)
                    named.push_back(kind + ": " + whole + " " + how + ": outcome " + std::to_string(int(read.outcome)) +
                                    ", damage " + std::to_string(int(read.damage)));
            }
        }
    }
    std::string list;
    int count = 0;
    for (const std::string& s : named) {
        list += "\n  " + std::to_string(untold[s.substr(0, s.find(':'))]) + " x " + s;
    }
    for (const auto& [kind, n] : untold)
        count += n;
    if (qEnvironmentVariableIsSet("OVX_DAMAGE_TALLY"))
        for (const auto& [kind, n] : tally)
            printf("TALLY %6d %s\n", n, kind.c_str());
    EXPECT_EQ(count, 0) << "of " << files << " reads, told nothing (a count of each kind, its first named):" << list;
}

}  // namespace

TEST(RefusalWords, EveryCutOrFlippedPictureIsOpenedOrRefusedWithWhatIsWrongPart1) { CutAndFlipFixturesOfPart(0); }
TEST(RefusalWords, EveryCutOrFlippedPictureIsOpenedOrRefusedWithWhatIsWrongPart2) { CutAndFlipFixturesOfPart(1); }
TEST(RefusalWords, EveryCutOrFlippedPictureIsOpenedOrRefusedWithWhatIsWrongPart3) { CutAndFlipFixturesOfPart(2); }

}  // namespace refusalwords_tests
