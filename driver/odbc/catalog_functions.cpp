#include "driver/odbc/catalog_functions.hpp"

#include "driver/core/error.hpp"
#include "driver/core/like_pattern.hpp"
#include "driver/core/text.hpp"
#include "driver/odbc/query_result.hpp"
#include "driver/odbc/type_table.hpp"
#include "driver/saved_queries/saved_query.hpp"

#include <algorithm>
#include <set>
#include <sql.h>
#include <sqlext.h>

namespace kelvara::driver::odbc {
namespace {

// A result whose rows are all known up front.
class RowsResult final : public ResultSet {
public:
    explicit RowsResult(std::vector<ResultColumn> columns) : columns_(std::move(columns)) {}

    void addRow(std::vector<Value> row) { rows_.push_back(std::move(row)); }

    const std::vector<ResultColumn>& columns() const override { return columns_; }
    void start() override { position_ = 0; }
    bool next() override {
        if (position_ >= rows_.size())
            return false;
        ++position_;
        return true;
    }
    const Value& value(std::size_t column) const override { return rows_[position_ - 1][column]; }

private:
    std::vector<ResultColumn> columns_;
    std::vector<std::vector<Value>> rows_;
    std::size_t position_ = 0;
};

// A column of a catalog result, described by the type table like any other.
ResultColumn catalogColumn(const char* name, ColumnInfo info, bool nullable) {
    ResultColumn c;
    c.name = name;
    c.type = columnType(info);
    c.nullable = nullable;
    return c;
}

ResultColumn textColumn(const char* name, bool nullable = true) {
    ColumnInfo info;
    info.kind = ColumnKind::Text;
    info.maxLength = 128;
    return catalogColumn(name, info, nullable);
}

ResultColumn integerColumn(const char* name, bool wide, bool nullable = true) {
    ColumnInfo info;
    info.kind = wide ? ColumnKind::Int32 : ColumnKind::Int16;
    return catalogColumn(name, info, nullable);
}

Value text(std::string s) {
    return Value::ofText(std::move(s));
}

Value integer(std::int64_t n) {
    return Value::ofInteger(n);
}

Value null() {
    return Value{};
}

// A missing or empty pattern matches every name.
bool matchesOptional(const std::string& text, const std::optional<std::string>& pattern) {
    return !pattern || pattern->empty() ||
           LikePattern(*pattern, PatternSyntax::CatalogSearch).matches(text);
}

// TABLE_TYPE arguments are lists like "'TABLE','VIEW'" or TABLE,VIEW.
bool typeListed(std::string_view type, const std::optional<std::string>& list) {
    if (!list || list->empty() || *list == "%")
        return true;
    std::string_view rest = *list;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\''))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\''))
            item.remove_suffix(1);
        if (equalText(type, item))
            return true;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

// The saved queries a client can select from: SELECT and UNION queries
// that are not the hidden record sources of forms and reports.
std::vector<std::string> viewNames(Database& database) {
    std::vector<SavedQuery> queries;
    try {
        queries = listSavedQueries(database);
    } catch (const DriverError&) {
        // Damaged query definitions must not hide the tables; running one
        // by name reports the damage.
        return {};
    }
    std::vector<std::string> names;
    for (const SavedQuery& query : queries) {
        if (returnsRows(query.kind) && query.defect.empty())
            names.push_back(query.name);
    }
    // Catalog results are ordered by name; the system catalog is not.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareText(a, b) < 0; });
    return names;
}

// A view's columns are those of its result, as the query engine describes
// them. A view the engine cannot prepare (it needs something the driver does
// not support) has none here; selecting from it reports why.
std::vector<ResultColumn> viewColumns(Database& database, const std::string& viewName) {
    try {
        return prepareQuery(database, "SELECT * FROM [" + viewName + "]")->columns();
    } catch (const DriverError&) {
        return {};
    }
}

