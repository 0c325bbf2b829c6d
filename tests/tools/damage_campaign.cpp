// Damages copies of Access files the way disks and careless copies do, reads
// every table of each copy, and compares with what the intact file gives.
// Prints each copy that gave different rows, or lost a table, without any
// error, then the totals. Not a test: a full run over the shared Access files
// takes minutes.
//
//   kelvara_damage_campaign [--copies N] [--seed TEXT] [--system] [--errors]
//                           [--definitions | --table-pages | --indexes] FILE_OR_FOLDER...
//
// --system reads the system tables too, not only those a user sees;
// --errors prints every error a damaged copy gave; --seed TEXT damages
// other places than a run without it (or with another TEXT) does;
// --definitions makes one copy for each pair of table-definition pages,
// the two swapped, instead of the mixed copies; --table-pages makes N
// copies, each with two data pages of one table swapped; --indexes damages the
// indexes instead, one copy per way and index (an entry dropped, a key
// changed in order, pointers moved or repeated, a node's child changed,
// a leaf swapped with another index's), and reads through each damaged
// index with seeks, ranges, IN lists and Min/Max, compared with a scan.
// Each file gets N copies (40 unless told), a quarter of each kind: cut
// short, a byte flipped in the first pages, a page in use zeroed, two pages
// in use swapped. The damage is a function of the file name and the seed
// alone, so two runs damage the same way and a copy named in the output can
// be made again. A table that gives the same rows in another order is listed
// but not counted as wrong: the order of a table's rows is that of its data
// pages in the file, and swapping two of them leaves a sound file.
#include "driver/core/database.hpp"
#include "driver/core/error.hpp"
#include "driver/core/format.hpp"
#include "driver/sql/execute/index_scan.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/index_pages.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kelvara::driver::Database;
using kelvara::driver::DriverError;
using kelvara::driver::Value;
using kelvara::test::ReadBytes;
using kelvara::test::WriteBytes;

using Bytes = std::string;

// Set from the command line.
std::string damageSeed;
// What the copies of --definitions and --table-pages swap.
enum class Swaps { Mixed, Definitions, TablePages };
Swaps swaps = Swaps::Mixed;
using Rows = std::vector<std::string>;

// A small generator whose sequence is the same on every platform.
class Random {
public:
    explicit Random(const std::string& seed) {
        for (const char c : seed) {
            state_ = (state_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
        }
    }
    std::uint64_t below(std::uint64_t bound) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return bound == 0 ? 0 : state_ % bound;
    }

private:
    std::uint64_t state_ = 0xCBF29CE484222325ULL;
};

struct Damage {
    std::string description;
    Bytes image;
};

unsigned pageSizeOf(const Bytes& image) {
    // The version byte: 0 for Jet 3 (2 KB pages), anything else 4 KB.
    return image.size() > 0x14 && image[0x14] == 0 ? 2048 : 4096;
}

constexpr unsigned kFlippedPages = 8;

// A page Access has put to use: its first byte names its kind. Damage to a
// free page changes nothing worth counting.
std::uint64_t pageInUse(const Bytes& image, unsigned pageSize, Random& random) {
    const std::uint64_t pages = image.size() / pageSize;
    std::vector<std::uint64_t> used;
    for (std::uint64_t page = 1; page < pages; ++page) {
        if (image[page * pageSize] != 0) {
            used.push_back(page);
        }
    }
    return used.empty() ? 1 + random.below(pages - 1) : used[random.below(used.size())];
}

Damage swapped(const Bytes& original, std::uint64_t a, std::uint64_t b, unsigned pageSize,
              const std::string& what) {
    Damage damage{what + std::to_string(a) + " and " + std::to_string(b), original};
    std::swap_ranges(damage.image.begin() + static_cast<std::ptrdiff_t>(a * pageSize),
                     damage.image.begin() + static_cast<std::ptrdiff_t>((a + 1) * pageSize),
                     damage.image.begin() + static_cast<std::ptrdiff_t>(b * pageSize));
    return damage;
}

