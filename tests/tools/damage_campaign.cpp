// Damages copies of Access files the way disks and careless copies do, reads
// every table of each copy, and compares with what the intact file gives.
// Prints each copy that gave different rows, or lost a table, without any
// error, then the totals. Not a test: a full run over the shared Access files
// takes minutes.
//
//   kelvara_damage_campaign [--copies N] [--system] [--errors] FILE_OR_FOLDER...
//
// --system reads the system tables too, not only those a user sees;
// --errors prints every error a damaged copy gave.
// Each file gets N copies (40 unless told), a quarter of each kind: cut
// short, a byte flipped in the first pages, a page in use zeroed, two pages
// in use swapped. The damage is a function of the file name alone, so two runs
// damage the same way and a copy named in the output can be made again.
#include "driver/core/database.hpp"
#include "driver/core/error.hpp"
#include "driver/core/format.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kelvara::driver::Database;
using kelvara::driver::DriverError;
using kelvara::driver::Value;

using Bytes = std::vector<char>;
using Rows = std::vector<std::string>;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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
        std::swap_ranges(damage.image.begin() + static_cast<std::ptrdiff_t>(a * pageSize),
                         damage.image.begin() + static_cast<std::ptrdiff_t>((a + 1) * pageSize),
                         damage.image.begin() + static_cast<std::ptrdiff_t>(b * pageSize));
        damage.description = "swap pages " + std::to_string(a) + " and " + std::to_string(b);
        break;
    }
    }
    return damage;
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
    std::sort(rows.begin(), rows.end());
    return rows;
}

// What reading a copy gave: the file refused, or per table its rows or the
// error it reported.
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
};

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
        const std::size_t lost = missingFrom(rows, got);
        const std::size_t changed = missingFrom(got, rows);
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
    const Bytes original = readFile(file);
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
    for (unsigned i = 0; i < copies; ++i) {
        Random random(name + "#" + std::to_string(i));
        const Damage damage = damageOf(original, i % 4, random);
        writeFile(copyPath, damage.image);
        ++totals.copies;
        if (compare(name, damage.description, intact, readEverything(copyPath, intact.names),
                    totals)) {
            ++totals.silentCopies;
        }
    }
    std::remove(copyPath.c_str());
}

} // namespace

int main(int argc, char** argv) {
    unsigned copies = 40;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--errors") {
            showErrors = true;
        } else if (argument == "--system") {
            withSystemTables = true;
        } else if (argument == "--copies" && i + 1 < argc) {
            copies = static_cast<unsigned>(std::stoul(argv[++i]));
        } else {
            arguments.push_back(argument);
        }
    }
    if (arguments.empty()) {
        std::cerr << "usage: kelvara_damage_campaign [--copies N] [--system] [--errors] "
                     "FILE_OR_FOLDER...\n";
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
        campaign(file, copies, pattern, totals);
    }
    rmdir(pattern);
    std::cout << files.size() << " files, " << totals.copies
              << " damaged copies: " << totals.refused << " refused at open, " << totals.unlisted
              << " refused to list their tables, " << totals.silentCopies
              << " read with no error and different rows or tables\n"
              << "tables: " << totals.tablesReported << " reported damage, "
              << totals.tablesLostRows << " lost rows silently, " << totals.tablesChanged
              << " gave changed rows silently, " << totals.tablesVanished << " vanished silently\n";
    return 0;
}
