#include "driver/sql/execute/partitions.hpp"

#include "driver/sql/execute/row_key.hpp"

namespace kelvara::driver::sql {
// Each level mixes its own number in, so that keys one level put together
// the next one deals apart.
std::size_t Partitions::partitionOf(const std::string& key) const {
    std::uint64_t h = hashKey(key);
    h ^= (level_ + 1) * 0x9E3779B97F4A7C15ULL;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return static_cast<std::size_t>(h % kCount);
}

void Partitions::addTo(std::size_t partition, const Row& row, std::size_t width) {
    std::unique_ptr<SpillFile>& file = files_[partition];
    if (!file)
        file = std::make_unique<SpillFile>(kBufferBytes);
    file->write(row, width);
}

SpillReader Partitions::reader(std::size_t partition) {
    SpillFile& file = *files_[partition];
    const std::uint64_t end = file.flush();
    return SpillReader(file, 0, end);
}

} // namespace kelvara::driver::sql
