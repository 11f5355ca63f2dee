// The entry point every fuzz target defines: libFuzzer calls it with each
// input, the replay program with each saved corpus file.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
