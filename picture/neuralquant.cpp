#include "picture/neuralquant.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OVX_NEURAL_AVX2 1
#endif

namespace {

// The network's fixed-point scales. Everything is integer arithmetic, so the
// result depends only on the order of the operations, which follows the
// published algorithm step by step.
constexpr int kNeurons = 256;
constexpr int kCycles = 100;                    // learning-rate steps over the presentations
constexpr int kColourShift = 4;                 // colour values carry four fraction bits
constexpr int kFractionShift = 16;              // frequencies and biases
constexpr int kFractionOne = 1 << kFractionShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kFractionOne >> kBetaShift;
constexpr int kBetaGamma = kFractionOne << (kGammaShift - kBetaShift);
constexpr int kInitialRad = kNeurons >> 3;      // the neighbourhood starts at 32 neurons
constexpr int kRadiusShift = 6;
constexpr int kRadiusDecrease = 30;             // shrinks by 1/30 every step
constexpr int kAlphaShift = 10;
constexpr int kInitialAlpha = 1 << kAlphaShift;
constexpr int kAlphaDecrease = 30;              // 30 + (sampling - 1) / 3 at sampling 1
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
constexpr int kAlphaRadBias = 1 << (kAlphaShift + kRadBiasShift);
constexpr int kPrimes[4] = {499, 491, 487, 503}; // presentation steps, in pixels

constexpr int kPadding = 16;                    // the vector moves may run one block past the end
constexpr int kWeightCentre = 40;               // weights[kWeightCentre + d]: the move at distance d
constexpr int kWeightSpan = 2 * kWeightCentre + 16;   // a 16-wide block may read past +kWeightCentre

// The network, one array a component (blue, green, red as the bitmap stores them).
struct Network {
    alignas(64) int blue[kNeurons + kPadding];
    alignas(64) int green[kNeurons + kPadding];
    alignas(64) int red[kNeurons + kPadding];
    alignas(64) int bias[kNeurons];
    alignas(64) int freq[kNeurons];
    int radpower[kInitialRad];
    // radpower by signed distance from the winner, 0 at the winner itself and at
    // rad or more: a block of neighbours is moved with one load of weights.
    alignas(64) int weights[kWeightSpan];
};

void InitNetwork(Network& n)
{
    for (int i = 0; i < kNeurons; ++i) {
        n.blue[i] = n.green[i] = n.red[i] = (i << (kColourShift + 8)) / kNeurons;
        n.freq[i] = kFractionOne / kNeurons;
        n.bias[i] = 0;
    }
}

// The competition: the nearest neuron gains frequency; the one nearest after
// its bias wins. Ties go to the lower index.
int ContestScalar(Network& n, int b, int g, int r)
{
    int bestD = INT_MAX, bestBiasD = INT_MAX, bestPos = 0, bestBiasPos = 0;
    for (int i = 0; i < kNeurons; ++i) {
        const int d = std::abs(n.blue[i] - b) + std::abs(n.green[i] - g) + std::abs(n.red[i] - r);
        if (d < bestD) {
            bestD = d;
            bestPos = i;
        }
        const int biased = d - (n.bias[i] >> (kFractionShift - kColourShift));
        if (biased < bestBiasD) {
            bestBiasD = biased;
            bestBiasPos = i;
        }
        const int betaFreq = n.freq[i] >> kBetaShift;
        n.freq[i] -= betaFreq;
        n.bias[i] += betaFreq << kGammaShift;
    }
    n.freq[bestPos] += kBeta;
    n.bias[bestPos] -= kBetaGamma;
    return bestBiasPos;
}

#if defined(OVX_NEURAL_AVX2)
// The same competition eight neurons at a time. Each lane keeps the first of its
// own minima (a strict comparison); the lanes' results are then merged taking the
// smallest value and, among equal values, the lowest index, which is the first
// minimum of the whole network.
__attribute__((target("avx2"))) int ContestAvx2(Network& n, int b, int g, int r)
{
    const __m256i vb = _mm256_set1_epi32(b), vg = _mm256_set1_epi32(g), vr = _mm256_set1_epi32(r);
    const __m256i eight = _mm256_set1_epi32(8);
    __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i bestD = _mm256_set1_epi32(INT_MAX), bestBiasD = bestD;
    __m256i bestPos = _mm256_setzero_si256(), bestBiasPos = bestPos;
    for (int i = 0; i < kNeurons; i += 8) {
        const __m256i d = _mm256_add_epi32(
            _mm256_add_epi32(
                _mm256_abs_epi32(_mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(n.blue + i)), vb)),
                _mm256_abs_epi32(_mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(n.green + i)), vg))),
            _mm256_abs_epi32(_mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(n.red + i)), vr)));
        const __m256i closer = _mm256_cmpgt_epi32(bestD, d);
        bestD = _mm256_min_epi32(bestD, d);
        bestPos = _mm256_blendv_epi8(bestPos, index, closer);

        __m256i* biasAt = reinterpret_cast<__m256i*>(n.bias + i);
        __m256i* freqAt = reinterpret_cast<__m256i*>(n.freq + i);
        const __m256i bias = _mm256_load_si256(biasAt);
        const __m256i biased = _mm256_sub_epi32(d, _mm256_srai_epi32(bias, kFractionShift - kColourShift));
        const __m256i better = _mm256_cmpgt_epi32(bestBiasD, biased);
        bestBiasD = _mm256_min_epi32(bestBiasD, biased);
        bestBiasPos = _mm256_blendv_epi8(bestBiasPos, index, better);

        const __m256i freq = _mm256_load_si256(freqAt);
        const __m256i betaFreq = _mm256_srai_epi32(freq, kBetaShift);
        _mm256_store_si256(freqAt, _mm256_sub_epi32(freq, betaFreq));
        _mm256_store_si256(biasAt, _mm256_add_epi32(bias, _mm256_slli_epi32(betaFreq, kGammaShift)));
        index = _mm256_add_epi32(index, eight);
    }
    alignas(32) int d[8], pos[8], bd[8], bpos[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(d), bestD);
    _mm256_store_si256(reinterpret_cast<__m256i*>(pos), bestPos);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bd), bestBiasD);
    _mm256_store_si256(reinterpret_cast<__m256i*>(bpos), bestBiasPos);
    _mm256_zeroupper();
    int nearest = 0, winner = 0;
    for (int k = 1; k < 8; ++k) {
        if (d[k] < d[nearest] || (d[k] == d[nearest] && pos[k] < pos[nearest]))
            nearest = k;
        if (bd[k] < bd[winner] || (bd[k] == bd[winner] && bpos[k] < bpos[winner]))
            winner = k;
    }
    n.freq[pos[nearest]] += kBeta;
    n.bias[pos[nearest]] -= kBetaGamma;
    return bpos[winner];
}
#endif

