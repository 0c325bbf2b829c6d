// The files Access 97 to 2019 wrote, read whole through the real driver
// manager: every table of every file, with the row count mdbtools gives, and
// every system table.
#include "odbc_client.hpp"
#include "tests/support/shared_files.hpp"
#include "tests/support/stderr_capture.hpp"

#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The row count mdbtools' own reader gives, an independent count.
long mdbCount(const std::string& path, const std::string& table) {
    const std::string command =
        "mdb-count " + shellQuoted(path) + " " + shellQuoted(table) + " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    long count = -1;
    if (std::fscanf(pipe, "%ld", &count) != 1) {
        count = -1;
    }
    ::pclose(pipe);
    return count;
}

// mdb-count prints the row count the table definition keeps, which Access
// left stale in one file: mdb-export and the rows themselves hold one more.
long expectedRows(const std::string& file, const std::string& path, const std::string& table) {
    if (file == "realworld/V2010__calcFieldTestV2010.accdb" && table == "Table1") {
        return 4;
    }
    return mdbCount(path, table);
}

// Every Access file of the shared folders, as "folder/file"; one placeholder
// when the folder is absent, so that the test reports the skip.
std::vector<std::string> accessWrittenFiles() {
    std::vector<std::string> files;
    for (const std::string folder : {"realworld", "fixtures/real"}) {
        for (const std::string& name : sharedDatabases(folder)) {
            files.push_back(folder + "/" + name);
        }
    }
    if (files.empty()) {
        files.emplace_back("absent");
    }
    return files;
}

class AccessWrittenFile : public ::testing::TestWithParam<std::string> {};

TEST_P(AccessWrittenFile, EveryTableReadsWholeWithMdbtoolsRowCount) {
    KELVARA_REQUIRE_SHARED_FILE(GetParam());
    const std::string path = sharedFile(GetParam());
    StderrCapture stderrCapture;
    ExportClient client;
    client.open(connectionText(path));
    client.setReadOn(true);
    for (const std::string& table : listTables(client, "TABLE")) {
        SCOPED_TRACE(table);
        std::vector<Row> rows;
        try {
            rows = client.exportTable("[" + table + "]");
        } catch (const DbError& error) {
            ADD_FAILURE() << error.text;
            continue;
        }
        EXPECT_EQ(static_cast<long>(rows.size()), expectedRows(GetParam(), path, table));
    }
    EXPECT_EQ(stderrCapture.text(), "");
}

// Jet's and Access's own tables read too: many are empty, which the reader
// checks against the pages that name their definitions.
TEST_P(AccessWrittenFile, SystemTablesReadWithoutDamage) {
    KELVARA_REQUIRE_SHARED_FILE(GetParam());
    ExportClient client;
    client.open(connectionText(sharedFile(GetParam())));
    const std::vector<std::string> tables = listTables(client, "SYSTEM TABLE");
    EXPECT_FALSE(tables.empty());
    for (const std::string& table : tables) {
        try {
            client.exportTable("[" + table + "]");
        } catch (const DbError& error) {
            ADD_FAILURE() << table << ": " << error.text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shared, AccessWrittenFile, ::testing::ValuesIn(accessWrittenFiles()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

} // namespace
} // namespace kelvara::test
