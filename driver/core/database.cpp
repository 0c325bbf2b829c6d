#include "driver/core/database.hpp"

#include "driver/core/catalog.hpp"
#include "driver/core/complex_columns.hpp"
#include "driver/core/crypto.hpp"
#include "driver/core/database_file.hpp"
#include "driver/core/encryption.hpp"
#include "driver/core/file_error.hpp"
#include "driver/core/similar_names.hpp"
#include "driver/core/sqlstate.hpp"
#include "driver/core/table_definition.hpp"
#include "driver/core/table_reader_impl.hpp"
#include "driver/core/text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara::driver {
namespace {

using detail::CatalogEntry;
using detail::DatabaseFile;
using detail::FileHeader;
using detail::PageFile;
using detail::TableDefinition;
using detail::TableLink;

// Opens the file with checks whose errors name the file and say what is
// wrong with it.
int openDescriptor(const std::string& path, std::uint64_t& size) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        detail::throwCannotOpen(path, errno == ENOENT ? std::string("the file does not exist.")
                                                      : std::string(std::strerror(errno)) + ".");
    }
    if (S_ISDIR(status.st_mode)) {
        detail::throwCannotOpen(path, "it is a folder, not a file.");
    }
    // Non-blocking, or a FIFO would hold the caller until someone writes to
    // it; it is refused below like any other file that is not a regular one.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        detail::throwCannotOpen(path, std::string(std::strerror(errno)) + ".");
    }
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        detail::throwCannotOpen(path, "it is not a regular file.");
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    size = static_cast<std::uint64_t>(status.st_size);
    return descriptor;
}

FileHeader readHeader(int descriptor, std::uint64_t size, const std::string& path) {
    if (size == 0) {
        detail::throwCannotOpen(path, "the file is empty.");
    }
    unsigned char start[detail::kMaxPageSize] = {};
    const ssize_t got = ::pread(descriptor, start, sizeof start, 0);
    if (got < 0) {
        detail::throwCannotOpen(path, std::string(std::strerror(errno)) + ".");
    }
    return detail::parseFileHeader(start, static_cast<std::size_t>(got), path);
}

void checkLength(const FileHeader& header, std::uint64_t size, const std::string& path) {
    // Access writes whole pages; the system catalog's definition is page 2.
    if (size % header.pageSize != 0 || size < 3ULL * header.pageSize) {
        detail::throwCannotOpen(path, "the file is truncated.");
    }
}

// The catalog's table definition is always page 2. Encrypted pages that we
// could not decrypt, or a damaged start of the file, show here first.
void checkCatalogPage(const DatabaseFile& file) {
    std::array<unsigned char, detail::kMaxPageSize> page{};
    file.pages->read(2, page.data());
    if (page[0] == detail::kTableDefinitionPage && page[1] == 0x01) {
        return;
    }
    if (file.header.format == detail::FileFormat::Ace ||
        file.header.protection != detail::Protection::None) {
        detail::throwCannotOpen(file.pages->path(),
                                "the file is encrypted in a way this driver cannot read.");
    }
    detail::throwCannotOpen(file.pages->path(), "the file is damaged.");
}

