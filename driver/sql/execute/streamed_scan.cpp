#include "driver/sql/execute/streamed_scan.hpp"

#include "driver/sql/execute/evaluate_expr.hpp"

namespace kelvara::driver::sql {
namespace {

class StreamedScan final : public RowSource {
public:
    StreamedScan(std::unique_ptr<TableReader> reader, std::vector<std::size_t> columns,
                 std::vector<std::size_t> outputs, std::optional<CompiledFilter> filter,
                 std::vector<BoundExprPtr> residual)
        : reader_(std::move(reader)), columns_(std::move(columns)), outputs_(std::move(outputs)),
          filter_(std::move(filter)), residual_(std::move(residual)) {
        values_.resize(reader_->columns().size());
        decodedFor_.assign(values_.size(), 0);
        row_.resize(outputs_.size());
        whole_ = outputs_.size() == values_.size();
        for (std::size_t slot = 0; whole_ && slot < outputs_.size(); ++slot)
            whole_ = outputs_[slot] == slot;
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
                if (!filter_->matches(values_))
                    continue;
            }
            if (residual_.empty() || residualHolds())
                return true;
        }
        return false;
    }

    const Value& value(std::size_t slot) const override {
        const std::size_t column = outputs_[slot];
        decode(column);
        return values_[column];
    }

    // A value not decoded yet goes from the row's bytes to the caller.
    std::optional<std::size_t> writeText(std::size_t slot, TextForm form, char* out,
                                         std::size_t room) const override {
        const std::size_t column = outputs_[slot];
        if (decodedFor_[column] == serial_)
            return std::nullopt;
        return reader_->writeText(column, form, out, room);
    }

    // Only operators that keep rows (a sort) ask for whole rows. The
    // table's own row when the outputs are its columns in order (SELECT *),
    // a copy otherwise.
    const Row& row() const override {
        if (whole_) {
            for (std::size_t column = 0; column < values_.size(); ++column)
                decode(column);
            return values_;
        }
        for (std::size_t slot = 0; slot < outputs_.size(); ++slot)
            row_[slot] = value(slot);
        return row_;
    }

private:
    // The terms the compiled filter could not take, over the table's row.
    bool residualHolds() const {
        for (std::size_t column : columns_)
            decode(column);
        const EvalContext context = outer_->inner(values_);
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
        reader_->read(column, values_[column]);
        decodedFor_[column] = serial_;
    }

    std::unique_ptr<TableReader> reader_;
    std::vector<std::size_t> columns_; // those the statement reads
    std::vector<std::size_t> outputs_;
    std::optional<CompiledFilter> filter_;
    std::vector<BoundExprPtr> residual_;
    const EvalContext* outer_ = nullptr;
    // Indexed by table column, storage reused row after row.
    mutable Row values_;
    mutable Row row_; // the outputs, for row()
    bool whole_ = false; // the outputs are the table's columns in order
    // The row each column of values_ was last decoded for, as serial_ counts.
    mutable std::vector<std::uint64_t> decodedFor_;
    std::uint64_t serial_ = 1;
};

} // namespace

std::unique_ptr<RowSource> makeStreamedScan(std::unique_ptr<TableReader> reader,
                                            std::vector<std::size_t> columns,
                                            std::vector<std::size_t> outputs,
                                            std::optional<CompiledFilter> filter,
                                            std::vector<BoundExprPtr> residual) {
    return std::make_unique<StreamedScan>(std::move(reader), std::move(columns), std::move(outputs),
                                          std::move(filter), std::move(residual));
}

} // namespace kelvara::driver::sql
