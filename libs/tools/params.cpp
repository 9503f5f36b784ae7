/*
 * Converts geometry, spread references and modifier keys between the tools' types and JSON. The
 * writers build on number_json's rule that a value that is not finite becomes null, since JSON has
 * no form for infinities or NaN.
 */
#include "tools/params.hpp"

#include <array>
#include <cmath>
#include <string_view>

namespace qv::tools {

json::Value rect_json(const Rect& rect) {
  json::Array out;
  for (const double v : {rect.x0, rect.y0, rect.x1, rect.y1}) out.push_back(std::isfinite(v) ? json::Value(v) : json::Value());
  return json::Value(std::move(out));
}

json::Value number_json(double value) { return std::isfinite(value) ? json::Value(value) : json::Value(); }

json::Value point_json(Point point) {
  json::Array out;
  out.push_back(number_json(point.x));
  out.push_back(number_json(point.y));
  return json::Value(std::move(out));
}

json::Value spread_json(SpreadRef spread) {
  json::Object out;
  out.insert_or_assign("kind", spread.kind == SpreadRef::Kind::parent ? "parent" : "doc");
  // The index is written as held, with no one added, unlike the page numbers that the page tool
  // sends.
  out.insert_or_assign("index", static_cast<std::uint64_t>(spread.index));
  return json::Value(std::move(out));
}

json::Value anchor_json(const Anchor& anchor) {
  json::Object out;
  out.insert_or_assign("p", point_json(anchor.p));
  out.insert_or_assign("in", point_json(anchor.in));
  out.insert_or_assign("out", point_json(anchor.out));
  return json::Value(std::move(out));
}

std::optional<Mods> mods_from_json(const json::Value& value) {
  Mods m;
  // The order here must match kNames and is also the order of the array form, since both branches
  // write through the same pointers.
  const std::array<bool*, 5> fields{&m.shift, &m.alt, &m.cmd, &m.ctrl, &m.space};
  static constexpr std::array<std::string_view, 5> kNames{"shift", "alt", "cmd", "ctrl", "space"};
  if (const json::Object* o = value.if_object()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const json::Value* f = o->find(kNames[i]);
      // A missing key leaves the default that Mods gives the field.
      if (!f) continue;
      const std::optional<bool> b = f->as_bool();
      if (!b) return std::nullopt;
      *fields[i] = *b;
    }
    return m;
  }
  if (const json::Array* a = value.if_array()) {
    // A shorter array is accepted and leaves the later keys at their defaults: [false, true] sets
    // only alt.
    if (a->size() > fields.size()) return std::nullopt;
    for (std::size_t i = 0; i < a->size(); ++i) {
      const std::optional<bool> b = (*a)[i].as_bool();
      if (!b) return std::nullopt;
      *fields[i] = *b;
    }
    return m;
  }
  return std::nullopt;
}

}  // namespace qv::tools
