/*
 * Decodes fields of the current row for read() and writeText(), which are valid only while next()
 * has left the reader on a row. field() locates a column's bytes, and the column's storage picks
 * the decoder: plain values by kind, calculated values after their result header, value lists
 * through a key lookup, and raw bytes as they are. Memo and OLE values come from readLongValue(),
 * which takes the bytes inline, from one row, or from a chain of rows. Those rows are fetched by
 * findRow() into longValuePage_ and gathered in longValue_, which is reused across calls. Damage
 * throws through damaged() or damagedValue().
 */
#include "driver/core/table_reader_impl.hpp"

#include "driver/core/bytes.hpp"
#include "driver/core/file_error.hpp"
#include "driver/core/sqlstate.hpp"

#include <algorithm>
#include <cstring>

// A table reader's values: each field of the current row decoded by its
// column's kind, long values put together from their pages.
namespace kelvara::driver::detail {
namespace {

// The top two bits of a long value's first 32-bit word give its form and the rest its length.
// Inline bytes follow the 12-byte header; a one-row value sits in the row named by the pointer at
// offset 4; with neither bit set, the value is a chain of rows.
constexpr std::uint32_t kLongValueInline = 0x80000000U;
constexpr std::uint32_t kLongValueOneRow = 0x40000000U;
constexpr std::uint32_t kLongValueKindMask = 0xC0000000U;
constexpr std::size_t kLongValueHeader = 12;

// An extended date is stored as ASCII digits: 19 of days since 0001-01-01,
// a colon, 12 of seconds into the day, 7 of 100 ns ticks, then ":7" and a NUL.
constexpr std::size_t kExtendedDateSize = 42;
// Parsed in this order, with the colon skipped after the days. 19 + 1 + 12 + 7 = 39 bytes, and
// ":7" and the NUL make the 42 of kExtendedDateSize.
constexpr std::size_t kExtendedDateDigits[] = {19, 12, 7};
constexpr std::int64_t kTicksPerSecond = 10000000;
// 86400 × 10,000,000 = 864,000,000,000 ticks.
constexpr std::int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// 9999-12-31, counted from 0001-01-01.
constexpr std::int64_t kExtendedDateLastDay = 3652058;

// A calculated value starts with 16 bytes Access keeps for itself and the
// 32-bit length of the result that follows.
constexpr std::size_t kCalculatedLength = 16;
// The result starts after the 16 reserved bytes and the 4-byte length.
constexpr std::size_t kCalculatedResult = 20;
// A 96-bit magnitude; with the 4 bytes before it, a decimal result needs at least 16 bytes.
constexpr std::size_t kCalculatedDecimalBytes = 12;

// The fewest bytes decodeFixed() reads for a kind, checked before it reads any. Numeric is a sign
// byte plus a 16-byte magnitude. Kinds without a fixed size give 0, so the check passes and
// decodeFixed() yields Null for them.
std::size_t storedSize(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Byte:
        return 1;
    case ColumnKind::Int16:
        return 2;
    case ColumnKind::Int32:
    case ColumnKind::Float32:
        return 4;
    case ColumnKind::Money:
    case ColumnKind::Float64:
    case ColumnKind::DateTime:
    case ColumnKind::Int64:
        return 8;
    case ColumnKind::Guid:
        return 16;
    case ColumnKind::Numeric:
        return 17;
    case ColumnKind::ExtendedDateTime:
        return kExtendedDateSize;
    default:
        return 0;
    }
}

} // namespace

// onRow_ is cleared at the start of next() and by rewind(), so reading before the first row, after
// the last, or after a rewind throws here.
void TableReaderImpl::read(std::size_t column, Value& out) {
    if (!onRow_ || column >= definition_.layouts.size()) {
        throw DriverError(sqlstate::kInvalidCursorState, "There is no current row to read.");
    }
    const ColumnLayout& layout = definition_.layouts[column];
    if (layout.kind == ColumnKind::Bool && layout.storage == Storage::Plain) {
        // A Yes/No value is its null bit; it is never NULL.
        out.type = Value::Type::Bool;
        // nullBit() is false for a column number at or past the row's column count, so a row
        // written with fewer columns reads such a column as false.
        out.boolean = nullBit(layout.number);
        return;
    }
    const Field stored = field(layout);
    // Absent means the null bit is clear or, for a variable column, the row lists fewer variable
    // fields than its index. A Bool kept in any other storage then reads as false, not Null.
    if (!stored.present) {
        out.type = layout.kind == ColumnKind::Bool ? Value::Type::Bool : Value::Type::Null;
        out.boolean = false;
        return;
    }
    switch (layout.storage) {
    case Storage::Plain:
        decodePlain(layout, stored, out);
        return;
    case Storage::Calculated:
        decodeCalculated(layout, stored, out);
        return;
    case Storage::ValueList:
        decodeValueList(layout, stored, out);
        return;
    case Storage::ComplexKey:
        decodeFixed(layout, stored, out);
        return;
    case Storage::Raw:
        out.type = Value::Type::Binary;
        out.bytes.assign(stored.data, stored.data + stored.size);
        return;
    // Version history is not decoded; it reads as Null.
    case Storage::VersionHistory:
        break;
    }
    out.type = Value::Type::Null;
}

