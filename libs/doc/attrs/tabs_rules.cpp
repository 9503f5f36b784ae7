/*
 * Two constexpr field tables hold the JSON shape of a tab stop and of a paragraph rule, and the
 * functions here are thin uses of them. The codecs, the key test and the read onto an existing
 * rule share one rule table, so a field added to it reaches them together.
 */
#include "doc/attrs/tabs_rules.hpp"

#include <string>

#include "base/json_write.hpp"

namespace qv {

namespace {

using attrs::Rule;
using attrs::TabStop;

// Order matters: the array form is read in the order of this list, so moving an entry changes what
// saved arrays mean.
constexpr auto tab_stop_record =
    json::record<TabStop>("TabStop", json::required_field<&TabStop::position>("position"),
                          json::field<&TabStop::align>("align"),
                          json::field<&TabStop::leader>("leader", &json::when_empty<&TabStop::leader>),
                          json::field<&TabStop::align_on>("alignOn", &json::when_empty<&TabStop::align_on>));

constexpr auto rule_record = json::record<Rule>(
    "Rule", json::field<&Rule::on>("on"), json::field<&Rule::weight>("weight"), json::field<&Rule::color>("color"),
    json::field<&Rule::tint>("tint"), json::field<&Rule::column_width>("columnWidth"),
    json::field<&Rule::offset>("offset"), json::field<&Rule::left_indent>("leftIndent"),
    json::field<&Rule::right_indent>("rightIndent"));

}  // namespace

bool attrs::is_rule_key(std::string_view key) {
  for (const auto& f : rule_record.fields()) {
    if (f.key == key) return true;
  }
  return false;
}

// Starts from the caller's rule instead of a default one: reading {"tint": 0.5} onto a rule of
// weight 2 leaves the weight at 2.
json::Result<void> attrs::read_rule_over(Rule& rule, const json::Value& v) {
  return rule_record.read_into(rule, v, json::Setting::direct);
}

namespace json {

Result<TabStop> Codec<TabStop>::read(const Value& v, Setting s) { return tab_stop_record.read(v, s); }
void Codec<TabStop>::write(Writer& w, const TabStop& t) { tab_stop_record.write(w, t); }

Result<Rule> Codec<Rule>::read(const Value& v, Setting s) { return rule_record.read(v, s); }
void Codec<Rule>::write(Writer& w, const Rule& r) { rule_record.write(w, r); }

}  // namespace json

}  // namespace qv
