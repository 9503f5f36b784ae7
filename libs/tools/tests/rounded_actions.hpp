#pragma once
// Action lists as JSON with every number rounded to six decimals, for the tools whose arguments come
// out of trigonometry (45 degrees arrives as 44.99999999999999).
#include <cmath>
#include <string>
#include <vector>

#include "tools_fixture.hpp"

namespace qv::tools::test {

inline json::Value rounded(const json::Value& v) {
  if (v.kind() == json::Kind::floating) {
    const double r = std::round(*v.as_f64() * 1e6) / 1e6;
    return json::Value(r == 0 ? 0.0 : r);  // no "-0.0"
  }
  if (const json::Array* a = v.if_array()) {
    json::Array out;
    for (const json::Value& e : *a) out.push_back(rounded(e));
    return json::Value(std::move(out));
  }
  if (const json::Object* o = v.if_object()) {
    json::Object out;
    for (const json::Member& m : *o) out.insert_or_assign(m.key.view(), rounded(m.value));
    return json::Value(std::move(out));
  }
  return v;
}

inline std::string rounded_json(const std::vector<Action>& actions) {
  std::vector<Action> out = actions;
  for (Action& a : out) {
    if (auto* p = std::get_if<action::Preview>(&a)) p->params = rounded(p->params);
    if (auto* r = std::get_if<action::Run>(&a)) r->params = rounded(r->params);
  }
  return actions_json(out);
}

}  // namespace qv::tools::test
