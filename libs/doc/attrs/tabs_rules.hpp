#pragma once
// The two small records of paragraph attributes: one tab stop, and the rule (a horizontal line) drawn
// above or below a paragraph. Plain values, compared field by field with numbers as IEEE numbers; no
// range checks, and a list of tab stops keeps the order it was given in.
#include <string>
#include <string_view>

#include "base/json_read.hpp"
#include "doc/attrs/enums.hpp"

namespace qv::attrs {

struct TabStop {
  double position = 0;  // points along the line
  TabAlign align = TabAlign::left;
  std::string leader;    // characters repeated across the space the tab spans
  std::string align_on;  // char stops: the character lined up on; empty stands for "."

  bool operator==(const TabStop&) const = default;
};

struct Rule {
  bool on = false;
  double weight = 1;                // points
  std::string color = "Text Color";  // swatch name; "Text Color": the colour of the paragraph's text
  float tint = 1;
  bool column_width = true;  // true: as wide as the column; false: as wide as the text
  double offset = 0;         // from the baseline the rule belongs to, points
  double left_indent = 0;
  double right_indent = 0;

  bool operator==(const Rule&) const = default;
};

// Whether `key` is one of the eight keys of the rule's JSON object, compared exactly (case and
// underscores count).
bool is_rule_key(std::string_view key);

// Reads a rule object (or array) onto `rule`: the fields the value gives replace those of `rule`, the
// others keep `rule`'s values; keys that name no field are skipped. A failure may leave `rule` partly
// changed, so read onto a copy.
json::Result<void> read_rule_over(Rule& rule, const json::Value& v);

}  // namespace qv::attrs

namespace qv::json {

// Object (keys `position`, `align`, `leader`, `alignOn`; `position` required) or array in that order.
// Written with `position` and `align` always, `leader` and `alignOn` only when not empty.
template <>
struct Codec<attrs::TabStop> {
  static Result<attrs::TabStop> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::TabStop& t);
};

// Object (keys `on`, `weight`, `color`, `tint`, `columnWidth`, `offset`, `leftIndent`, `rightIndent`,
// none required) or array in that order; written with all eight keys.
template <>
struct Codec<attrs::Rule> {
  static Result<attrs::Rule> read(const Value& v, Setting s);
  static void write(Writer& w, const attrs::Rule& r);
};

}  // namespace qv::json
