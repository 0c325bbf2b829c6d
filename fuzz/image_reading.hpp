#pragma once

// What the file fuzz target does with one input, shared with the tool that
// trims its seeds (file_seeds.cpp).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelvara::fuzz {

// A multiple of every page size (2 KB for Jet 3, 4 KB for Jet 4 and ACE):
// readImage reads an image cut to a multiple of it.
inline constexpr std::size_t kWholePages = 4096;

// Opens `image` as the image of a database file and reads the first rows of
// every table it lists; damage it meets is an expected outcome, not a fault.
// When `outcome` is given, what the reading met (table and column names,
// every value, every error) is added to it, so that two images can be told
// apart by what reading them gives.
void readImage(std::span<const std::uint8_t> image, std::string* outcome);

} // namespace kelvara::fuzz