// A fast path: nullopt for anything but a present plain Text field in a Jet 4 or ACE file, so the
// caller can fall back to read(). Otherwise it gives what writeJetTextWithin() returns for the
// room bytes at out.
std::optional<std::size_t> TableReaderImpl::writeText(std::size_t column, TextForm form,
                                                      char* out, std::size_t room) {
    if (!onRow_ || column >= definition_.layouts.size() || file_->isJet3())
        return std::nullopt;
    const ColumnLayout& layout = definition_.layouts[column];
    if (layout.kind != ColumnKind::Text || layout.storage != Storage::Plain)
        return std::nullopt;
    const Field stored = field(layout);
    if (!stored.present)
        return std::nullopt;
    return writeJetTextWithin(stored.data, stored.size, form, out, room);
}

void TableReaderImpl::decodePlain(const ColumnLayout& layout, const Field& stored, Value& out) {
    switch (layout.kind) {
    case ColumnKind::Text:
        out.type = Value::Type::Text;
        out.bytes.clear();
        decodeText(stored.data, stored.size, out.bytes);
        return;
    case ColumnKind::Memo:
        // longValue_ is overwritten by the next long value read, so its bytes are copied into out
        // before returning.
        readLongValue(stored, longValue_);
        out.type = Value::Type::Text;
        out.bytes.clear();
        decodeText(longValue_.data(), longValue_.size(), out.bytes);
        return;
    case ColumnKind::Ole:
        readLongValue(stored, longValue_);
        out.type = Value::Type::Binary;
        out.bytes.assign(longValue_.begin(), longValue_.end());
        return;
    case ColumnKind::Binary:
    case ColumnKind::FixedBinary:
        out.type = Value::Type::Binary;
        out.bytes.assign(stored.data, stored.data + stored.size);
        return;
    default:
        decodeFixed(layout, stored, out);
        return;
    }
}

TableReaderImpl::Field TableReaderImpl::calculatedResult(const Field& stored) const {
    if (stored.size < kCalculatedResult) {
        damaged("a calculated value on page " + std::to_string(pageNumber_) + " is cut short.");
    }
    // The recorded length is clamped to the bytes present. With a 30-byte field and a recorded
    // length of 50, the result is the 10 bytes from offset 20.
    const std::size_t length =
        std::min<std::size_t>(le32(stored.data + kCalculatedLength), stored.size - kCalculatedResult);
    return {stored.data + kCalculatedResult, length, true};
}

void TableReaderImpl::decodeCalculated(const ColumnLayout& layout, const Field& stored,
                                       Value& out) {
    // For a memo, the calculated header lies inside the long value, so the value is put together
    // first and then unwrapped.
    if (layout.kind == ColumnKind::Memo) {
        // A long result is wrapped inside the long value.
        readLongValue(stored, longValue_);
        const Field result = calculatedResult({longValue_.data(), longValue_.size(), true});
        out.type = Value::Type::Text;
        out.bytes.clear();
        decodeText(result.data, result.size, out.bytes);
        return;
    }
    const Field result = calculatedResult(stored);
    // Bool and Text come before the empty-result test: an empty Bool result reads false and an
    // empty Text result reads as an empty string, not Null.
    if (layout.kind == ColumnKind::Bool) {
        out.type = Value::Type::Bool;
        out.boolean = result.size > 0 && result.data[0] != 0;
    } else if (layout.kind == ColumnKind::Text) {
        out.type = Value::Type::Text;
        out.bytes.clear();
        decodeText(result.data, result.size, out.bytes);
    } else if (result.size == 0) {
        // Access writes a NULL result as an empty one.
        out.type = Value::Type::Null;
    } else if (layout.kind == ColumnKind::Numeric) {
        decodeCalculatedDecimal(result, out);
    } else {
        decodeFixed(layout, result, out);
    }
}

