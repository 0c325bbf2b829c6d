// Access files with a page zeroed, two pages swapped or a byte flipped: a
// table that cannot be read as Access wrote it fails with an error naming the
// file, the table and the page, never gives fewer rows, other values or fewer
// tables in silence. The damaged copies are made here from the files Access
// wrote, which are not part of the source tree.
#include "odbc_client.hpp"
#include "tests/support/file_bytes.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

namespace kelvara::test {
namespace {

const std::filesystem::path kAccessFiles = KELVARA_SHARED_DIR;

enum class Damage { ZeroPage, SwapPages, FlipByte };

struct DamagedFile {
    const char* label;
    const char* file; // under kAccessFiles
    Damage damage;
    std::size_t first;    // page, or byte offset for FlipByte
    std::size_t second;   // page to swap with, or the bits to flip
    const char* exported; // the table read
    const char* named;    // the table the message names; nullptr: the file alone
    const char* detail;   // the end of the message
};

void PrintTo(const DamagedFile& damaged, std::ostream* out) {
    *out << damaged.label;
}

std::string damagedCopy(std::string bytes, const DamagedFile& damaged) {
    const std::size_t pageSize = bytes.at(0x14) == 0 ? 2048 : 4096;
    const auto page = [&](std::size_t number) {
        return bytes.begin() + static_cast<std::ptrdiff_t>(number * pageSize);
    };
    switch (damaged.damage) {
    case Damage::ZeroPage:
        std::fill_n(page(damaged.first), pageSize, '\0');
        break;
    case Damage::SwapPages:
        std::swap_ranges(page(damaged.first), page(damaged.first + 1), page(damaged.second));
        break;
    case Damage::FlipByte:
        bytes.at(damaged.first) =
            static_cast<char>(static_cast<unsigned char>(bytes.at(damaged.first)) ^ damaged.second);
        break;
    }
    return bytes;
}

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelvara-damaged-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// "The table 'T' in the database file '<path>' is damaged: <detail>", or
// "The database file '<path>' is damaged: <detail>" without a table.
std::string damageMessage(const std::filesystem::path& copy, const char* table,
                          const std::string& detail) {
    const std::string file = "the database file '" + copy.string() + "'";
    const std::string subject = table == nullptr
                                    ? "T" + file.substr(1)
                                    : std::string("The table '") + table + "' in " + file;
    return subject + " is damaged: " + detail;
}

// Connects to a damaged copy of one of the Access files, made in `scratch`;
// false when the Access files are absent.
bool openDamaged(ExportClient& client, const ScratchFolder& scratch, const DamagedFile& damaged,
                 std::filesystem::path& copy) {
    const std::filesystem::path original = kAccessFiles / damaged.file;
    if (!std::filesystem::exists(original)) {
        return false;
    }
    copy = scratch.path() / original.filename();
    WriteBytes(copy, damagedCopy(ReadBytes(original), damaged));
    client.open(connectionText(copy.string()));
    return true;
}

// SQLSTATE HY000, as an ODBC 2 application sees it.
constexpr char kDamaged[] = "S1000";

class DamagedFiles : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(DamagedFiles, ReportTheDamagedPage) {
    const DamagedFile& damaged = GetParam();
    ScratchFolder scratch;
    ExportClient client;
    std::filesystem::path copy;
    if (!openDamaged(client, scratch, damaged, copy)) {
        GTEST_SKIP() << "the Access files are not in " << kAccessFiles;
    }
    try {
        const std::vector<Row> rows = client.exportTable(std::string("[") + damaged.exported + "]");
        FAIL() << "read " << rows.size() << " rows without an error";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.has(kDamaged)) << ::testing::PrintToString(error.states);
        EXPECT_NE(error.text.find(damageMessage(copy, damaged.named, damaged.detail)),
                  std::string::npos)
            << error.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AccessWritten, DamagedFiles,
    ::testing::Values(
        // A page the usage map gives the table holds something else.
        DamagedFile{"ZeroedDataPage", "realworld/V1997__compIndexTestV1997.mdb", Damage::ZeroPage,
                    34, 0, "Table1", "Table1", "page 34 should hold its rows but does not."},
        // A row moved to another page leads to a page that is not the table's.
        DamagedFile{"MovedRowOnZeroedPage", "realworld/V2000__overflowTestV2000.mdb",
                    Damage::ZeroPage, 31, 0, "Table1", "Table1",
                    "page 31 should hold a row moved there but does not."},
        // A long value's page is neither a long value page nor the table's.
        DamagedFile{"LongValueOnZeroedPage", "fixtures/real/nwind.mdb", Damage::ZeroPage, 109, 0,
                    "Employees", "Employees", "page 109 should hold a long value but does not."},
        // Two long value pages changed places: the row found is another value's.
        DamagedFile{"LongValuePagesSwapped", "realworld/V2003__test2V2003.mdb", Damage::SwapPages,
                    59, 32, "MSP_PROJECTS", "MSP_PROJECTS",
                    "page 59 should hold a long value but does not."},
        // The list of the table's pages lies where another table's was.
        DamagedFile{"UsageMapPagesSwapped", "realworld/V2010__overflowTestV2010.accdb",
                    Damage::SwapPages, 75, 34, "Table1", "Table1",
                    "it should hold 7 rows but only 0 were found."},
        // Two of the table's own pages swapped: a row moved to one of them
        // leads to a row of its own, of the table or of its catalog.
        DamagedFile{"MovedRowTargetSwapped", "realworld/V2000__overflowTestV2000.mdb",
                    Damage::SwapPages, 27, 28, "Table1", "Table1",
                    "row 0 of page 28 should hold a row moved there but holds a row of its own."},
        DamagedFile{"CatalogMovedRowTargetSwapped", "fixtures/real/nwind.mdb", Damage::SwapPages,
                    18, 713, "Categories", "MSysObjects",
                    "row 0 of page 713 should hold a row moved there but holds a row of its own."},
        // The table's definition page holds one of Jet's own tables.
        DamagedFile{"DefinitionOfAnotherTable", "realworld/V2003__overflowTestV2003.mdb",
                    Damage::SwapPages, 24, 5, "Table1", "Table1",
                    "page 24 should hold its definition but holds another table's."},
        // A data page of the catalog of tables is gone: the tables it listed
        // cannot be found, and say why.
        DamagedFile{"ZeroedCatalogPage", "realworld/V1997__delColTestV1997.mdb", Damage::ZeroPage,
                    18, 0, "Table1", "MSysObjects", "page 18 should hold its rows but does not."},
        // The catalog lost the hidden tables that hold a table's attachments.
        DamagedFile{"CatalogOfAttachmentsLost", "realworld/V2007__complexDataTestV2007.accdb",
                    Damage::SwapPages, 17, 103, "Table1", "MSysObjects",
                    "page 17 should hold its rows but does not."},
        // The catalog's Name column reads as another kind: its tables have no names.
        DamagedFile{"CatalogNamesUnreadable", "realworld/V2007__testV2007.accdb", Damage::FlipByte,
                    8560, 126, "Table1", nullptr, "a table in its catalog of tables has no name."},
        // The catalog's Type column reads as another kind: no row is a table.
        DamagedFile{"CatalogTypesUnreadable", "realworld/V2007__testV2007.accdb", Damage::FlipByte,
                    8679, 13, "Table1", nullptr, "its catalog of tables does not list itself."}),
    [](const ::testing::TestParamInfo<DamagedFile>& test) { return test.param.label; });

// Two table definitions swapped: a table read through an empty table's
// definition would give no rows, and a complex column read through another
// hidden table's its bare key. An empty table's definition is checked
// against what names it: the top pages of its indexes, failing those the
// data pages that hold the rows of the table whose definition belongs there.
INSTANTIATE_TEST_SUITE_P(
    SwappedDefinitions, DamagedFiles,
    ::testing::Values(
        // Table1 (2 rows) through the definition of an empty table with indexes.
        DamagedFile{"EmptyTableWithIndexes", "realworld/V2007__testV2007.accdb",
                    Damage::SwapPages, 62, 18, "Table1", "Table1",
                    "page 62 should hold its definition but holds another table's."},
        // The same through an empty table without indexes, in Jet 4 and Jet 3.
        DamagedFile{"EmptyTableWithoutIndexes", "realworld/V2007__testV2007.accdb",
                    Damage::SwapPages, 62, 23, "Table1", "Table1",
                    "page 64 holds its rows but the list of its pages leaves it out."},
        DamagedFile{"EmptyTableWithoutIndexesJet3", "realworld/V1997__overflowTestV1997.mdb",
                    Damage::SwapPages, 25, 29, "Table1", "Table1",
                    "page 31 holds its rows but the list of its pages leaves it out."},
        // The list of complex columns is another table's.
        DamagedFile{"ListOfComplexColumns", "realworld/V2007__complexDataTestV2007.accdb",
                    Damage::SwapPages, 18, 41, "Table1", "MSysComplexColumns",
                    "it lacks the columns that name the hidden tables."},
        // Two templates of complex columns swapped, the kind of the values
        // known and not known.
        DamagedFile{"TemplatesOfComplexColumns", "realworld/V2007__complexDataTestV2007.accdb",
                    Damage::SwapPages, 37, 39, "Table1", "Table1",
                    "the hidden tables that hold the values of its column 'multi-value-data' do "
                    "not match each other."},
        DamagedFile{"TemplateOfAnUnknownKind",
                    "realworld/V2007__unsupportedFieldsTestV2007.accdb", Damage::SwapPages, 23,
                    37, "Test", "Test",
                    "the hidden tables that hold the values of its column 'UnknownComplex' do not "
                    "match each other."}),
    [](const ::testing::TestParamInfo<DamagedFile>& test) { return test.param.label; });

// A damaged catalog lists no tables, rather than some; the tables it still
// names read whole, and those it lost say why they cannot be found.
TEST(DamagedCatalog, ListsNothingButReadsTheTablesItStillNames) {
    const DamagedFile damaged{"", "fixtures/real/nwind.mdb", Damage::ZeroPage, 713, 0, "", "", ""};
    ScratchFolder scratch;
    ExportClient client;
    std::filesystem::path copy;
    if (!openDamaged(client, scratch, damaged, copy)) {
        GTEST_SKIP() << "the Access files are not in " << kAccessFiles;
    }
    const std::string damage =
        damageMessage(copy, "MSysObjects", "page 713 should hold a row moved there but does not.");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, client.connection(), &stmt)));
    EXPECT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
    const DbError listing = diagnosticsOf(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EXPECT_NE(listing.text.find(damage), std::string::npos) << listing.text;

    EXPECT_EQ(client.exportTable("Orders").size(), 830U);
    try {
        client.exportTable("Customers");
        ADD_FAILURE() << "read a table the damaged catalog lost";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.has(kDamaged)) << ::testing::PrintToString(error.states);
        EXPECT_NE(error.text.find("Cannot find the table 'Customers'. " + damage),
                  std::string::npos)
            << error.text;
    }
}

