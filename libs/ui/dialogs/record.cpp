// The open dialog's record: its typed reads, the one outside write and the JSON form. The defaults by
// id are each dialog's own, found through the dialog table.
#include <cmath>
#include <cstdlib>

#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "engine/find/context.hpp"
#include "geom/units.hpp"
#include "ui/dialogs/find_change.hpp"
#include "ui/dialogs/record.hpp"
#include "ui/dialogs/table.hpp"

namespace qv::ui {

namespace {

// NaN and both infinities become none. The readers below pass NAN for a JSON number that yields no
// double, so that case ends as none too.
std::optional<double> finite(double v) {
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The unit counts only for a string's bare number; a JSON number is already in points. Through m,
// the number 3 reads as 3 while the text "3" reads as 36, at 12 points to the pica.
std::optional<double> measure(const json::Value* v, Unit unit) {
  if (v == nullptr) return std::nullopt;
  if (v->is_number()) return finite(v->as_f64().value_or(NAN));
  if (auto t = v->as_string()) {
    auto r = units::parse_measure_rel(*t, unit, std::nullopt);
    if (r) return finite(*r);
  }
  return std::nullopt;
}

}  // namespace

Dialog Dialog::new_(std::string id, json::Value fields) {
  Dialog d;
  d.id = std::move(id);
  if (json::Object* o = fields.if_object()) d.fields = std::move(*o);
  // The seed runs last, once the id and the given fields are in place, so it can see what the
  // caller supplied.
  if (const dialogs::DialogEntry* e = dialogs::entry(d.id); e != nullptr && e->seed != nullptr) e->seed(d);
  return d;
}

bool Dialog::b(std::string_view key) const {
  const json::Value* v = field(key);
  // Comparing the optional itself means a value that is no boolean, such as 1 or "true", is
  // unequal to true and reads as false.
  return v != nullptr && v->as_bool() == true;
}

std::optional<double> Dialog::n(std::string_view key) const {
  const json::Value* v = field(key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number()) return finite(v->as_f64().value_or(NAN));
  const auto t = v->as_string();
  if (!t) return std::nullopt;
  // The trimmed view is copied because strtod needs a terminating null.
  const std::string text(utf8::trim_white_space(*t));
  if (text.empty()) return std::nullopt;
  // Decimal notation only: no hexadecimal, no "inf" or "nan" words.
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so the whole text must be consumed: "1.2.3"
  // stops after "1.2" and a lone "-" converts nothing, and both give none.
  if (end != text.c_str() + text.size()) return std::nullopt;
  // Text such as "1e999" overflows to infinity and becomes none here.
  return finite(value);
}

std::optional<double> Dialog::m(std::string_view key) const { return measure(field(key), Unit::picas); }
std::optional<double> Dialog::pt(std::string_view key) const { return measure(field(key), Unit::points); }

std::string Dialog::s(std::string_view key) const {
  const json::Value* v = field(key);
  if (v == nullptr) return {};
  if (auto t = v->as_string()) return std::string(*t);
  // A field holding JSON null is present, so it reads as "null", not as the empty text.
  if (auto text = json::to_compact(*v)) return std::move(*text);
  return {};  // a string inside that is not UTF-8
}

bool Dialog::set_field(std::string_view key, json::Value value) {
  const bool search = id == "findChange" && (key == "objectMode" || key == "scope" || key == "story");
  if (!search) {
    set(key, std::move(value));
    return false;
  }
  const bool mode_before = b("objectMode");
  // The search must be captured before the store, since it is built from the fields of this very
  // record.
  const auto before = cmd::find::Domain::from_params(dialogs::find_change_params(*this));
  set(key, std::move(value));
  // A changed mode settles the answer; otherwise the two domains are compared, so storing an equal
  // value gives false.
  if (b("objectMode") != mode_before) return true;
  return cmd::find::Domain::from_params(dialogs::find_change_params(*this)) != before;
}

json::Value Dialog::to_json() const {
  // An object keeps its members in byte order: "fields" comes before "id".
  json::Object o;
  o.insert_or_assign("id", json::Value(id));
  o.insert_or_assign("fields", json::Value(fields));
  return json::Value(std::move(o));
}


}  // namespace qv::ui
