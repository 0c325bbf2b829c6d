#include "driver/sql/execute/streamed_scan.hpp"

namespace kelvara::driver::sql {
namespace {

class StreamedScan final : public RowSource {
public:
    StreamedScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                 std::optional<CompiledFilter> filter)
        : reader_(std::move(reader)), columns_(std::move(columns)), filter_(std::move(filter)) {
        row_.resize(reader_->columns().size());
        decodedFor_.assign(row_.size(), 0);
    }

    void open(const EvalContext&) override {
        reader_->rewind();
        ++serial_; // nothing decoded belongs to a row any more
    }

    bool next() override {
        // A condition that can never hold needs no pass over the table.
        if (filter_ && filter_->neverMatches())
            return false;
        while (reader_->next()) {
            ++serial_;
            if (!filter_)
                return true;
            for (std::size_t column : filter_->columns())
                decode(column);
            if (filter_->matches(row_))
                return true;
        }
        return false;
    }

    const Value& value(std::size_t slot) const override {
        decode(slot);
        return row_[slot];
    }

    const Row& row() const override {
        for (std::size_t column : columns_)
            decode(column);
        return row_;
    }

private:
    // Decodes a column of the current row from the bytes the reader keeps
    // until it moves on, once per row.
    void decode(std::size_t column) const {
        if (decodedFor_[column] == serial_)
            return;
        reader_->read(column, row_[column]);
        decodedFor_[column] = serial_;
    }

    std::unique_ptr<TableReader> reader_;
    std::vector<std::size_t> columns_;
    std::optional<CompiledFilter> filter_;
    // Indexed by table column, storage reused row after row.
    mutable Row row_;
    // The row each column of row_ was last decoded for, as serial_ counts.
    mutable std::vector<std::uint64_t> decodedFor_;
    std::uint64_t serial_ = 1;
};

} // namespace

std::unique_ptr<RowSource> makeStreamedScan(std::unique_ptr<TableReader> reader,
                                            std::vector<std::size_t> columns,
                                            std::optional<CompiledFilter> filter) {
    return std::make_unique<StreamedScan>(std::move(reader), std::move(columns), std::move(filter));
}

} // namespace kelvara::driver::sql
