// The open dialog's record: defaults by id, typed reads, the one outside write and the JSON form.
#include <cmath>
#include <cstdlib>

#include "base/json_write.hpp"
#include "base/utf8.hpp"
#include "engine/find/context.hpp"
#include "geom/units.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/state.hpp"

namespace qv::ui {

namespace {

using Default = std::pair<std::string_view, json::Value>;

// The constant defaults of an id, or none.
std::vector<Default> defaults_of(std::string_view id) {
  const auto text = [](std::string_view t) { return json::Value(t); };
  const auto num = [](std::uint64_t n) { return json::Value(n); };
  if (id == "qrCode") return {{"type", text("url")}, {"content", text("https://")}, {"color", text("[Black]")}};
  if (id == "goToPage") return {{"page", text("1")}};
  if (id == "pdfExport") {
    return {{"preset", text("Desktop Printing")}, {"standard", text("none")}, {"compressImages", false},
            {"flatten", text("")},  {"spreads", false},         {"bleed", true},
            {"marksCrop", false},   {"marksBleed", false},      {"marksPageInfo", false},
            {"marksWeight", text("0.25")}, {"marksOffset", text("6")}, {"tagged", true}};
  }
  if (id == "insertXref") {
    return {{"linkTo", text("paragraph")}, {"style", text("")}, {"target", text("")}, {"format", text("")}};
  }
  if (id == "findChange") {
    return {{"find", text("")},          {"change", text("")},     {"grep", false},
            {"caseSensitive", false},    {"wholeWord", false},     {"scope", text("document")}};
  }
  if (id == "insertTable") {
    return {{"bodyRows", num(4)}, {"columns", num(4)}, {"headerRows", num(0)}, {"footerRows", num(0)}};
  }
  if (id == "newDocument") {
    return {{"preset", text("Letter")},      {"width", text("51p0")},        {"height", text("66p0")},
            {"pages", num(1)},               {"facingPages", true},          {"columns", num(1)},
            {"gutter", text("1p0")},         {"marginTop", text("3p0")},     {"marginBottom", text("3p0")},
            {"marginInside", text("3p0")},   {"marginOutside", text("3p0")}, {"bleed", text("0p0")},
            {"primaryTextFrame", false}};
  }
  return {};
}

void adjust(Dialog& d) {
  if (d.id == "frameSize") {
    for (const char* key : {"width", "height"}) {
      const json::Value* v = d.field(key);
      if (v == nullptr || !v->is_number()) continue;
      const double points = v->as_f64().value_or(0);
      if (std::isfinite(points)) d.set(key, units::format_measure_prec(Unit::picas, 3, points));
    }
  } else if (d.id == "footnoteOptions") {
    if (std::optional<json::Value> rule = d.fields.take("rule")) {
      if (const json::Object* o = rule->if_object()) {
        for (const json::Member& m : o->members()) d.set("rule." + std::string(m.key), m.value);
      }
    }
    const json::Value* sep = d.field("separator");
    const auto text = sep ? sep->as_string() : std::nullopt;
    d.set("separator", dialogs::toc_separator_shown(text.value_or("")));
    if (d.field("tab") == nullptr) d.set("tab", "numbering");
  } else if (d.id == "paragraphStyleOptions" || d.id == "characterStyleOptions") {
    if (d.field("section") == nullptr) d.set("section", "general");
  }
}

std::optional<double> finite(double v) {
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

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

Dialog Dialog::new_(std::string id, const json::Value& fields) {
  Dialog d;
  d.id = std::move(id);
  if (const json::Object* o = fields.if_object()) d.fields = *o;
  for (auto& [key, value] : defaults_of(d.id)) {
    if (d.fields.find(key) == nullptr) d.fields.insert_or_assign(key, std::move(value));
  }
  adjust(d);
  return d;
}

bool Dialog::b(std::string_view key) const {
  const json::Value* v = field(key);
  return v != nullptr && v->as_bool() == true;
}

std::optional<double> Dialog::n(std::string_view key) const {
  const json::Value* v = field(key);
  if (v == nullptr) return std::nullopt;
  if (v->is_number()) return finite(v->as_f64().value_or(NAN));
  const auto t = v->as_string();
  if (!t) return std::nullopt;
  const std::string text(utf8::trim_white_space(*t));
  if (text.empty()) return std::nullopt;
  // Decimal notation only: no hexadecimal, no "inf" or "nan" words.
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  }
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return finite(value);
}

std::optional<double> Dialog::m(std::string_view key) const { return measure(field(key), Unit::picas); }
std::optional<double> Dialog::pt(std::string_view key) const { return measure(field(key), Unit::points); }

std::string Dialog::s(std::string_view key) const {
  const json::Value* v = field(key);
  if (v == nullptr) return {};
  if (auto t = v->as_string()) return std::string(*t);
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
  const auto before = cmd::find::Domain::from_params(dialogs::find_change_params(*this));
  set(key, std::move(value));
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

namespace dialogs {

json::Value find_change_params(const Dialog& d) {
  json::Object o;
  o.insert_or_assign("find", d.s("find"));
  o.insert_or_assign("change", d.s("change"));
  o.insert_or_assign("grep", d.b("grep"));
  o.insert_or_assign("caseSensitive", d.b("caseSensitive"));
  o.insert_or_assign("wholeWord", d.b("wholeWord"));
  o.insert_or_assign("scope", d.s("scope"));
  if (const json::Value* story = d.field("story")) o.insert_or_assign("story", *story);
  return json::Value(std::move(o));
}

}  // namespace dialogs

}  // namespace qv::ui