// The database password the header keeps, compared as the engine that wrote
// the file compares it: Jet 3 in the file's code page (the UTF-8 form of the
// password, or its code page bytes, opens it), Money without regard to case.
// The stored password is wiped once compared.
void checkPassword(DatabaseFile& file, const std::string& password) {
    std::string& stored = file.header.password;
    if (stored.empty()) {
        return;
    }
    bool matches = stored == password;
    if (!matches && file.isJet3()) {
        std::string decoded;
        file.codePage.append(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(),
                             decoded);
        matches = decoded == password;
        detail::wipeMemory(decoded.data(), decoded.size());
    } else if (!matches && file.header.money) {
        matches = foldText(stored) == foldText(password);
    }
    detail::wipeMemory(stored.data(), stored.size());
    stored.clear();
    if (!matches) {
        detail::throwPasswordRefused(file.pages->path(), !password.empty());
    }
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The file a link to another Access file reads: the path as stored, and when
// that does not exist here (a Windows drive letter, a network share), the
// same file name in the folder of the database that links to it.
std::string linkTarget(const CatalogEntry& table, const std::string& databasePath) {
    const std::string& stored = table.linkedDatabase;
    if (isRegularFile(stored)) {
        return stored;
    }
    const std::size_t separator = stored.find_last_of("\\/");
    const std::string fileName =
        separator == std::string::npos ? stored : stored.substr(separator + 1);
    const std::size_t folderEnd = databasePath.find_last_of('/');
    const std::string beside =
        (folderEnd == std::string::npos ? std::string() : databasePath.substr(0, folderEnd + 1)) +
        fileName;
    if (!fileName.empty() && isRegularFile(beside)) {
        return beside;
    }
    throw DriverError(sqlstate::kGeneralError,
                      "The table '" + table.name + "' is linked to '" + stored +
                          "', which cannot be found here (also looked for '" + fileName +
                          "' beside this database).");
}

// A connection string with the values of its passwords left out, fit for a
// message.
std::string withoutPasswords(const std::string& connect) {
    std::string shown;
    std::size_t start = 0;
    while (start <= connect.size()) {
        std::size_t end = connect.find(';', start);
        end = end == std::string::npos ? connect.size() : end;
        const std::string part = connect.substr(start, end - start);
        const std::string key = foldText(part.substr(0, part.find('=')));
        shown +=
            key == "pwd" || key == "password" ? part.substr(0, part.find('=') + 1) + "..." : part;
        if (end < connect.size()) {
            shown += ';';
        }
        start = end + 1;
    }
    return shown;
}

// Links followed at once on this thread; a chain longer than this is a loop
// of files linking to each other.
thread_local int linksFollowed = 0;
constexpr int kMaxLinkChain = 8;

struct FollowingLink {
    explicit FollowingLink(const CatalogEntry& table) {
        if (++linksFollowed > kMaxLinkChain) {
            --linksFollowed;
            throw DriverError(sqlstate::kGeneralError,
                              "The table '" + table.name + "' is linked to '" +
                                  table.linkedDatabase + "', whose links lead back to it.");
        }
    }
    ~FollowingLink() { --linksFollowed; }
    FollowingLink(const FollowingLink&) = delete;
    FollowingLink& operator=(const FollowingLink&) = delete;
};

// A linked table's rows, read from its target under the name it has here.
class LinkedTableReader final : public TableReader {
public:
    LinkedTableReader(std::string name, std::unique_ptr<TableReader> target)
        : name_(std::move(name)), target_(std::move(target)) {}

    const std::string& name() const override { return name_; }
    const std::vector<ColumnInfo>& columns() const override { return target_->columns(); }
    bool next() override { return target_->next(); }
    void read(std::size_t column, Value& out) override { target_->read(column, out); }
    void rewind() override { target_->rewind(); }

private:
    std::string name_;
    std::unique_ptr<TableReader> target_;
};

class DatabaseImpl final : public Database {
public:
    explicit DatabaseImpl(std::shared_ptr<const DatabaseFile> file)
        : file_(std::move(file)), catalog_(readCatalog(*this)) {
        for (const CatalogEntry& table : catalog_.tables) {
            foldedNames_.push_back(foldText(table.name));
        }
    }

    // A damaged catalog lists no tables: a partial list would pass over the
    // lost ones in silence. The tables it still names can be read.
    std::vector<std::string> tableNames(bool includeSystem) const override {
        if (!catalog_.damage.empty()) {
            throw DriverError(sqlstate::kGeneralError, catalog_.damage);
        }
        std::vector<std::string> names;
        for (const CatalogEntry& table : catalog_.tables) {
            if (includeSystem || !table.system) {
                names.push_back(table.name);
            }
        }
        return names;
    }

    std::vector<std::string> linkedTableNames() const override {
        if (!catalog_.damage.empty()) {
            throw DriverError(sqlstate::kGeneralError, catalog_.damage);
        }
        std::vector<std::string> names;
        for (const CatalogEntry& table : catalog_.tables) {
            if (table.link != TableLink::None && !table.system) {
                names.push_back(table.name);
            }
        }
        return names;
    }

    std::unique_ptr<TableReader> openTable(std::string_view name) override {
        const std::string folded = foldText(name);
        for (std::size_t i = 0; i < catalog_.tables.size(); ++i) {
            if (foldedNames_[i] != folded) {
                continue;
            }
            if (catalog_.tables[i].link != TableLink::None) {
                return openLinked(catalog_.tables[i]);
            }
            return std::make_unique<detail::TableReaderImpl>(file_,
                                                             readDefinition(catalog_.tables[i]));
        }
        if (!catalog_.damage.empty()) {
            throw DriverError(sqlstate::kGeneralError, "Cannot find the table '" +
                                                           std::string(name) + "'. " +
                                                           catalog_.damage);
        }
        throw DriverError(sqlstate::kTableNotFound, notFoundMessage(name));
    }

    const std::string& path() const override { return file_->pages->path(); }

    std::uint8_t versionCode() const override { return file_->header.versionCode; }

private:
    // A catalog whose definition cannot be read means the file cannot be
    // opened.
    static detail::Catalog readCatalog(const DatabaseImpl& self) {
        try {
            return detail::readCatalog(self.file_);
        } catch (const DriverError& error) {
            throw DriverError(sqlstate::kUnableToConnect, error.what());
        }
    }

    TableDefinition readDefinition(const CatalogEntry& table) const {
        TableDefinition definition =
            detail::readTableDefinition(*file_, table.definitionPage, table.name);
        const auto properties = detail::columnProperties(*file_, table.properties);
        for (std::size_t i = 0; i < definition.columns.size(); ++i) {
            ColumnInfo& column = definition.columns[i];
            const auto found = properties.find(foldText(column.name));
            if (found == properties.end()) {
                continue;
            }
            if (definition.layouts[i].storage == detail::Storage::Calculated &&
                found->second.resultType >= 0) {
                detail::applyResultType(static_cast<unsigned char>(found->second.resultType),
                                        column, definition.layouts[i]);
            }
            if (found->second.required) {
                column.nullable = false;
            }
        }
        checkComplexColumnsListed(definition);
        detail::resolveComplexColumns(file_, catalog_.tables, definition);
        return definition;
    }

    // The values of attachment and multi-valued columns live in hidden
    // tables that only the catalog names: a damaged catalog may have lost
    // them, and their values would change without a word.
    void checkComplexColumnsListed(const TableDefinition& definition) const {
        const bool hasComplex =
            std::any_of(definition.layouts.begin(), definition.layouts.end(),
                        [](const detail::ColumnLayout& layout) {
                            return layout.storage == detail::Storage::ComplexKey;
                        });
        if (hasComplex && !catalog_.damage.empty()) {
            throw DriverError(sqlstate::kGeneralError,
                              "Cannot read the attachments and lists of values of the table '" +
                                  definition.name + "'. " + catalog_.damage);
        }
    }

    std::string notFoundMessage(std::string_view name) const {
        const std::vector<std::string> similar = similarNames(name, tableNames(false));
        std::string message = "Cannot find the table '" + std::string(name) + "'.";
        if (similar.empty()) {
            return message + " Make sure it exists and that its name is spelled correctly.";
        }
        message += " Tables with a similar name: ";
        for (std::size_t i = 0; i < similar.size(); ++i) {
            message += (i == 0 ? "'" : ", '") + similar[i] + "'";
        }
        return message + ".";
    }

    std::unique_ptr<TableReader> openLinked(const CatalogEntry& table) {
        if (table.link == TableLink::Odbc) {
            throw DriverError(sqlstate::kGeneralError, "The table '" + table.name +
                                                           "' is linked to the ODBC data source '" +
                                                           withoutPasswords(table.connect) +
                                                           "', which this driver cannot read.");
        }
        const FollowingLink following(table);
        const std::string target = linkTarget(table, path());
        auto opened = linked_.find(target);
        if (opened == linked_.end()) {
            opened = linked_.emplace(target, Database::open(target, "")).first;
        }
        const std::string& foreign = table.foreignName.empty() ? table.name : table.foreignName;
        return std::make_unique<LinkedTableReader>(table.name, opened->second->openTable(foreign));
    }

    std::shared_ptr<const DatabaseFile> file_;
    detail::Catalog catalog_;
    std::vector<std::string> foldedNames_;
    // The databases that linked tables read, by path, opened on first use.
    std::map<std::string, std::unique_ptr<Database>> linked_;
};

std::unique_ptr<Database> openPages(FileHeader header, std::unique_ptr<PageFile> pages,
                                    const std::string& password) {
    auto file = std::make_shared<DatabaseFile>(std::move(header), std::move(pages));
    checkCatalogPage(*file);
    checkPassword(*file, password);
    return std::make_unique<DatabaseImpl>(std::move(file));
}

} // namespace

