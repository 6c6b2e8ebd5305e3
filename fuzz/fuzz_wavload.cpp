// libFuzzer entry: every input is the bytes of a file handed to the loader.
#include "wavloadcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    hush::fuzz::checkWavLoad(data, size);
    return 0;
}