Damage damageOf(const Bytes& original, unsigned kind, Random& random) {
    const unsigned pageSize = pageSizeOf(original);
    const std::uint64_t pages = original.size() / pageSize;
    Damage damage{"", original};
    switch (kind) {
    case 0: {
        const std::uint64_t at = 1 + random.below(original.size() - 1);
        const std::uint64_t cut = random.below(2) == 0 ? at - at % pageSize : at;
        damage.image.resize(cut);
        damage.description = "cut at byte " + std::to_string(cut);
        break;
    }
    case 1: {
        const std::uint64_t at =
            random.below(std::min<std::uint64_t>(pages, kFlippedPages) * pageSize);
        const auto mask = static_cast<char>(1 + random.below(255));
        damage.image[at] = static_cast<char>(damage.image[at] ^ mask);
        damage.description = "flip byte " + std::to_string(at) + " with " +
                             std::to_string(+static_cast<unsigned char>(mask));
        break;
    }
    case 2: {
        const std::uint64_t page = pageInUse(original, pageSize, random);
        std::fill_n(damage.image.begin() + static_cast<std::ptrdiff_t>(page * pageSize), pageSize,
                    0);
        damage.description = "zero page " + std::to_string(page);
        break;
    }
    default: {
        const std::uint64_t a = pageInUse(original, pageSize, random);
        std::uint64_t b = pageInUse(original, pageSize, random);
        if (b == a) {
            b = a == 1 ? pages - 1 : 1;
        }
        return swapped(original, a, b, pageSize, "swap pages ");
    }
    }
    return damage;
}

constexpr unsigned char kDataPage = 0x01;
constexpr unsigned char kDefinitionPage = 0x02;
constexpr std::size_t kPageOwner = 4;

std::vector<std::uint64_t> pagesOfKind(const Bytes& image, unsigned char kind) {
    const unsigned pageSize = pageSizeOf(image);
    std::vector<std::uint64_t> pages;
    for (std::uint64_t page = 1; page < image.size() / pageSize; ++page) {
        if (static_cast<unsigned char>(image[page * pageSize]) == kind) {
            pages.push_back(page);
        }
    }
    return pages;
}

// The data pages of each table with more than one, by the definition page
// they name as their owner.
std::vector<std::vector<std::uint64_t>> pagesOfTables(const Bytes& image) {
    const unsigned pageSize = pageSizeOf(image);
    std::map<std::uint32_t, std::vector<std::uint64_t>> byOwner;
    for (const std::uint64_t page : pagesOfKind(image, kDataPage)) {
        std::uint32_t owner = 0;
        for (std::size_t i = 4; i-- > 0;) {
            owner = owner << 8 |
                    static_cast<unsigned char>(image[page * pageSize + kPageOwner + i]);
        }
        byOwner[owner].push_back(page);
    }
    std::vector<std::vector<std::uint64_t>> tables;
    for (auto& [owner, pages] : byOwner) {
        // 0: the lists of pages; "LVAL": long values, which no table owns.
        if (owner != 0 && owner != 0x4C41564CU && pages.size() > 1) {
            tables.push_back(std::move(pages));
        }
    }
    return tables;
}

// Calls `read` with each damaged copy of `original`: `copies` of the mixed
// kinds; with --definitions one for each pair of table-definition pages; with
// --table-pages `copies`, each with two data pages of one table swapped.
template <typename Read>
void forEachDamage(const Bytes& original, const std::string& name, unsigned copies, Read read) {
    const unsigned pageSize = pageSizeOf(original);
    if (swaps == Swaps::Definitions) {
        const std::vector<std::uint64_t> definitions = pagesOfKind(original, kDefinitionPage);
        for (std::size_t a = 0; a < definitions.size(); ++a) {
            for (std::size_t b = a + 1; b < definitions.size(); ++b) {
                read(swapped(original, definitions[a], definitions[b], pageSize,
                             "swap definition pages "));
            }
        }
        return;
    }
    const std::vector<std::vector<std::uint64_t>> tables =
        swaps == Swaps::TablePages ? pagesOfTables(original)
                                   : std::vector<std::vector<std::uint64_t>>{};
    if (swaps == Swaps::TablePages && tables.empty()) {
        return;
    }
    for (unsigned i = 0; i < copies; ++i) {
        Random random(name + damageSeed + "#" + std::to_string(i));
        if (swaps == Swaps::Mixed) {
            read(damageOf(original, i % 4, random));
            continue;
        }
        const std::vector<std::uint64_t>& pages = tables[random.below(tables.size())];
        const std::uint64_t a = random.below(pages.size());
        const std::uint64_t b = (a + 1 + random.below(pages.size() - 1)) % pages.size();
        read(swapped(original, pages[a], pages[b], pageSize, "swap the table's pages "));
    }
}