TableReader::RowKey TableReader::currentIndexKey(std::size_t index, std::string& key) {
    Value value;
    read(indexes()[index].columns.front(), value);
    if (value.isNull())
        return RowKey::Null;
    std::optional<std::string> encoded = indexKey(index, value);
    if (!encoded)
        return RowKey::NoKey;
    key = std::move(*encoded);
    return RowKey::Key;
}

std::unique_ptr<Database> Database::open(const std::string& path, const std::string& password) {
    std::uint64_t size = 0;
    const int descriptor = openDescriptor(path, size);
    FileHeader header;
    std::unique_ptr<const detail::PageDecoder> decoder;
    try {
        header = readHeader(descriptor, size, path);
        checkLength(header, size, path);
        decoder = detail::choosePageDecoder(header, password, path);
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    auto pages =
        std::make_unique<PageFile>(path, descriptor, size, header.pageSize, std::move(decoder));
    return openPages(std::move(header), std::move(pages), password);
}

std::unique_ptr<Database> Database::openImage(const std::string& name,
                                              std::span<const unsigned char> image,
                                              const std::string& password) {
    if (image.empty()) {
        detail::throwCannotOpen(name, "the file is empty.");
    }
    FileHeader header = detail::parseFileHeader(
        image.data(), std::min<std::size_t>(image.size(), detail::kMaxPageSize), name);
    checkLength(header, image.size(), name);
    auto decoder = detail::choosePageDecoder(header, password, name);
    auto pages = std::make_unique<PageFile>(name, image, header.pageSize, std::move(decoder));
    return openPages(std::move(header), std::move(pages), password);
}

} // namespace kelvara::driver
