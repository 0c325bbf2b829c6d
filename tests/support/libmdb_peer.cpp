#include "tests/support/libmdb_peer.hpp"

// mdbtools.h opens an extern "C" block before including glib, whose headers
// carry C++ templates when compiled as C++; including glib first keeps those
// templates out of the C block.
#include <glib.h>
#include <mdbtools.h>

namespace kelvara::test {

std::size_t libmdbRowCount(const std::string& path, const std::string& table) {
    MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (mdb == nullptr)
        return 0;
    std::size_t rows = 0;
    if (MdbTableDef* def =
            mdb_read_table_by_name(mdb, const_cast<char*>(table.c_str()), MDB_TABLE)) {
        mdb_read_columns(def);
        mdb_rewind_table(def);
        while (mdb_fetch_row(def))
            ++rows;
        mdb_free_tabledef(def);
    }
    mdb_close(mdb);
    return rows;
}

} // namespace kelvara::test