Rows readRows(Database& database, const std::string& table) {
    const auto reader = database.openTable(table);
    Rows rows;
    Value value;
    while (reader->next()) {
        std::string row;
        for (std::size_t c = 0; c < reader->columns().size(); ++c) {
            reader->read(c, value);
            row += c == 0 ? "" : "|";
            kelvara::driver::appendCharacterForm(value, row);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// What reading a copy gave: the file refused, or per table its rows (in the
// order read) or the error it reported.
struct Reading {
    bool refused = false;
    bool listed = false; // the file gave the list of its tables
    std::vector<std::string> names;
    std::map<std::string, Rows> rows;
    std::map<std::string, std::string> errors;
};

bool withSystemTables = false;
bool showErrors = false;

// Reads the tables the file lists, and those of `expected` besides: a
// damaged catalog may refuse to list its tables yet still read them.
Reading readEverything(const std::string& path, const std::vector<std::string>& expected = {}) {
    Reading reading;
    std::unique_ptr<Database> database;
    try {
        database = Database::open(path, "");
    } catch (const DriverError& error) {
        reading.refused = true;
        reading.errors[""] = error.what();
        return reading;
    }
    try {
        reading.names = database->tableNames(withSystemTables);
        reading.listed = true;
    } catch (const DriverError& error) {
        reading.errors[""] = error.what();
    }
    std::vector<std::string> names = reading.names;
    for (const std::string& name : expected) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        try {
            reading.rows[name] = readRows(*database, name);
        } catch (const DriverError& error) {
            reading.errors[name] = error.what();
        }
    }
    return reading;
}

struct Totals {
    unsigned copies = 0;
    unsigned refused = 0;
    unsigned unlisted = 0; // opened, but refused to list its tables
    unsigned silentCopies = 0;
    unsigned tablesReported = 0;
    unsigned tablesLostRows = 0;
    unsigned tablesChanged = 0;
    unsigned tablesVanished = 0;
    unsigned tablesReordered = 0;
};

Rows sorted(Rows rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Rows in `a` that `b` lacks, both sorted, counting repeats.
std::size_t missingFrom(const Rows& a, const Rows& b) {
    Rows difference;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(difference));
    return difference.size();
}

// Compares one copy's reading with the intact one; prints what went wrong
// in silence and returns whether anything did.
bool compare(const std::string& file, const std::string& damage, const Reading& intact,
             const Reading& damaged, Totals& totals) {
    if (showErrors) {
        for (const auto& [name, error] : damaged.errors) {
            std::cout << file << ": " << damage << ": " << error << "\n";
        }
    }
    if (damaged.refused) {
        ++totals.refused;
        return false;
    }
    totals.unlisted += damaged.listed ? 0 : 1;
    bool silent = false;
    for (const auto& [name, rows] : intact.rows) {
        if (damaged.listed &&
            std::find(damaged.names.begin(), damaged.names.end(), name) == damaged.names.end()) {
            std::cout << file << ": " << damage << ": table '" << name << "' vanished\n";
            ++totals.tablesVanished;
            silent = true;
            continue;
        }
        if (damaged.errors.count(name) != 0) {
            ++totals.tablesReported;
            continue;
        }
        const Rows& got = damaged.rows.at(name);
        const Rows want = sorted(rows);
        const Rows have = sorted(got);
        const std::size_t lost = missingFrom(want, have);
        const std::size_t changed = missingFrom(have, want);
        if (changed > 0) {
            std::cout << file << ": " << damage << ": table '" << name << "' gave " << changed
                      << " changed rows\n";
            ++totals.tablesChanged;
            silent = true;
        } else if (lost > 0) {
            std::cout << file << ": " << damage << ": table '" << name << "' lost " << lost
                      << " of " << rows.size() << " rows\n";
            ++totals.tablesLostRows;
            silent = true;
        } else if (got != rows) {
            std::cout << file << ": " << damage << ": table '" << name
                      << "' gave its rows in another order\n";
            ++totals.tablesReordered;
        }
    }
    return silent;
}

std::vector<std::string> accessFiles(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        if (!std::filesystem::is_directory(argument)) {
            files.push_back(argument);
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argument)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".mdb" || extension == ".accdb")) {
                files.push_back(entry.path().string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void campaign(const std::string& file, unsigned copies, const std::string& scratch,
              Totals& totals) {
    const Bytes original = ReadBytes(file);
    const Reading intact = readEverything(file);
    if (intact.refused) {
        std::cout << file << ": does not open when intact; left out\n";
        return;
    }
    for (const auto& [table, error] : intact.errors) {
        std::cout << file << ": '" << table << "' does not read when intact; left out: " << error
                  << "\n";
    }
    const std::string name = std::filesystem::path(file).filename().string();
    const std::string copyPath = scratch + "/" + name;
    forEachDamage(original, name, copies, [&](const Damage& damage) {
        WriteBytes(copyPath, damage.image);
        ++totals.copies;
        if (compare(name, damage.description, intact, readEverything(copyPath, intact.names),
                    totals)) {
            ++totals.silentCopies;
        }
    });
    std::remove(copyPath.c_str());
}

using kelvara::test::index_pages::byteAt;
using kelvara::test::index_pages::childOf;
using kelvara::test::index_pages::entriesOf;
using kelvara::test::index_pages::kPage;
using kelvara::test::index_pages::kPointer;
using kelvara::test::index_pages::kTailPage;
using kelvara::test::index_pages::pagePointer;
using kelvara::test::index_pages::pointerOf;
using kelvara::test::index_pages::putEntries;
using kelvara::test::index_pages::setPointer;

// The node and leaf pages of the tree under `root`, nodes first.
void pagesOf(const Bytes& image, std::uint32_t page, std::vector<std::uint32_t>& nodes,
             std::vector<std::uint32_t>& leaves, unsigned depth = 0) {
    if (page == 0 || (page + 1) * kPage > image.size() || depth > 8 ||
        std::count(nodes.begin(), nodes.end(), page) +
            std::count(leaves.begin(), leaves.end(), page))
        return;
    const unsigned char type = byteAt(image, page * kPage);
    if (type == 0x04) {
        leaves.push_back(page);
        return;
    }
    if (type != 0x03)
        return;
    nodes.push_back(page);
    for (const std::string& entry : entriesOf(image, page))
        if (entry.size() >= kPointer)
            pagesOf(image, childOf(entry), nodes, leaves, depth + 1);
    const std::size_t tail = page * kPage + kTailPage;
    pagesOf(image,
            std::uint32_t{byteAt(image, tail)} | std::uint32_t{byteAt(image, tail + 1)} << 8 |
                std::uint32_t{byteAt(image, tail + 2)} << 16 |
                std::uint32_t{byteAt(image, tail + 3)} << 24,
            nodes, leaves, depth + 1);
}

// Damages the tree of one index in one of 6 ways; false when it has no page
// the way applies to.
bool damageIndex(Bytes& image, unsigned kind, const std::vector<std::uint32_t>& nodes,
                 const std::vector<std::uint32_t>& leaves, std::uint32_t otherLeaf,
                 Random& random) {
    if (kind == 4) {
        if (nodes.empty() || leaves.size() < 2)
            return false;
        const std::uint32_t node = nodes[random.below(nodes.size())];
        auto entries = entriesOf(image, node);
        if (entries.empty())
            return false;
        const std::uint32_t leaf = leaves[random.below(leaves.size())];
        setPointer(entries[random.below(entries.size())], pagePointer(leaf));
        putEntries(image, node, entries);
        return true;
    }
    if (leaves.empty())
        return false;
    const std::uint32_t leaf = leaves[random.below(leaves.size())];
    if (kind == 5) {
        if (otherLeaf == 0 || otherLeaf == leaf)
            return false;
        const auto a = image.begin() + static_cast<std::ptrdiff_t>(leaf * kPage);
        std::swap_ranges(a, a + kPage,
                         image.begin() + static_cast<std::ptrdiff_t>(otherLeaf * kPage));
        return true;
    }
    auto entries = entriesOf(image, leaf);
    if (entries.size() < 2)
        return false;
    const std::size_t j = random.below(entries.size() - 1);
    const std::size_t keyLength = std::min(entries[j].size(), entries[j + 1].size()) - kPointer;
    switch (kind) {
    case 0:
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(j));
        break;
    case 1:
        entries[j].replace(0, keyLength, entries[j + 1].substr(0, keyLength));
        break;
    case 2: {
        const std::string pointer = pointerOf(entries[j]);
        setPointer(entries[j], pointerOf(entries[j + 1]));
        setPointer(entries[j + 1], pointer);
        break;
    }
    default:
        setPointer(entries[j + 1], pointerOf(entries[j]));
        break;
    }
    putEntries(image, leaf, entries);
    return true;
}

const char* const kIndexDamages[] = {"dropped entry",    "changed key in order", "moved pointer",
                                     "duplicated entry", "node child",           "swapped leaves"};

struct IndexTotals {
    unsigned copies = 0;
    unsigned statements = 0;
    unsigned readAround = 0;
    unsigned errors = 0;
    unsigned silent = 0;
};

// One row standing for the aggregate over a scan, which needs no checking.
class KnownRow final : public kelvara::driver::sql::RowSource {
public:
    explicit KnownRow(Value value) : row_{std::move(value)} {}
    void open(const kelvara::driver::sql::EvalContext&) override { done_ = false; }
    bool next() override { return !std::exchange(done_, true); }
    const kelvara::driver::sql::Row& row() const override { return row_; }

private:
    kelvara::driver::sql::Row row_;
    bool done_ = false;
};

// Reads `index` of `table` in the copy at `path` the ways statements do and
// compares with the copy's own data pages; returns the silent differences.
void readThroughIndex(const std::string& path, const std::string& table, std::size_t index,
                      const std::string& what, Random& random, IndexTotals& totals) {
    namespace sql = kelvara::driver::sql;
    try {
        auto database = Database::open(path, "");
        auto reader = database->openTable(table);
        const std::size_t column = reader->indexes()[index].columns.front();
        // The truth: each row's pointer by its key.
        std::vector<std::pair<std::string, std::uint32_t>> keyed;
        Value value;
        while (reader->next()) {
            reader->read(column, value);
            if (auto key = reader->indexKey(index, value))
                keyed.emplace_back(*key, reader->rowPointer());
        }
        std::sort(keyed.begin(), keyed.end());
        if (keyed.empty())
            return;
        std::vector<Value> values;
        for (int i = 0; i < 3; ++i) {
            reader->moveTo(keyed[random.below(keyed.size())].second);
            reader->read(column, value);
            values.push_back(value);
        }
        auto inRange = [&](const std::string& key, const sql::KeyRange& range) {
            return (!range.low || key >= *reader->indexKey(index, range.low->value)) &&
                   (!range.high || key <= *reader->indexKey(index, range.high->value));
        };
        const bool ordered =
            *reader->indexKey(index, values[0]) <= *reader->indexKey(index, values[1]);
        const std::vector<std::vector<sql::KeyRange>> statements = {
            {{kelvara::driver::KeyBound{values[0], true},
              kelvara::driver::KeyBound{values[0], true}}},
            {{kelvara::driver::KeyBound{values[ordered ? 0 : 1], true},
              kelvara::driver::KeyBound{values[ordered ? 1 : 0], true}}},
            {{kelvara::driver::KeyBound{values[1], true},
              kelvara::driver::KeyBound{values[1], true}},
             {kelvara::driver::KeyBound{values[2], true},
              kelvara::driver::KeyBound{values[2], true}}}};
        for (const auto& ranges : statements) {
            std::vector<std::uint32_t> expected;
            for (const auto& [key, pointer] : keyed)
                for (const auto& range : ranges)
                    if (inRange(key, range)) {
                        expected.push_back(pointer);
                        break;
                    }
            auto scanned = database->openTable(table);
            auto* raw = scanned.get();
            auto scan = sql::makeIndexScan(std::move(scanned), {column}, index, ranges);
            scan->open(sql::EvalContext{});
            std::vector<std::uint32_t> got;
            while (scan->next()) {
                // Read without the index, the filter above keeps the rows in range.
                const auto key = raw->indexKey(index, scan->row()[column]);
                for (const auto& range : ranges)
                    if (key && inRange(*key, range)) {
                        got.push_back(raw->rowPointer());
                        break;
                    }
            }
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
            ++totals.statements;
            totals.readAround += scan->warning.empty() ? 0U : 1U;
            if (got != expected) {
                ++totals.silent;
                std::cout << path << ": " << what << ": " << table << " index " << index << ": "
                          << got.size() << " rows instead of " << expected.size() << "\n";
            }
        }
        for (const bool greatest : {false, true}) {
            Value truth;
            reader->moveTo(greatest ? keyed.back().second : keyed.front().second);
            reader->read(column, truth);
            auto end = sql::makeIndexEnd(*reader, column, index, greatest,
                                         std::make_unique<KnownRow>(truth));
            end->open(sql::EvalContext{});
            end->next();
            ++totals.statements;
            totals.readAround += end->warning.empty() ? 0U : 1U;
            const auto got = reader->indexKey(index, end->row()[0]);
            if (!got || *got != (greatest ? keyed.back().first : keyed.front().first)) {
                ++totals.silent;
                std::cout << path << ": " << what << ": " << table << " index " << index << ": "
                          << (greatest ? "Max" : "Min") << " wrong\n";
            }
        }
    } catch (const DriverError&) {
        ++totals.errors;
    }
}

void indexCampaign(const std::string& file, const std::string& scratch, IndexTotals& totals) {
    const Bytes original = ReadBytes(file);
    if (pageSizeOf(original) != kPage)
        return;
    std::vector<std::pair<std::string, std::size_t>> indexes;
    std::vector<std::uint32_t> roots;
    try {
        auto database = Database::open(file, "");
        for (const std::string& table : database->tableNames(withSystemTables)) {
            auto reader = database->openTable(table);
            for (std::size_t i = 0; i < reader->indexes().size(); ++i) {
                if (reader->canSeek(i)) {
                    indexes.emplace_back(table, i);
                    roots.push_back(reader->indexes()[i].rootPage);
                }
            }
        }
    } catch (const DriverError&) {
        return;
    }
    const std::string name = std::filesystem::path(file).filename().string();
    // Each copy a file of its own, kept to the end: checks are kept by the
    // file's identity, which a copy written over another might share.
    std::vector<std::string> copies;
    for (std::size_t n = 0; n < indexes.size(); ++n) {
        std::vector<std::uint32_t> nodes, leaves, otherNodes, otherLeaves;
        pagesOf(original, roots[n], nodes, leaves);
        pagesOf(original, roots[(n + 1) % roots.size()], otherNodes, otherLeaves);
        for (unsigned kind = 0; kind < std::size(kIndexDamages); ++kind) {
            Random random(name + "#index" + std::to_string(n) + "#" + std::to_string(kind));
            Bytes image = original;
            const std::uint32_t other = otherLeaves.empty() || roots.size() < 2
                                            ? 0
                                            : otherLeaves[random.below(otherLeaves.size())];
            if (!damageIndex(image, kind, nodes, leaves, other, random))
                continue;
            const std::string copyPath = scratch + "/" + std::to_string(copies.size()) + "-" + name;
            copies.push_back(copyPath);
            WriteBytes(copyPath, image);
            ++totals.copies;
            readThroughIndex(copyPath, indexes[n].first, indexes[n].second, kIndexDamages[kind],
                             random, totals);
        }
    }
    for (const std::string& copy : copies)
        std::remove(copy.c_str());
}
} // namespace

int main(int argc, char** argv) {
    unsigned copies = 40;
    bool indexes = false;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--errors") {
            showErrors = true;
        } else if (argument == "--indexes") {
            indexes = true;
        } else if (argument == "--definitions") {
            swaps = Swaps::Definitions;
        } else if (argument == "--table-pages") {
            swaps = Swaps::TablePages;
        } else if (argument == "--seed" && i + 1 < argc) {
            damageSeed = argv[++i];
        } else if (argument == "--system") {
            withSystemTables = true;
        } else if (argument == "--copies" && i + 1 < argc) {
            copies = static_cast<unsigned>(std::stoul(argv[++i]));
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.empty()) {
        std::cerr << "usage: kelvara_damage_campaign [--copies N] [--seed TEXT] [--system] "
                     "[--errors] [--definitions | --table-pages | --indexes] FILE_OR_FOLDER...\n";
        return 2;
    }
    char pattern[] = "/tmp/kelvara-damage-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    Totals totals;
    const std::vector<std::string> files = accessFiles(arguments);
    for (const std::string& file : files) {
        if (!indexes)
            campaign(file, copies, pattern, totals);
    }
    if (indexes) {
        IndexTotals indexTotals;
        for (const std::string& file : files)
            indexCampaign(file, pattern, indexTotals);
        rmdir(pattern);
        std::cout << files.size() << " files, " << indexTotals.copies << " copies with an index damaged, "
                  << indexTotals.statements << " statements through the index: "
                  << indexTotals.readAround << " read the table instead, " << indexTotals.errors
                  << " gave an error, " << indexTotals.silent << " silent wrong results\n";
        return 0;
    }
    rmdir(pattern);
    std::cout << files.size() << " files, " << totals.copies
              << " damaged copies: " << totals.refused << " refused at open, " << totals.unlisted
              << " refused to list their tables, " << totals.silentCopies
              << " read with no error and different rows or tables\n"
              << "tables: " << totals.tablesReported << " reported damage, "
              << totals.tablesLostRows << " lost rows silently, " << totals.tablesChanged
              << " gave changed rows silently, " << totals.tablesVanished << " vanished silently, "
              << totals.tablesReordered << " gave their rows in another order\n";
    return 0;
}