// Moves one neuron towards (b, g, r) by a / divisor (integer division, rounding
// towards zero as the algorithm does).
inline void MoveNeuron(Network& n, int i, int a, int divisor, int b, int g, int r)
{
    n.blue[i] -= (a * (n.blue[i] - b)) / divisor;
    n.green[i] -= (a * (n.green[i] - g)) / divisor;
    n.red[i] -= (a * (n.red[i] - r)) / divisor;
}

// The neighbours within rad of the winner move by the precomputed powers,
// nearest first, above and below.
void MoveNeighbours(Network& n, int rad, int i, int b, int g, int r)
{
    const int lo = std::max(i - rad, -1), hi = std::min(i + rad, kNeurons);
    int up = i + 1, down = i - 1, m = 0;
    while (up < hi || down > lo) {
        const int a = n.radpower[++m];
        if (up < hi)
            MoveNeuron(n, up++, a, kAlphaRadBias, b, g, r);
        if (down > lo)
            MoveNeuron(n, down--, a, kAlphaRadBias, b, g, r);
    }
}

#if defined(OVX_NEURAL_AVX2)
// One component of eight neurons moved towards target by weights a / 2^18.
__attribute__((target("avx2"))) inline void MoveBlockAvx2(int* component, __m256i a, __m256i target)
{
    static_assert(kAlphaRadBias == 1 << 18);
    __m256i* at = reinterpret_cast<__m256i*>(component);
    const __m256i x = _mm256_loadu_si256(at);
    const __m256i t = _mm256_mullo_epi32(a, _mm256_sub_epi32(x, target));
    const __m256i low = _mm256_set1_epi32(kAlphaRadBias - 1);
    const __m256i q = _mm256_srai_epi32(_mm256_add_epi32(t, _mm256_and_si256(_mm256_srai_epi32(t, 31), low)), 18);
    _mm256_storeu_si256(at, _mm256_sub_epi32(x, q));
}