void TableReaderImpl::decodeCalculatedDecimal(const Field& result, Value& out) const {
    // A 16-bit length, the scale, the sign, then the 96-bit magnitude as
    // Windows' DECIMAL keeps it: the high 32 bits, then the low 64, each
    // little-endian.
    if (result.size < 4 + kCalculatedDecimalBytes) {
        damaged("a calculated value on page " + std::to_string(pageNumber_) + " is cut short.");
    }
    const unsigned char* magnitude = result.data + 4;
    out.type = Value::Type::Decimal;
    out.decimal = Decimal{};
    // Bytes 0–1 hold the length, which is not read; the size check above stands in for it.
    out.decimal.scale = result.data[2];
    out.decimal.negative = result.data[3] != 0;
    // magnitude[0] is the least significant word, as in the Numeric case of decodeFixed().
    // magnitude[3] stays 0 from Decimal{}.
    out.decimal.magnitude[2] = le32(magnitude);
    out.decimal.magnitude[0] = le32(magnitude + 4);
    out.decimal.magnitude[1] = le32(magnitude + 8);
}

void TableReaderImpl::decodeValueList(const ColumnLayout& layout, const Field& stored,
                                      Value& out) const {
    if (stored.size < 4) {
        damagedValue("is too short.");
    }
    // The key is the field's first four bytes as a signed integer. A missing list or an unknown
    // key reads as Null.
    const auto key = static_cast<std::int32_t>(le32(stored.data));
    const auto found = layout.valueLists ? layout.valueLists->find(key)
                                         : ValueLists::const_iterator{};
    if (!layout.valueLists || found == layout.valueLists->end()) {
        out.type = Value::Type::Null;
        return;
    }
    out.type = Value::Type::Text;
    out.bytes = found->second;
}

void TableReaderImpl::decodeFixed(const ColumnLayout& layout, const Field& stored,
                                  Value& out) const {
    // Each case below reads only within storedSize(kind) bytes, so this one check covers them all.
    if (stored.size < storedSize(layout.kind)) {
        damagedValue("is too short.");
    }
    const unsigned char* p = stored.data;
    switch (layout.kind) {
    case ColumnKind::Byte:
        out.type = Value::Type::Integer;
        out.integer = p[0];
        return;
    case ColumnKind::Int16:
        out.type = Value::Type::Integer;
        out.integer = static_cast<std::int16_t>(le16(p));
        return;
    case ColumnKind::Int32:
        out.type = Value::Type::Integer;
        out.integer = static_cast<std::int32_t>(le32(p));
        return;
    case ColumnKind::Int64:
        out.type = Value::Type::Integer;
        out.integer = static_cast<std::int64_t>(le64(p));
        return;
    case ColumnKind::Money:
        out.type = Value::Type::Money;
        out.integer = static_cast<std::int64_t>(le64(p));
        return;
    case ColumnKind::Float32:
        out.type = Value::Type::Float32;
        out.float32 = leFloat(p);
        return;
    case ColumnKind::Float64:
        out.type = Value::Type::Float64;
        out.float64 = leDouble(p);
        return;
    case ColumnKind::DateTime:
        out.type = Value::Type::DateTime;
        out.float64 = leDouble(p);
        return;
    case ColumnKind::ExtendedDateTime:
        decodeExtendedDate(p, out);
        return;
    case ColumnKind::Guid:
        out.type = Value::Type::Guid;
        std::copy(p, p + 16, out.guid.begin());
        return;
    case ColumnKind::Numeric:
        // A sign byte, then the 96-bit magnitude (in a 128-bit field) as four
        // little-endian 32-bit words, the most significant first.
        out.type = Value::Type::Decimal;
        out.decimal.negative = p[0] != 0;
        // The scale comes from the column, not from the stored bytes.
        out.decimal.scale = layout.scale;
        for (std::size_t word = 0; word < 4; ++word) {
            // The word at p+1 lands in magnitude[3] and the word at p+13 in magnitude[0].
            out.decimal.magnitude[3 - word] = le32(p + 1 + 4 * word);
        }
        return;
    default:
        out.type = Value::Type::Null;
        return;
    }
}

