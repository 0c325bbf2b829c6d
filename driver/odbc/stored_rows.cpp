#include "driver/odbc/stored_rows.hpp"

#include "driver/core/error.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/sql/execute/row_record.hpp"
#include "driver/sql/execute/spill_file.hpp"

#include <algorithm>

namespace kelvara::driver::odbc {
namespace {

// Rows read back from the file at a time, and the memory they may take.
constexpr std::size_t kPageRows = 64;
std::size_t pageBudget(std::size_t budget) {
    return std::max<std::size_t>(budget / 8, 1);
}

} // namespace

StoredRows::StoredRows(ResultSet& source, std::uint64_t alreadyRead, std::uint64_t limit,
                       std::size_t memoryBudget)
    : source_(source), first_(alreadyRead + 1), read_(alreadyRead), limit_(limit),
      budget_(memoryBudget), held_(memoryBudget) {}

StoredRows::~StoredRows() = default;

bool StoredRows::readOne() {
    if (exhausted_ || (limit_ != 0 && read_ >= limit_) || !source_.next()) {
        exhausted_ = true;
        return false;
    }
    const std::size_t width = source_.columns().size();
    std::string record;
    for (std::size_t i = 0; i < width; ++i)
        sql::packValue(source_.value(i), record);
    keep(std::move(record));
    ++read_;
    return true;
}

// Memory while it lasts; once a row has gone to the file, every later one
// follows it there, so that the rows in memory stay one unbroken run.
void StoredRows::keep(std::string record) {
    record.shrink_to_fit();
    if (!spill_ && (held_.resize(held_.held() + footprint(record)) || rows_.empty())) {
        rows_.push_back(std::move(record));
        return;
    }
    if (!spill_) {
        spill_ = std::make_unique<sql::SpillFile>();
        spillFirst_ = read_ + 1;
    }
    offsets_.push_back(spill_->size());
    spill_->writeRecord(record);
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
    if (number != currentNumber_) {
        const std::string& record = !spill_ || number < spillFirst_
                                        ? rows_[static_cast<std::size_t>(number - first_)]
                                        : spilledRecord(number);
        current_.resize(source_.columns().size());
        sql::unpackRow(record.data(), record.size(), current_);
        currentNumber_ = number;
    }
    return current_[column];
}

// Reads a page of records from `number` on back from the file, unless the
// last page read holds it: a cursor mostly moves through neighbouring rows.
const std::string& StoredRows::spilledRecord(std::uint64_t number) const {
    if (number >= pageFirst_ && number < pageFirst_ + page_.size())
        return page_[static_cast<std::size_t>(number - pageFirst_)];
    const std::uint64_t end = spill_->flush();
    const std::size_t index = static_cast<std::size_t>(number - spillFirst_);
    sql::SpillReader reader(*spill_, offsets_[index], end);
    page_.clear();
    pageFirst_ = number;
    std::size_t size = 0;
    std::string_view record;
    while (page_.size() < kPageRows && size < pageBudget(budget_) && reader.nextRecord(record)) {
        page_.emplace_back(record);
        size += footprint(page_.back());
    }
    if (page_.empty())
        throw DriverError(sqlstate::kGeneralError,
                          "A row kept in the temporary file could not be read back");
    return page_.front();
}

void StoredRows::forgetBefore(std::uint64_t number) {
    while (first_ < number && !rows_.empty()) {
        held_.resize(held_.held() - std::min(held_.held(), footprint(rows_.front())));
        rows_.pop_front();
        ++first_;
    }
    // A forward-only cursor that has left every row in the file behind
    // starts afresh in memory.
    if (spill_ && number > read_) {
        spill_.reset();
        offsets_.clear();
        page_.clear();
    }
    if (currentNumber_ < number)
        currentNumber_ = 0;
    if (rows_.empty()) {
        held_.release();
        first_ = spill_ ? spillFirst_ : read_ + 1;
    }
}

} // namespace kelvara::driver::odbc
