#pragma once

#include "driver/core/text_form.hpp"
#include "driver/core/value.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver {

struct ColumnInfo {
    std::string name; // UTF-8
    ColumnKind kind = ColumnKind::Unsupported;
    std::uint32_t maxLength = 0; // Text: characters; Binary: bytes
    std::uint8_t precision = 0;  // Numeric
    std::uint8_t scale = 0;      // Numeric
    bool nullable = true;
    bool autoNumber = false;
};

class TableReader;

// One of a table's indexes, as its definition lists it.
struct IndexInfo {
    std::string name;
    std::vector<std::size_t> columns; // positions in the table's columns, most significant first
    std::vector<bool> ascending;      // parallel to columns
    bool unique = false;
    bool primaryKey = false;
    bool ignoresNulls = false;
    std::uint32_t rootPage = 0; // the top page of its tree
    std::uint32_t distinctKeys = 0; // as the definition keeps it: the index's cardinality
};

// A bound of a range of index keys.
struct KeyBound {
    Value value;
    bool inclusive = true;
};

// Every entry of one index in key order, as TableReader::readIndex() gives
// them. The keys are the bytes of the entries' first column, which compare
// as the values do (TableReader::indexKey() encodes a value the same way).
struct IndexEntries {
    std::size_t keyLength = 0;
    std::string keys;                    // keyLength bytes per entry whose first column has a value
    std::vector<std::uint32_t> rows;     // their row pointers, parallel to keys
    std::vector<std::uint32_t> nullRows; // the entries whose first column is Null, first in key order
};

// What TableReader::readIndex() found: every entry of the index, or, when a
// page of it failed a check, none and the number of that page (the page
// read, or the one that pointed to a page the file does not have).
struct IndexReading {
    std::optional<IndexEntries> entries;
    std::uint32_t damagedPage = 0;
};

// The length of the key bytes an index holds for a first column of `kind`
// (IndexEntries::keyLength, TableReader::indexKey()).
std::size_t indexKeyLength(ColumnKind kind);

// An Access database file, opened read-only. The file is never written.
class Database {
public:
    // Opens `path` (Jet 3, Jet 4, ACE or a Microsoft Money file). `password`
    // (UTF-8) opens a file protected by one: a database password, Office
    // encryption or Money's. Throws DriverError: 08001 for a missing,
    // unreadable, truncated or foreign file, or a damaged encryption header;
    // 28000 for a missing or wrong password; every message names the file.
    static std::unique_ptr<Database> open(const std::string& path, const std::string& password);

    // Opens the image of a database file held in memory, as open() opens a
    // file; `name` stands for the path in messages. The image must outlive
    // the database and every reader of it.
    static std::unique_ptr<Database> openImage(const std::string& name,
                                               std::span<const unsigned char> image,
                                               const std::string& password);

    virtual ~Database() = default;

    // The user tables (system tables with includeSystem), in catalog order.
    virtual std::vector<std::string> tableNames(bool includeSystem = false) const = 0;

    // The user tables whose rows live in another file, linked to it.
    virtual std::vector<std::string> linkedTableNames() const = 0;

    // Finds a table by name without regard to case, as Access does; a linked
    // table reads from its target. Throws DriverError 42S02 quoting the name
    // (and any similar names) when there is none, HY000 naming the table and
    // its target when a link cannot be followed.
    virtual std::unique_ptr<TableReader> openTable(std::string_view name) = 0;

    virtual const std::string& path() const = 0;

    // The byte of the header page that tells which engine version wrote the
    // file: 0 Jet 3, 1 Jet 4, 2 and up the ACE versions of Access 2007 onwards.
    virtual std::uint8_t versionCode() const = 0;
};

// Reads one table's rows forward. Its Database must outlive it.
class TableReader {
public:
    virtual ~TableReader() = default;

    virtual const std::string& name() const = 0;
    virtual const std::vector<ColumnInfo>& columns() const = 0;

    // Moves to the next live row; false once the table is exhausted.
    virtual bool next() = 0;

    // Decodes `column` of the current row into `out`, reusing its storage.
    // Throws DriverError for damaged data.
    virtual void read(std::size_t column, Value& out) = 0;

    // Writes `column` of the current row at `out` in `form` when it is a
    // text stored in the row that takes at most `room` bytes so, and returns
    // the bytes written; none otherwise (Null, other kinds, too long),
    // writing nothing that counts. A client's buffer gets its text so, with
    // no string in between.
    virtual std::optional<std::size_t> writeText(std::size_t /*column*/, TextForm /*form*/,
                                                 char* /*out*/, std::size_t /*room*/) {
        return std::nullopt;
    }

    // Starts again before the first row.
    virtual void rewind() = 0;

    // The table's indexes (none for readers that have no file behind them).
    virtual const std::vector<IndexInfo>& indexes() const {
        static const std::vector<IndexInfo> none;
        return none;
    }

    // Whether readIndex() can read `index` for searching: its first column
    // is a number or a date in ascending order.
    virtual bool canSeek(std::size_t /*index*/) const { return false; }

    // Every entry of `index` (one canSeek() accepts), each page checked (its
    // type, its entries' bounds, the order of the entries along the leaves,
    // loops); none when one fails a check. The entries are not yet matched
    // with the table's rows.
    virtual IndexReading readIndex(std::size_t /*index*/) { return {}; }

    // The key bytes `index` holds for `value` in its first column; empty
    // when no entry can hold it (Null, or a value of another type).
    virtual std::optional<std::string> indexKey(std::size_t /*index*/, const Value& /*value*/) const {
        return std::nullopt;
    }

    // What the current row holds in the first column of `index`, as an
    // entry of the index would hold it: Null, a key (put in `key`, as
    // indexKey() encodes the value read() gives), or a value no entry can
    // hold. Readers that can encode the stored bytes without making the
    // value do; the rest read the value and encode it.
    enum class RowKey { Null, Key, NoKey };
    virtual RowKey currentIndexKey(std::size_t index, std::string& key);

    // The identity of the file the table lies in (see PageFile::identity()),
    // for keeping what was learned of its indexes between statements; empty
    // when there is none.
    virtual std::string fileIdentity() const { return {}; }

    // Keeps up to `pages` of the pages moveTo() reads in memory, for reads
    // that come back to them out of order.
    virtual void cachePages(std::size_t /*pages*/) {}

    // The pointer an index holds for the current row (page << 8 | row).
    virtual std::uint32_t rowPointer() const { return 0; }

    // The number of rows the table's definition records: a planning
    // estimate, never above the rows the table holds.
    virtual std::uint64_t recordedRows() const { return 0; }

    // Makes the row an index entry points to current, for read(); false
    // when the pointer leads to no live row of this table. next() then
    // needs a rewind() first.
    virtual bool moveTo(std::uint32_t /*rowPointer*/) { return false; }
};

} // namespace kelvara::driver
