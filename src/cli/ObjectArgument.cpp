/*
 * Turns command-line words into dictionary objects and numbers, and formats numbers back for
 * printing. ParseObjectArgument tries three forms in turn: a name starting with "_" is looked up
 * exactly, another word that does not start with a digit is tried as a long name with "_"
 * prepended, and a word starting with a digit is read as a decimal index. When that fails,
 * UnknownObjectMessage asks NearestObjectNames to rank the dictionary's long names by edit
 * distance and suggests the closest. ParseInteger backs both the index form and the decimal branch
 * of ParseInt32Value, so a decimal word is only accepted when it is read whole and lies in range.
 */
#include "ObjectArgument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kestrova::cli {

// std::from_chars takes an optional "-" but no "+" and no leading space, so "+5" and " 5" fail. A
// number beyond int64_t makes it report an error, and "65536" with max 0xFFFF fails the range
// test.
std::optional<int64_t> ParseInteger(std::string_view text, int64_t min, int64_t max) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

namespace {

// The names a saved configuration file shows ("velocity_command") lack the leading "_"; on the
// command line they mean the long name. The dictionary's own lookup stays exact.
std::optional<ObjectRef> LongNameWithoutUnderscore(std::string_view text) {
    // For example, "velocity_command" is looked up as "_velocity_command".
    const std::string withUnderscore = "_" + std::string(text);
    const ObjectLookup lookup = FindObjectByName(withUnderscore);
    const ObjectEntry* entry = lookup.found ? FindObjectByIndex(lookup.index) : nullptr;
    // The name lookup may also match a short name. Comparing with longName turns away a word such
    // as "vc" whose underscored form is only a short name, so short names still need their "_".
    if (entry == nullptr || withUnderscore != entry->longName) {
        return std::nullopt;
    }
    return ObjectRef{lookup.index, entry};
}

// Levenshtein distance kept in one row of b.size()+1 cells. diagonal carries the previous row's
// value at j-1 before it is overwritten. For example, "_vc" against "_vel" gives 2: one
// substitution (c to e) and one insertion (l).
size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The three terms are a deletion (the cell above), an insertion (the cell to the left)
            // and a substitution that costs 0 when the characters match.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::optional<ObjectRef> ParseObjectArgument(std::string_view text) {
    if (!text.empty() && text.front() == '_') {
        const ObjectLookup lookup = FindObjectByName(text);
        if (!lookup.found) {
            return std::nullopt;
        }
        return ObjectRef{lookup.index, FindObjectByIndex(lookup.index)};
    }
    // A word starting with any other non-digit, including "-1", only gets the long-name attempt.
    // An empty word falls through to ParseInteger, which rejects it.
    if (!text.empty() && !(text.front() >= '0' && text.front() <= '9')) {
        return LongNameWithoutUnderscore(text);
    }
    const auto index = ParseInteger(text, 0, 0xFFFF);
    if (!index) {
        return std::nullopt;
    }
    // An index in range is accepted even when the dictionary has no entry for it; entry is then
    // null and callers print it as "object N".
    return ObjectRef{static_cast<int>(*index), FindObjectByIndex(static_cast<int32_t>(*index))};
}

std::vector<std::string> NearestObjectNames(std::string_view text, size_t count) {
    std::string wanted(text);
    // Long names start with "_", so the typed word is given one before comparing.
    if (wanted.empty() || wanted.front() != '_') {
        wanted.insert(wanted.begin(), '_');
    }
    // A name counts as near when at most a third of it differs, or when it holds the word.
    const size_t limit = std::max<size_t>(2, wanted.size() / 3);
    std::vector<std::pair<size_t, std::string>> near;
    for (const ObjectEntry& entry : ObjectDictionary()) {
        const std::string_view name = entry.longName;
        size_t distance = EditDistance(wanted, name);
        // A typed word of more than three characters found inside a long name counts as near
        // regardless of its length difference. "_velocity" inside "_velocity_command" is capped at
        // distance 3 and kept.
        if (wanted.size() > 3 && name.find(wanted) != std::string_view::npos) {
            distance = std::min(distance, limit);
        }
        if (distance <= limit) {
            near.emplace_back(distance, std::string(name));
        }
    }
    // The stable sort keeps dictionary order among names at the same distance.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    for (const auto& [distance, name] : near) {
        if (names.size() == count) {
            break;
        }
        // A long name listed more than once is suggested only once. A count of 0 returns an empty
        // list at the first check above.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

std::string UnknownObjectMessage(std::string_view text) {
    const std::vector<std::string> near = NearestObjectNames(text);
    std::string message = "unknown object " + std::string(text);
    if (near.empty()) {
        return message + " (a short or long name such as _vc or _velocity_command, or a decimal "
                         "index)";
    }
    message += "; did you mean ";
    for (size_t i = 0; i < near.size(); ++i) {
        // The first name has no separator, the last gets " or " and the others ", ". Three names
        // print as "a, b or c", and two as "a or b".
        message += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + near[i];
    }
    return message + "?";
}

std::string ObjectLabel(const ObjectRef& object) {
    if (object.entry == nullptr) {
        return "object " + std::to_string(object.index);
    }
    return std::string(object.entry->longName) + " (" + std::to_string(object.index) + ")";
}

std::optional<int32_t> ParseInt32Value(std::string_view text) {
    // "0x" alone is too short for this branch and fails as a decimal. After the prefix, from_chars
    // in base 16 takes no sign and no second prefix.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint64_t bits = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data() + 2, end, bits, 16);
        if (error != std::errc() || stop != end || bits > 0xFFFFFFFFu) {
            return std::nullopt;
        }
        // A value up to 0xFFFFFFFF keeps its bit pattern, so "0xFFFFFFFF" becomes -1. In decimal
        // the same value is out of range.
        return static_cast<int32_t>(static_cast<uint32_t>(bits));
    }
    const auto value = ParseInteger(text, INT32_MIN, INT32_MAX);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<int32_t>(*value);
}

std::optional<float> ParseFloatValue(std::string_view text) {
    // The copy gives strtof the terminating null it needs.
    const std::string word(text);
    // strtof would skip leading white space, so a word starting with a space is refused here.
    // Trailing text is caught by the stop check below.
    if (word.empty() || word.front() == ' ') {
        return std::nullopt;
    }
    char* stop = nullptr;
    const float value = std::strtof(word.c_str(), &stop);
    // isfinite rejects "inf" and "nan", and also a value too large for float, which strtof returns
    // as infinity.
    if (stop != word.c_str() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string FormatInt(int32_t value) {
    return std::to_string(value);
}

std::string FormatFloat(float value) {
    char text[64];
    // %g prints up to six significant digits: 0.5f prints "0.5" and 1234567.0f prints
    // "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

} // namespace kestrova::cli
