#include "driver/sql/execute/streamed_scan.hpp"

#include "driver/sql/execute/evaluate_expr.hpp"

namespace kelvara::driver::sql {
namespace {

class StreamedScan final : public RowSource {
public:
    StreamedScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                 std::optional<CompiledFilter> filter, std::vector<BoundExprPtr> residual)
        : reader_(std::move(reader)), columns_(std::move(columns)), filter_(std::move(filter)),
          residual_(std::move(residual)) {
        row_.resize(reader_->columns().size());
        decodedFor_.assign(row_.size(), 0);
    }

    void open(const EvalContext& outer) override {
        outer_ = &outer;
        reader_->rewind();
        ++serial_; // nothing decoded belongs to a row any more
    }

    bool next() override {
        // A condition that can never hold needs no pass over the table.
        if (filter_ && filter_->neverMatches())
            return false;
        while (reader_->next()) {
            ++serial_;
            if (filter_) {
                for (std::size_t column : filter_->columns())
                    decode(column);
                if (!filter_->matches(row_))
                    continue;
            }
            if (residualHolds())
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
    bool residualHolds() const {
        if (residual_.empty())
            return true;
        const EvalContext context = outer_->inner(row());
        for (const BoundExprPtr& term : residual_) {
            if (!holds(*term, context))
                return false;
        }
        return true;
    }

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
    std::vector<BoundExprPtr> residual_;
    const EvalContext* outer_ = nullptr;
    // Indexed by table column, storage reused row after row.
    mutable Row row_;
    // The row each column of row_ was last decoded for, as serial_ counts.
    mutable std::vector<std::uint64_t> decodedFor_;
    std::uint64_t serial_ = 1;
};

} // namespace

std::unique_ptr<RowSource> makeStreamedScan(std::unique_ptr<TableReader> reader,
                                            std::vector<std::size_t> columns,
                                            std::optional<CompiledFilter> filter,
                                            std::vector<BoundExprPtr> residual) {
    return std::make_unique<StreamedScan>(std::move(reader), std::move(columns), std::move(filter),
                                          std::move(residual));
}

} // namespace kelvara::driver::sql
