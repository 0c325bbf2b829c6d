#include "driver/sql/execute/row_record.hpp"

#include <cstring>

namespace kelvara::driver::sql {
namespace {

// Every value of a fixed size packs into a cell of at most 48 bytes.
static_assert(1 + sizeof(Decimal) <= 48 && 1 + sizeof(Value::guid) <= 48);

template <class T> void putRaw(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T> void getRaw(const char* data, std::size_t& at, T& value) {
    std::memcpy(&value, data + at, sizeof value);
    at += sizeof value;
}

void putValue(const Value& v, std::string& out) {
    out += static_cast<char>(v.type);
    switch (v.type) {
    case Value::Type::Null:
        break;
    case Value::Type::Bool:
        out += static_cast<char>(v.boolean);
        break;
    case Value::Type::Integer:
    case Value::Type::Money:
    case Value::Type::ExtendedDateTime:
        putRaw(out, v.integer);
        break;
    case Value::Type::Float32:
        putRaw(out, v.float32);
        break;
    case Value::Type::Float64:
    case Value::Type::DateTime:
        putRaw(out, v.float64);
        break;
    case Value::Type::Decimal:
        putRaw(out, v.decimal);
        break;
    case Value::Type::Text:
    case Value::Type::Binary:
        putVarint(out, v.bytes.size());
        out += v.bytes;
        break;
    case Value::Type::Guid:
        putRaw(out, v.guid);
        break;
    }
}

// Only the fields of the value's type are written: the others keep what
// they held, as a refilled row's values do.
void unpackValue(const char* data, std::size_t& at, Value& v) {
    v.type = static_cast<Value::Type>(data[at++]);
    switch (v.type) {
    case Value::Type::Null:
        break;
    case Value::Type::Bool:
        v.boolean = data[at++] != 0;
        break;
    case Value::Type::Integer:
    case Value::Type::Money:
    case Value::Type::ExtendedDateTime:
        getRaw(data, at, v.integer);
        break;
    case Value::Type::Float32:
        getRaw(data, at, v.float32);
        break;
    case Value::Type::Float64:
    case Value::Type::DateTime:
        getRaw(data, at, v.float64);
        break;
    case Value::Type::Decimal:
        getRaw(data, at, v.decimal);
        break;
    case Value::Type::Text:
    case Value::Type::Binary: {
        const std::size_t length = getVarint(data, at);
        v.bytes.assign(data + at, length);
        at += length;
        break;
    }
    case Value::Type::Guid:
        getRaw(data, at, v.guid);
        break;
    }
}

} // namespace

void putVarint(std::string& out, std::uint64_t n) {
    char bytes[10];
    out.append(bytes, static_cast<std::size_t>(putVarint(bytes, n) - bytes));
}

char* putVarint(char* out, std::uint64_t n) {
    while (n >= 0x80) {
        *out++ = static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    *out++ = static_cast<char>(n);
    return out;
}

std::size_t varintSize(std::uint64_t n) {
    std::size_t size = 1;
    for (; n >= 0x80; n >>= 7)
        ++size;
    return size;
}

std::uint64_t getVarint(const char* data, std::size_t& at) {
    std::uint64_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(data[at++]);
        n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return n;
    }
}

void packRow(const Row& row, std::size_t width, std::string& out) {
    for (std::size_t i = 0; i < width; ++i)
        putValue(row[i], out);
}

void packValue(const Value& value, std::string& out) {
    putValue(value, out);
}

std::size_t unpackValues(const char* data, Value* values, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i)
        unpackValue(data, at, values[i]);
    return at;
}

std::size_t unpackRow(const char* data, std::size_t size, Row& row) {
    std::size_t at = 0;
    for (Value& v : row) {
        if (at >= size)
            break;
        unpackValue(data, at, v);
    }
    return at;
}

std::size_t footprint(const Value& value) {
    // Strings longer than the small-string buffer live on the heap.
    const std::size_t heap = value.bytes.capacity() > 15 ? value.bytes.capacity() + 16 : 0;
    return sizeof(Value) + heap;
}

std::size_t footprint(const Row& row) {
    std::size_t total = sizeof(Row) + 16;
    for (const Value& value : row)
        total += footprint(value);
    return total;
}

} // namespace kelvara::driver::sql