// One row of SQLColumns.
std::vector<Value> columnsRow(const std::string& tableName, const std::string& columnName,
                              const ColumnType& type, bool nullable, std::int64_t ordinal,
                              bool odbc2) {
    const TypeRow& row = *type.row;
    const bool datetime = isDatetime(row);
    return {
        null(),
        null(),
        text(tableName),
        text(columnName),
        integer(presentedSqlType(row.sqlType, odbc2)),
        text(row.typeName),
        integer(static_cast<std::int64_t>(type.columnSize)),
        integer(type.octetLength),
        (datetime || row.numPrecRadix != 0) ? integer(type.decimalDigits) : null(),
        row.numPrecRadix != 0 ? integer(row.numPrecRadix) : null(),
        integer(nullable ? SQL_NULLABLE : SQL_NO_NULLS),
        null(),
        null(),
        integer(verboseSqlType(row)),
        datetime ? integer(SQL_CODE_TIMESTAMP) : null(),
        isCharacterOrBinary(row) ? integer(type.octetLength) : null(),
        integer(ordinal),
        text(nullable ? "YES" : "NO"),
    };
}

std::vector<ResultColumn> tablesColumns() {
    return {textColumn("TABLE_CAT"), textColumn("TABLE_SCHEM"), textColumn("TABLE_NAME"),
            textColumn("TABLE_TYPE"), textColumn("REMARKS")};
}

// One row of SQLGetTypeInfo: what the type table says of the kind, with
// NULL for what does not apply to it.
std::vector<Value> typeInfoRow(const TypeRow& row, short sqlType) {
    const bool numeric = row.numPrecRadix != 0;
    const auto optionalText = [](const char* s) { return s ? text(s) : null(); };
    const auto optionalScale = [](SQLSMALLINT scale) {
        return scale >= 0 ? integer(scale) : null();
    };
    return {
        text(row.typeName),
        integer(sqlType),
        integer(static_cast<std::int64_t>(row.columnSize)),
        optionalText(row.literalPrefix),
        optionalText(row.literalSuffix),
        optionalText(row.createParams),
        integer(SQL_NULLABLE),
        integer(row.caseSensitive ? SQL_TRUE : SQL_FALSE),
        integer(row.searchable),
        numeric ? integer(row.isUnsigned ? SQL_TRUE : SQL_FALSE) : null(),
        integer(row.fixedPrecScale ? SQL_TRUE : SQL_FALSE),
        numeric ? integer(SQL_FALSE) : null(),
        null(),
        optionalScale(row.minimumScale),
        optionalScale(row.maximumScale),
        integer(verboseSqlType(row)),
        isDatetime(row) ? integer(SQL_CODE_TIMESTAMP) : null(),
        numeric ? integer(row.numPrecRadix) : null(),
        null(),
    };
}

} // namespace

std::unique_ptr<ResultSet> listTables(Database& database, const CatalogArgs& args) {
    auto result = std::make_unique<RowsResult>(tablesColumns());
    const auto isOnly = [](const std::optional<std::string>& s, const char* v) {
        return s && *s == v;
    };
    const auto isEmpty = [](const std::optional<std::string>& s) { return s && s->empty(); };
    // The special enumerations: catalogs, schemas and table types.
    if (isOnly(args.columnOrType, "%") && isEmpty(args.catalog) && isEmpty(args.schema) &&
        isEmpty(args.table)) {
        for (const char* type : {"SYNONYM", "SYSTEM TABLE", "TABLE", "VIEW"})
            result->addRow({null(), null(), null(), text(type), null()});
        return result;
    }
    if ((isOnly(args.catalog, "%") && isEmpty(args.schema) && isEmpty(args.table)) ||
        (isOnly(args.schema, "%") && isEmpty(args.catalog) && isEmpty(args.table)))
        return result; // no catalogs and no schemas
    // The core decides which tables are the system's; user tables come first.
    const auto userNames = database.tableNames(false);
    const std::set<std::string> userTables(userNames.begin(), userNames.end());
    // Linked tables are SYNONYMs, as the Access driver on Windows lists them.
    const auto linkedNames = database.linkedTableNames();
    const std::set<std::string> linked(linkedNames.begin(), linkedNames.end());
    for (bool system : {false, true}) {
        for (const auto& name : system ? database.tableNames(true) : userNames) {
            const bool isSystem = userTables.count(name) == 0;
            const char* type = system ? "SYSTEM TABLE" : linked.count(name) ? "SYNONYM" : "TABLE";
            if (isSystem != system || !typeListed(type, args.columnOrType) ||
                !matchesOptional(name, args.table))
                continue;
            result->addRow({null(), null(), text(name), text(type), null()});
        }
    }
    if (typeListed("VIEW", args.columnOrType)) {
        for (const auto& name : viewNames(database)) {
            if (matchesOptional(name, args.table))
                result->addRow({null(), null(), text(name), text("VIEW"), null()});
        }
    }
    return result;
}