// MoveNeighbours eight neurons at a time: each neuron of the window moves once,
// by the same products and the same division rounding towards zero (a shift of
// the product biased by divisor - 1 when it is negative); a neuron outside the
// window has weight 0 and stays where it is.
__attribute__((target("avx2"))) void MoveNeighboursAvx2(Network& n, int rad, int i, int b, int g, int r)
{
    const int first = std::max(i - rad + 1, 0), end = std::min(i + rad, kNeurons);
    const __m256i vb = _mm256_set1_epi32(b), vg = _mm256_set1_epi32(g), vr = _mm256_set1_epi32(r);
    for (int k = first; k < end; k += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(n.weights + kWeightCentre + k - i));
        MoveBlockAvx2(n.blue + k, a, vb);
        MoveBlockAvx2(n.green + k, a, vg);
        MoveBlockAvx2(n.red + k, a, vr);
    }
    _mm256_zeroupper();
}

// The competition sixteen neurons at a time, merged as the eight-wide one: the
// smallest value of the lanes' minima and, among equal values, the lowest index.
__attribute__((target("avx512f"))) int ContestAvx512(Network& n, int b, int g, int r)
{
    const __m512i vb = _mm512_set1_epi32(b), vg = _mm512_set1_epi32(g), vr = _mm512_set1_epi32(r);
    const __m512i sixteen = _mm512_set1_epi32(16);
    __m512i index = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i bestD = _mm512_set1_epi32(INT_MAX), bestBiasD = bestD;
    __m512i bestPos = _mm512_setzero_si512(), bestBiasPos = bestPos;
    for (int i = 0; i < kNeurons; i += 16) {
        const __m512i d = _mm512_add_epi32(
            _mm512_add_epi32(_mm512_abs_epi32(_mm512_sub_epi32(_mm512_load_si512(n.blue + i), vb)),
                             _mm512_abs_epi32(_mm512_sub_epi32(_mm512_load_si512(n.green + i), vg))),
            _mm512_abs_epi32(_mm512_sub_epi32(_mm512_load_si512(n.red + i), vr)));
        const __mmask16 closer = _mm512_cmpgt_epi32_mask(bestD, d);
        bestD = _mm512_min_epi32(bestD, d);
        bestPos = _mm512_mask_mov_epi32(bestPos, closer, index);

        const __m512i bias = _mm512_load_si512(n.bias + i);
        const __m512i biased = _mm512_sub_epi32(d, _mm512_srai_epi32(bias, kFractionShift - kColourShift));
        const __mmask16 better = _mm512_cmpgt_epi32_mask(bestBiasD, biased);
        bestBiasD = _mm512_min_epi32(bestBiasD, biased);
        bestBiasPos = _mm512_mask_mov_epi32(bestBiasPos, better, index);

        const __m512i freq = _mm512_load_si512(n.freq + i);
        const __m512i betaFreq = _mm512_srai_epi32(freq, kBetaShift);
        _mm512_store_si512(n.freq + i, _mm512_sub_epi32(freq, betaFreq));
        _mm512_store_si512(n.bias + i, _mm512_add_epi32(bias, _mm512_slli_epi32(betaFreq, kGammaShift)));
        index = _mm512_add_epi32(index, sixteen);
    }
    const int nearestD = _mm512_reduce_min_epi32(bestD);
    const int nearest = _mm512_mask_reduce_min_epi32(_mm512_cmpeq_epi32_mask(bestD, _mm512_set1_epi32(nearestD)), bestPos);
    const int winnerD = _mm512_reduce_min_epi32(bestBiasD);
    const int winner =
        _mm512_mask_reduce_min_epi32(_mm512_cmpeq_epi32_mask(bestBiasD, _mm512_set1_epi32(winnerD)), bestBiasPos);
    n.freq[nearest] += kBeta;
    n.bias[nearest] -= kBetaGamma;
    return winner;
}

__attribute__((target("avx512f"))) inline void MoveBlockAvx512(int* component, __m512i a, __m512i target)
{
    const __m512i x = _mm512_loadu_si512(component);
    const __m512i t = _mm512_mullo_epi32(a, _mm512_sub_epi32(x, target));
    const __m512i low = _mm512_set1_epi32(kAlphaRadBias - 1);
    const __m512i q = _mm512_srai_epi32(_mm512_add_epi32(t, _mm512_and_si512(_mm512_srai_epi32(t, 31), low)), 18);
    _mm512_storeu_si512(component, _mm512_sub_epi32(x, q));
}