// A catalog whose list of pages is unreadable fails on every row it is asked
// for: the reading stops after so many failures, and the listing of tables
// is an error, not an empty list.
TEST(DamagedCatalog, StopsAtAnUnreadableListOfPagesAndSaysSo) {
    // The first byte of the catalog's usage map record: set, the bits of a
    // map held in the record read as numbers of pages that hold maps.
    const DamagedFile damaged{"", "realworld/V1997__delColTestV1997.mdb", Damage::FlipByte,
                              14203, 0x01, "", "", ""};
    ScratchFolder scratch;
    ExportClient client;
    std::filesystem::path copy;
    if (!openDamaged(client, scratch, damaged, copy)) {
        GTEST_SKIP() << "the Access files are not in " << kAccessFiles;
    }
    const std::string damage =
        damageMessage(copy, nullptr, "page 262144 lies beyond the end of the file.");
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, client.connection(), &stmt)));
    EXPECT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_ERROR);
    const DbError listing = diagnosticsOf(SQL_HANDLE_STMT, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    EXPECT_TRUE(listing.has(kDamaged)) << ::testing::PrintToString(listing.states);
    EXPECT_NE(listing.text.find(damage), std::string::npos) << listing.text;
    try {
        client.exportTable("Table1");
        ADD_FAILURE() << "read a table of a catalog that could not be read";
    } catch (const DbError& error) {
        EXPECT_NE(error.text.find("Cannot find the table 'Table1'. " + damage), std::string::npos)
            << error.text;
    }
}

} // namespace
} // namespace kelvara::test
