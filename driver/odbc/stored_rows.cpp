#include "driver/odbc/stored_rows.hpp"

namespace kelvara::driver::odbc {

StoredRows::StoredRows(ResultSet& source, std::uint64_t alreadyRead, std::uint64_t limit)
    : source_(source), first_(alreadyRead + 1), read_(alreadyRead), limit_(limit) {}

bool StoredRows::readOne() {
    if (exhausted_ || (limit_ != 0 && read_ >= limit_) || !source_.next()) {
        exhausted_ = true;
        return false;
    }
    const std::size_t width = source_.columns().size();
    std::vector<Value> row(width);
    for (std::size_t i = 0; i < width; ++i)
        row[i] = source_.value(i);
    rows_.push_back(std::move(row));
    ++read_;
    return true;
}

bool StoredRows::reach(std::uint64_t number) {
    while (read_ < number)
        if (!readOne())
            return false;
    return number >= first_;
}

std::uint64_t StoredRows::count() {
    while (readOne()) {
    }
    return read_;
}

const Value& StoredRows::value(std::uint64_t number, std::size_t column) const {
    return rows_[static_cast<std::size_t>(number - first_)][column];
}

void StoredRows::forgetBefore(std::uint64_t number) {
    while (first_ < number && !rows_.empty()) {
        rows_.pop_front();
        ++first_;
    }
    if (rows_.empty())
        first_ = read_ + 1;
}

} // namespace kelvara::driver::odbc