void TableReaderImpl::decodeExtendedDate(const unsigned char* p, Value& out) const {
    std::int64_t parts[3] = {};
    std::size_t pos = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        // Any non-digit among the 38 digit positions throws. The colon and the trailing ":7" and
        // NUL are skipped, not checked.
        for (std::size_t digit = 0; digit < kExtendedDateDigits[part]; ++digit, ++pos) {
            if (p[pos] < '0' || p[pos] > '9') {
                damaged("an extended date on page " + std::to_string(pageNumber_) +
                        " is not a date.");
            }
            parts[part] = parts[part] * 10 + (p[pos] - '0');
        }
        pos += part == 0 ? 1 : 0; // the colon after the days
    }
    // Ticks need no check: seven digits are at most 9,999,999, under one second. Example: days 1,
    // seconds 2 and ticks 3 give 864,000,000,000 + 20,000,000 + 3 = 864,020,000,003 ticks since
    // 0001-01-01.
    if (parts[0] > kExtendedDateLastDay || parts[1] >= 86400) {
        damaged("an extended date on page " + std::to_string(pageNumber_) +
                " lies beyond the year 9999.");
    }
    out.type = Value::Type::ExtendedDateTime;
    out.integer = parts[0] * kTicksPerDay + parts[1] * kTicksPerSecond + parts[2];
}

void TableReaderImpl::decodeText(const unsigned char* data, std::size_t size,
                                 std::string& out) const {
    // Jet 3 text goes through the file's code page, later formats through appendJetText().
    if (file_->isJet3()) {
        file_->codePage.append(data, size, out);
    } else {
        appendJetText(data, size, out);
    }
}

void TableReaderImpl::readLongValue(const Field& stored, std::vector<unsigned char>& out) {
    out.clear();
    // Every form needs the full 12-byte header, inline values included.
    if (stored.size < kLongValueHeader) {
        damaged("a long value on page " + std::to_string(pageNumber_) + " is cut short.");
    }
    const std::uint32_t header = le32(stored.data);
    const std::size_t length = header & ~kLongValueKindMask;
    const std::uint32_t pointer = le32(stored.data + 4);
    const std::uint64_t fileBytes = std::uint64_t{file_->pages->pageCount()} * pageSize_;
    // Bounding the length by the file's size keeps a damaged length from driving the reserve() in
    // the chained case.
    if (length > fileBytes) {
        damaged("a long value on page " + std::to_string(pageNumber_) +
                " is longer than the file.");
    }
    switch (header & kLongValueKindMask) {
    case kLongValueInline:
        if (length > stored.size - kLongValueHeader) {
            damaged("a long value on page " + std::to_string(pageNumber_) + " is cut short.");
        }
        out.assign(stored.data + kLongValueHeader, stored.data + kLongValueHeader + length);
        return;
    case kLongValueOneRow: {
        std::size_t size = 0;
        // findRow() reads into longValuePage_, so data is valid only until the next findRow()
        // call.
        const unsigned char* data = findRow(pointer, RowKind::LongValue, longValuePage_, size);
        // Access stores such a value in a row of exactly its length.
        if (length != size) {
            damaged("page " + std::to_string(pointer >> 8) +
                    " should hold a long value but does not.");
        }
        out.assign(data, data + length);
        return;
    }
    case 0: {
        // Each row of the chain holds a 4-byte pointer to the next row, then value bytes. Reading
        // stops once length bytes are in.
        out.reserve(length);
        std::uint32_t next = pointer;
        for (std::uint32_t hops = 0; out.size() < length; ++hops) {
            // A zero pointer before the value is complete means the chain ends early. More hops
            // than the file has pages can only mean the chain loops.
            if (next == 0 || hops > file_->pages->pageCount()) {
                damaged("a long value that starts on page " + std::to_string(pointer >> 8) +
                        " is cut short.");
            }
            std::size_t size = 0;
            const std::uint32_t page = next >> 8;
            const unsigned char* data = findRow(next, RowKind::LongValue, longValuePage_, size);
            if (size < 4) {
                damaged("a long value row on page " + std::to_string(page) + " is too short.");
            }
            next = le32(data);
            // Example: length 5000, a first row of 4004 bytes gives 4000; a second row of 1004
            // bytes gives the last 1000. That row must have a zero pointer and no bytes left over.
            const std::size_t take = std::min(size - 4, length - out.size());
            // The bytes are copied before the next findRow() overwrites longValuePage_.
            out.insert(out.end(), data + 4, data + 4 + take);
            // The row that completes the value is the last of its chain and
            // is filled exactly; anything else is a row of another value.
            if (out.size() == length && (next != 0 || take != size - 4)) {
                damaged("page " + std::to_string(page) + " should hold a long value but does not.");
            }
        }
        return;
    }
    default:
        // Both kind bits set is not a known form.
        damaged("a long value on page " + std::to_string(pageNumber_) + " has an unknown form.");
    }
}

} // namespace kelvara::driver::detail
