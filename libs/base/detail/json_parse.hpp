#pragma once
// The two ways json::parse reads a text, apart, so tests and the fuzz target can hold them against
// each other. json::parse tries the fast reader and lets the reference reader give every refusal.
#include <optional>
#include <string_view>

#include "base/json.hpp"

namespace qv::json::detail {

// simdjson into the value tree. Nothing when the text is not one it accepts exactly as the reference
// reader would: any syntax fault, a number it cannot hold, a duplicate key refused, a nesting past the
// limit, more values than the budget, a control character. The caller then runs the reference reader,
// which words the refusal with its line and column. Texts over 16 MiB are looked over first
// (worth_indexing), and those certain to be refused for their depth or their values are not indexed.
std::optional<Value> parse_fast(std::string_view text, const ParseOptions& options);

// False when the text certainly nests deeper than `max_depth` or holds more than `max_values` values
// (or is not JSON); true may still be refused by either reader.
bool worth_indexing(std::string_view text, const ParseOptions& options);

// nlohmann's SAX reader: the reference for what is accepted, and the one source of every message.
Result<Value> parse_reference(std::string_view text, const ParseOptions& options);

}  // namespace qv::json::detail
