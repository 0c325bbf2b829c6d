#pragma once

#include "driver/core/value.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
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

// One index of a table, as the table's definition records it.
struct IndexInfo {
    struct Key {
        std::size_t column = 0; // position in TableReader::columns()
        bool ascending = true;
    };
    std::string name; // UTF-8
    std::vector<Key> keys;
    bool primaryKey = false;
    bool unique = false;
    bool foreignKey = false;  // kept by Access for a relationship
    bool ignoresNulls = false;
    std::uint32_t firstPage = 0; // the first page of the index's tree
};

class TableReader;

// An Access database file, opened read-only. The file is never written.
class Database {
public:
    // Opens `path` (Jet 3, Jet 4 or ACE). `password` is checked against a Jet 4
    // database password when the file has one. Throws DriverError: 08001 for a
    // missing, unreadable, truncated or foreign file; 28000 for a wrong
    // password; every message names the file.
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
    // The table's indexes, in the order of its definition.
    virtual const std::vector<IndexInfo>& indexes() const = 0;

    // Moves to the next live row; false once the table is exhausted.
    virtual bool next() = 0;

    // Decodes `column` of the current row into `out`, reusing its storage.
    // Throws DriverError for damaged data.
    virtual void read(std::size_t column, Value& out) = 0;

    // Starts again before the first row.
    virtual void rewind() = 0;
};

} // namespace kelvara::driver
