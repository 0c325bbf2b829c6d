#pragma once

#include "driver/saved_queries/saved_query.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace kelvara::driver::detail {

// A saved query's statement with its parameters as "?" markers.
struct MarkedStatement {
    std::string text;
    // For each marker of `text`, in order, the index of its parameter in
    // the declared parameters followed by `undeclared`.
    std::vector<std::size_t> markerParameters;
    // References to forms and reports ("[Forms]![Orders]![OrderID]") that
    // no declaration names: outside Access they can only be parameters, in
    // order of first use, of type Value.
    std::vector<QueryParameter> undeclared;
};

// Replaces each reference to a declared parameter ("[Beginning Date]",
// "[Forms]![Sales]![Start]") in `statement` with a marker. Text in quotes,
// #dates#, aliases after AS and function names are left alone.
MarkedStatement markParameters(std::string_view statement,
                               const std::vector<QueryParameter>& declared);

} // namespace kelvara::driver::detail