std::unique_ptr<ResultSet> listColumns(Database& database, const CatalogArgs& args, bool odbc2) {
    std::vector<ResultColumn> columns = {textColumn("TABLE_CAT"),
                                         textColumn("TABLE_SCHEM"),
                                         textColumn("TABLE_NAME", false),
                                         textColumn("COLUMN_NAME", false),
                                         integerColumn("DATA_TYPE", false, false),
                                         textColumn("TYPE_NAME", false),
                                         integerColumn("COLUMN_SIZE", true),
                                         integerColumn("BUFFER_LENGTH", true),
                                         integerColumn("DECIMAL_DIGITS", false),
                                         integerColumn("NUM_PREC_RADIX", false),
                                         integerColumn("NULLABLE", false, false),
                                         textColumn("REMARKS"),
                                         textColumn("COLUMN_DEF"),
                                         integerColumn("SQL_DATA_TYPE", false, false),
                                         integerColumn("SQL_DATETIME_SUB", false),
                                         integerColumn("CHAR_OCTET_LENGTH", true),
                                         integerColumn("ORDINAL_POSITION", true, false),
                                         textColumn("IS_NULLABLE")};
    auto result = std::make_unique<RowsResult>(std::move(columns));
    for (const auto& tableName : database.tableNames(false)) {
        if (!matchesOptional(tableName, args.table))
            continue;
        auto reader = database.openTable(tableName);
        std::int64_t ordinal = 0;
        for (const ColumnInfo& info : reader->columns()) {
            ++ordinal;
            if (matchesOptional(info.name, args.columnOrType))
                result->addRow(columnsRow(tableName, info.name, columnType(info), info.nullable,
                                          ordinal, odbc2));
        }
    }
    for (const auto& viewName : viewNames(database)) {
        if (!matchesOptional(viewName, args.table))
            continue;
        std::int64_t ordinal = 0;
        for (const ResultColumn& column : viewColumns(database, viewName)) {
            ++ordinal;
            if (matchesOptional(column.name, args.columnOrType))
                result->addRow(columnsRow(viewName, column.name, column.type, column.nullable,
                                          ordinal, odbc2));
        }
    }
    return result;
}

std::unique_ptr<ResultSet> listTypes(short dataType, bool odbc2) {
    std::vector<ResultColumn> columns = {textColumn("TYPE_NAME", false),
                                         integerColumn("DATA_TYPE", false, false),
                                         integerColumn("COLUMN_SIZE", true),
                                         textColumn("LITERAL_PREFIX"),
                                         textColumn("LITERAL_SUFFIX"),
                                         textColumn("CREATE_PARAMS"),
                                         integerColumn("NULLABLE", false, false),
                                         integerColumn("CASE_SENSITIVE", false, false),
                                         integerColumn("SEARCHABLE", false, false),
                                         integerColumn("UNSIGNED_ATTRIBUTE", false),
                                         integerColumn("FIXED_PREC_SCALE", false, false),
                                         integerColumn("AUTO_UNIQUE_VALUE", false),
                                         textColumn("LOCAL_TYPE_NAME"),
                                         integerColumn("MINIMUM_SCALE", false),
                                         integerColumn("MAXIMUM_SCALE", false),
                                         integerColumn("SQL_DATA_TYPE", false, false),
                                         integerColumn("SQL_DATETIME_SUB", false),
                                         integerColumn("NUM_PREC_RADIX", true),
                                         integerColumn("INTERVAL_PRECISION", false)};
    auto result = std::make_unique<RowsResult>(std::move(columns));
    std::vector<std::vector<Value>> rows;
    for (const TypeRow& row : typeRows()) {
        const short sqlType = presentedSqlType(row.sqlType, odbc2);
        if (!row.listedByGetTypeInfo || (dataType != SQL_ALL_TYPES && dataType != sqlType))
            continue;
        rows.push_back(typeInfoRow(row, sqlType));
    }
    // Ordered by DATA_TYPE, as ODBC asks.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a[1].integer < b[1].integer; });
    for (auto& row : rows)
        result->addRow(std::move(row));
    return result;
}

} // namespace kelvara::driver::odbc
