#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvara::driver::detail {

// A PIVOT expression with the fixed list of column headings Access lets
// it name: "Format([d],"q") In ("1","2","3","4")".
struct PivotHeadings {
    std::string expression;            // without the list
    std::vector<std::string> headings; // the listed values as text, quotes removed
};

// Splits off the IN list ending a PIVOT expression; nullopt when there is
// none. An IN inside parentheses, brackets or quotes does not count.
std::optional<PivotHeadings> splitPivotHeadings(const std::string& pivot);

} // namespace kelvara::driver::detail