// MoveNeighboursAvx2 sixteen neurons at a time.
__attribute__((target("avx512f"))) void MoveNeighboursAvx512(Network& n, int rad, int i, int b, int g, int r)
{
    const int first = std::max(i - rad + 1, 0), end = std::min(i + rad, kNeurons);
    const __m512i vb = _mm512_set1_epi32(b), vg = _mm512_set1_epi32(g), vr = _mm512_set1_epi32(r);
    for (int k = first; k < end; k += 16) {
        const __m512i a = _mm512_loadu_si512(n.weights + kWeightCentre + k - i);
        MoveBlockAvx512(n.blue + k, a, vb);
        MoveBlockAvx512(n.green + k, a, vg);
        MoveBlockAvx512(n.red + k, a, vr);
    }
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
bool HasAvx512() { return __builtin_cpu_supports("avx512f"); }
#else
// Without the vector unit no vector build is used; its steps are the scalar ones.
bool HasAvx2() { return false; }
bool HasAvx512() { return false; }
int ContestAvx2(Network& n, int b, int g, int r) { return ContestScalar(n, b, g, r); }
void MoveNeighboursAvx2(Network& n, int rad, int i, int b, int g, int r) { MoveNeighbours(n, rad, i, b, g, r); }
int ContestAvx512(Network& n, int b, int g, int r) { return ContestScalar(n, b, g, r); }
void MoveNeighboursAvx512(Network& n, int rad, int i, int b, int g, int r) { MoveNeighbours(n, rad, i, b, g, r); }
#endif

void FillRadPower(Network& n, int rad, int alpha)
{
    for (int i = 0; i < rad; ++i)
        n.radpower[i] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
    std::fill(std::begin(n.weights), std::end(n.weights), 0);
    for (int d = 1; d < rad; ++d)
        n.weights[kWeightCentre + d] = n.weights[kWeightCentre - d] = n.radpower[d];
}

// The learning: every pixel once, in steps of a prime number of pixels that does
// not divide the picture, with the rate and the neighbourhood shrinking in
// kCycles steps.
template <typename Source>
void Learn(Network& n, const Source& source, NeuralQuantBuild build)
{
    const long width = long(source.width);
    const long pixels = width * long(source.height);
    const int samples = int(pixels);
    const int delta = std::max(samples / kCycles, 1);
    int alpha = kInitialAlpha;
    int radius = kInitialRad << kRadiusShift;
    int rad = radius >> kRadiusShift;
    if (rad <= 1)
        rad = 0;
    FillRadPower(n, rad, alpha);
    // (The picture's length in bytes is three times its pixels: a prime other
    // than 3 divides both or neither.)
    long step = kPrimes[3];
    for (int k = 0; k < 3; ++k) {
        if (pixels % kPrimes[k] != 0) {
            step = kPrimes[k];
            break;
        }
    }
    long pos = 0;
    for (int i = 0; i < samples;) {
        int b = 0, g = 0, r = 0;
        source.Colour(pos % width, pos / width, b, g, r);
        b <<= kColourShift;
        g <<= kColourShift;
        r <<= kColourShift;
        const int winner = build == NeuralQuantBuild::Avx512 ? ContestAvx512(n, b, g, r)
                           : build == NeuralQuantBuild::Avx2 ? ContestAvx2(n, b, g, r)
                                                               : ContestScalar(n, b, g, r);
        MoveNeuron(n, winner, alpha, kInitialAlpha, b, g, r);
        if (rad) {
            if (build == NeuralQuantBuild::Avx512)
                MoveNeighboursAvx512(n, rad, winner, b, g, r);
            else if (build == NeuralQuantBuild::Avx2)
                MoveNeighboursAvx2(n, rad, winner, b, g, r);
            else
                MoveNeighbours(n, rad, winner, b, g, r);
        }
        pos += step;
        while (pos >= pixels)
            pos -= pixels;
        if (++i % delta == 0) {
            alpha -= alpha / kAlphaDecrease;
            radius -= radius / kRadiusDecrease;
            rad = radius >> kRadiusShift;
            if (rad <= 1)
                rad = 0;
            FillRadPower(n, rad, alpha);
        }
    }
}

// The palette after learning, with each entry's own number, sorted on green for
// the search, and the start of each green value in the sorted list.
struct Lookup {
    int entry[kNeurons][4];   // blue, green, red, palette index
    int start[256];
};

void Unbias(const Network& n, Lookup& l)
{
    auto unbias = [](int v) { return std::min((v + (1 << (kColourShift - 1))) >> kColourShift, 255); };
    for (int i = 0; i < kNeurons; ++i) {
        l.entry[i][0] = unbias(n.blue[i]);
        l.entry[i][1] = unbias(n.green[i]);
        l.entry[i][2] = unbias(n.red[i]);
        l.entry[i][3] = i;
    }
}

// A selection sort on green (its swaps decide the order of equal greens, which
// the search's ties depend on), then the index of each green value.
void BuildIndex(Lookup& l)
{
    int previous = 0, startPos = 0;
    for (int i = 0; i < kNeurons; ++i) {
        int smallPos = i, smallVal = l.entry[i][1];
        for (int j = i + 1; j < kNeurons; ++j) {
            if (l.entry[j][1] < smallVal) {
                smallPos = j;
                smallVal = l.entry[j][1];
            }
        }
        if (smallPos != i)
            std::swap(l.entry[i], l.entry[smallPos]);
        if (smallVal != previous) {
            l.start[previous] = (startPos + i) >> 1;
            for (int j = previous + 1; j < smallVal; ++j)
                l.start[j] = i;
            previous = smallVal;
            startPos = i;
        }
    }
    l.start[previous] = (startPos + kNeurons - 1) >> 1;
    for (int j = previous + 1; j < 256; ++j)
        l.start[j] = kNeurons - 1;
}

// The nearest entry (sum of the three differences), searched outwards from the
// green index in both directions at once; the first found of equal distances.
int Search(const Lookup& l, int b, int g, int r)
{
    int bestD = 1000, best = -1;
    // An entry whose green difference is below the best distance so far: taken
    // when its whole distance is below it too.
    const auto consider = [&](const int* p, int greenDifference) {
        int d = std::abs(greenDifference) + std::abs(p[0] - b);
        if (d < bestD) {
            d += std::abs(p[2] - r);
            if (d < bestD) {
                bestD = d;
                best = p[3];
            }
        }
    };
    int i = l.start[g], j = i - 1;
    while (i < kNeurons || j >= 0) {
        if (i < kNeurons) {
            const int* p = l.entry[i];
            const int d = p[1] - g;
            if (d >= bestD) {
                i = kNeurons;
            } else {
                ++i;
                consider(p, d);
            }
        }
        if (j >= 0) {
            const int* p = l.entry[j];
            const int d = g - p[1];
            if (d >= bestD) {
                j = -1;
            } else {
                --j;
                consider(p, d);
            }
        }
    }
    return best;
}

template <typename Source>
void MapRows(const Lookup& l, const Source& source, FIBITMAP* dst, unsigned first, unsigned last)
{
    for (unsigned y = first; y < last; ++y) {
        BYTE* out = FreeImage_GetScanLine(dst, int(y));
        // Neighbouring pixels are often the same colour: the search is a pure
        // function of the colour, so the last answer is reused.
        int lastB = -1, lastG = -1, lastR = -1;
        BYTE lastIndex = 0;
        source.ForRow(y, [&](unsigned x, int b, int g, int r) {
            if (b != lastB || g != lastG || r != lastR) {
                lastIndex = BYTE(Search(l, b, g, r));
                lastB = b;
                lastG = g;
                lastR = r;
            }
            out[x] = lastIndex;
        });
    }
}

// A 24-bit bitmap: rows bottom-up, blue, green, red.
struct DibSource {
    unsigned width, height;
    const BYTE* bits;
    long pitch;
    explicit DibSource(FIBITMAP* dib)
        : width(FreeImage_GetWidth(dib)), height(FreeImage_GetHeight(dib)), bits(FreeImage_GetBits(dib)),
          pitch(long(FreeImage_GetPitch(dib)))
    {
    }
    void Colour(long x, long row, int& b, int& g, int& r) const
    {
        const BYTE* p = bits + row * pitch + 3 * x;
        b = p[FI_RGBA_BLUE], g = p[FI_RGBA_GREEN], r = p[FI_RGBA_RED];
    }
    template <typename Fn>
    void ForRow(unsigned row, Fn&& fn) const
    {
        const BYTE* p = bits + long(row) * pitch;
        for (unsigned x = 0; x < width; ++x, p += 3)
            fn(x, p[FI_RGBA_BLUE], p[FI_RGBA_GREEN], p[FI_RGBA_RED]);
    }
};

// A 32-bit image seen as the 24-bit bitmap a copy of it would be: its bottom
// row is the bitmap's row 0; the alpha byte is left out.
struct ImageSource {
    unsigned width, height;
    const uchar* bits;
    qsizetype stride;
    explicit ImageSource(const QImage& i)
        : width(unsigned(i.width())), height(unsigned(i.height())), bits(i.constBits()), stride(i.bytesPerLine())
    {
    }
    const QRgb* Row(long row) const
    {
        return reinterpret_cast<const QRgb*>(bits + qsizetype(height - 1 - unsigned(row)) * stride);
    }
    void Colour(long x, long row, int& b, int& g, int& r) const
    {
        const QRgb p = Row(row)[x];
        b = qBlue(p), g = qGreen(p), r = qRed(p);
    }
    template <typename Fn>
    void ForRow(unsigned row, Fn&& fn) const
    {
        const QRgb* p = Row(row);
        for (unsigned x = 0; x < width; ++x)
            fn(x, qBlue(p[x]), qGreen(p[x]), qRed(p[x]));
    }
};

}  // namespace

