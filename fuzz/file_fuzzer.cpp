// Fuzzes the driver core with database files: the input is the image of a
// file, opened from memory. Seeded with small files Access wrote (see
// scripts/fuzz-common.sh), the mutated inputs are damaged copies of real
// files and reach every structure the reader knows.
#include "image_reading.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvara::fuzz::readImage({data, size}, nullptr);
    return 0;
}
