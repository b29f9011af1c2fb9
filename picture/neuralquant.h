#pragma once

// The neural-net palette reduction of the saved pictures (Kohonen network of 256
// neurons, every pixel presented once in a prime-stepped order, then each pixel
// mapped to its nearest entry). It gives the same palette and the same indices as
// the image library's own neural-net quantiser at its default settings (256
// colours, none reserved, sampling factor 1); what differs is the speed: the
// competition of each sample looks at sixteen (or eight) neurons at once, and the
// mapping of the pixels runs on several threads.

#include <FreeImage.h>

class QImage;

enum class NeuralQuantBuild { Scalar, Avx2, Avx512 };

struct NeuralQuantOptions {
    NeuralQuantBuild build = NeuralQuantBuild::Avx512;   // the widest the processor has, at most this
    int threads = 0;                                    // for the mapping; 0 = the processor's count
};

// The 8-bit palette picture of a 24-bit bitmap, with the source's resolution and
// metadata. Null for anything but a 24-bit bitmap with pixels, or when memory runs out.
FIBITMAP* QuantizeNeuralNet(FIBITMAP* rgb24, const NeuralQuantOptions& options = {});

// The same for a 32-bit image (RGB32 or ARGB32, alpha left out), as if it were
// first copied to a 24-bit bitmap of its size: the result has a new bitmap's
// resolution. Null for a null image or another depth.
FIBITMAP* QuantizeNeuralNet(const QImage& image, const NeuralQuantOptions& options = {});

// The build QuantizeNeuralNet uses for the given choice on this processor.
NeuralQuantBuild NeuralQuantBuildUsed(NeuralQuantBuild wanted);
