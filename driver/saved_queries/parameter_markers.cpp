#include "driver/saved_queries/parameter_markers.hpp"

#include "driver/core/text.hpp"

#include <cctype>
#include <optional>

namespace kelvara::driver::detail {
namespace {

bool isWordStart(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return std::isalpha(byte) != 0 || c == '_' || byte >= 0x80;
}

bool isWordCharacter(char c) {
    return isWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A name of one or more parts joined by "." or "!": "Orders.OrderID",
// "[Forms]![Orders]![OrderID]".
struct Reference {
    std::size_t end = 0;
    std::string key; // the parts without brackets, with their separators
    std::string firstPart;
    bool hasBang = false;
};

// One part of a name at `pos`: a bracketed name or a bare word.
std::optional<std::string> readPart(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) {
        return std::nullopt;
    }
    if (text[pos] == '[') {
        const std::size_t close = text.find(']', pos + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string part(text.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        return part;
    }
    if (!isWordStart(text[pos])) {
        return std::nullopt;
    }
    const std::size_t start = pos;
    while (pos < text.size() && isWordCharacter(text[pos])) {
        ++pos;
    }
    return std::string(text.substr(start, pos - start));
}

std::optional<Reference> readReference(std::string_view text, std::size_t pos) {
    std::optional<std::string> part = readPart(text, pos);
    if (!part) {
        return std::nullopt;
    }
    Reference reference;
    reference.key = *part;
    reference.firstPart = *part;
    while (pos < text.size() && (text[pos] == '.' || text[pos] == '!')) {
        std::size_t next = pos + 1;
        part = readPart(text, next);
        if (!part) {
            break;
        }
        reference.hasBang = reference.hasBang || text[pos] == '!';
        reference.key += text[pos] + *part;
        pos = next;
    }
    reference.end = pos;
    return reference;
}

// Just past a quoted string or #date# starting at `pos`; a doubled quote
// stands for one inside a string.
std::size_t pastQuoted(std::string_view text, std::size_t pos) {
    const char quote = text[pos];
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] != quote) {
            continue;
        }
        if (quote != '#' && i + 1 < text.size() && text[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return text.size();
}

char nextVisible(std::string_view text, std::size_t pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])) != 0) {
        ++pos;
    }
    return pos < text.size() ? text[pos] : '\0';
}

class Marker {
public:
    Marker(std::string_view text, const std::vector<QueryParameter>& declared)
        : text_(text), declared_(declared) {}

    MarkedStatement run() {
        std::size_t pos = 0;
        while (pos < text_.size()) {
            pos = step(pos);
        }
        return std::move(out_);
    }

private:
    std::size_t step(std::size_t pos) {
        const char c = text_[pos];
        if (c == '"' || c == '\'' || c == '#') {
            return copy(pos, pastQuoted(text_, pos), false);
        }
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            std::size_t end = pos;
            while (end < text_.size() && (isWordCharacter(text_[end]) || text_[end] == '.')) {
                ++end;
            }
            return copy(pos, end, false);
        }
        if (c == '[' || isWordStart(c)) {
            if (const std::optional<Reference> reference = readReference(text_, pos)) {
                return name(pos, *reference);
            }
        }
        return copy(pos, pos + 1, std::isspace(static_cast<unsigned char>(c)) != 0);
    }

    std::size_t copy(std::size_t from, std::size_t to, bool keepPreviousWord) {
        out_.text.append(text_.substr(from, to - from));
        if (!keepPreviousWord) {
            previousWord_.clear();
        }
        return to;
    }

    std::size_t name(std::size_t pos, const Reference& reference) {
        const std::optional<std::size_t> parameter = parameterOf(reference);
        if (parameter) {
            out_.text += '?';
            out_.markerParameters.push_back(*parameter);
        } else {
            out_.text.append(text_.substr(pos, reference.end - pos));
        }
        previousWord_ = reference.key;
        return reference.end;
    }

    // The parameter a name stands for: a declared one, or a form or report
    // reference. Aliases after AS and function names are never parameters.
    std::optional<std::size_t> parameterOf(const Reference& reference) {
        if (equalText(previousWord_, "AS") || nextVisible(text_, reference.end) == '(') {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < declared_.size(); ++i) {
            if (equalText(declared_[i].name, reference.key)) {
                return i;
            }
        }
        if (!reference.hasBang ||
            !(equalText(reference.firstPart, "Forms") || equalText(reference.firstPart, "Reports"))) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < out_.undeclared.size(); ++i) {
            if (equalText(out_.undeclared[i].name, reference.key)) {
                return declared_.size() + i;
            }
        }
        QueryParameter undeclared;
        undeclared.name = reference.key;
        undeclared.typeName = "Value";
        undeclared.declared = false;
        out_.undeclared.push_back(std::move(undeclared));
        return declared_.size() + out_.undeclared.size() - 1;
    }

    std::string_view text_;
    const std::vector<QueryParameter>& declared_;
    MarkedStatement out_;
    std::string previousWord_;
};

} // namespace

MarkedStatement markParameters(std::string_view statement,
                               const std::vector<QueryParameter>& declared) {
    return Marker(statement, declared).run();
}

} // namespace kelvara::driver::detail
