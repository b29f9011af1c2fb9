// Arbitrary bytes through the APRS frame cutter and the decoder: every frame the
// cutter ends, and the input itself as one frame.
#include "live/aprsdecode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AprsFrameCutter cutter;
    for (size_t i = 0; i < size; ++i)
        if (const auto end = cutter.feed(data[i]))
            DecodeAprsFrame(cutter.lastFrame.data(), AprsFrameCutter::kBytes, *end);
    if (size > 0)
        DecodeAprsFrame(data, int(size > 4096 ? 4096 : size), int(size) - 1);
    return 0;
}