NeuralQuantBuild NeuralQuantBuildUsed(NeuralQuantBuild wanted)
{
    if (wanted == NeuralQuantBuild::Avx512 && HasAvx512())
        return NeuralQuantBuild::Avx512;
    if (wanted != NeuralQuantBuild::Scalar && HasAvx2())
        return NeuralQuantBuild::Avx2;
    return NeuralQuantBuild::Scalar;
}

namespace {

template <typename Source>
FIBITMAP* Quantize(const Source& source, const NeuralQuantOptions& options)
{
    const unsigned width = source.width, height = source.height;
    if (width == 0 || height == 0)
        return nullptr;

    auto network = std::make_unique<Network>();
    InitNetwork(*network);
    Learn(*network, source, NeuralQuantBuildUsed(options.build));
    auto lookup = std::make_unique<Lookup>();
    Unbias(*network, *lookup);

    FIBITMAP* result = FreeImage_Allocate(int(width), int(height), 8);
    if (!result)
        return nullptr;
    RGBQUAD* palette = FreeImage_GetPalette(result);
    for (int i = 0; i < kNeurons; ++i) {
        palette[i].rgbBlue = BYTE(lookup->entry[i][0]);
        palette[i].rgbGreen = BYTE(lookup->entry[i][1]);
        palette[i].rgbRed = BYTE(lookup->entry[i][2]);
    }
    BuildIndex(*lookup);

    // Rows in bands, one thread each; a small picture stays on this thread.
    constexpr unsigned kRowsPerThread = 64;
    unsigned threads = options.threads > 0 ? unsigned(options.threads) : std::max(1u, std::thread::hardware_concurrency());
    threads = std::max(1u, std::min(threads, height / kRowsPerThread));
    if (threads == 1) {
        MapRows(*lookup, source, result, 0, height);
    } else {
        std::vector<std::thread> workers;
        workers.reserve(threads - 1);
        const unsigned band = (height + threads - 1) / threads;
        for (unsigned t = 1; t < threads; ++t) {
            const unsigned first = std::min(height, t * band), last = std::min(height, first + band);
            try {
                workers.emplace_back([&, first, last] { MapRows(*lookup, source, result, first, last); });
            } catch (const std::system_error&) {
                MapRows(*lookup, source, result, first, last);   // no thread to be had: here, then
            }
        }
        MapRows(*lookup, source, result, 0, std::min(height, band));
        for (std::thread& w : workers)
            w.join();
    }
    return result;
}

}  // namespace

FIBITMAP* QuantizeNeuralNet(FIBITMAP* rgb24, const NeuralQuantOptions& options)
{
    if (!rgb24 || !FreeImage_HasPixels(rgb24) || FreeImage_GetImageType(rgb24) != FIT_BITMAP ||
        FreeImage_GetBPP(rgb24) != 24)
        return nullptr;
    FIBITMAP* result = Quantize(DibSource(rgb24), options);
    if (result)
        FreeImage_CloneMetadata(result, rgb24);
    return result;
}

FIBITMAP* QuantizeNeuralNet(const QImage& image, const NeuralQuantOptions& options)
{
    if (image.isNull() || image.depth() != 32)
        return nullptr;
    return Quantize(ImageSource(image), options);
}
