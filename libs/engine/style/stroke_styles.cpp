// "strokeStyle.list", "strokeStyle.new" and "strokeStyle.delete": the document's custom stroke styles.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/items/stroke.hpp"
#include "engine/command.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/strokes.hpp"
#include "format/stroke_type.hpp"

namespace qv::cmd::strokes {
namespace {

// Reads and changes the `stroke_styles` list of the active document. `define` turns the request
// into a complete StrokeType through `dashes` or `stripes` before it enters session.edit, so a
// request with bad parameters fails before the list is touched. `list` only reads the document,
// while `define` and `remove` change it inside session.edit and match styles by exact name.
constexpr std::string_view kNew = "strokeStyle.new";
constexpr std::string_view kDelete = "strokeStyle.delete";
constexpr std::string_view kStripesNeeded = "stripes need `bands`: [[start, width], …] inside 0–1";
// A band may end a rounding error past the far edge: 0.1 + 0.9 need not add up to exactly 1.
constexpr double kBandSlack = 1.000000001;

// Elements that aren't numbers are dropped and the rest close up, so [6, "x", 2] gives {6, 2}.
std::vector<double> numbers_of(const json::Array& array) {
  std::vector<double> out;
  for (const json::Value& v : array) {
    if (const std::optional<double> n = v.is_number() ? v.as_f64() : std::nullopt) out.push_back(*n);
  }
  return out;
}

EngineResult<StrokeType> dashes(const json::Value& params) {
  const json::Value* given = params.find("pattern");
  if (!given) return StrokeType(StrokeType::Dashed{{12, 4}});
  std::vector<double> pattern;
  if (const json::Array* array = given->if_array()) pattern = numbers_of(*array);
  // none_of is true for an empty list, so this one test also rejects a `pattern` that is no array
  // or holds no numbers. One positive length is enough: [0, 6] passes, [0, 0] fails.
  if (std::none_of(pattern.begin(), pattern.end(), [](double d) { return d > 0; })) {
    return std::unexpected(bad(kNew, "a dash `pattern` needs a positive length"));
  }
  return StrokeType(StrokeType::Dashed{std::move(pattern)});
}

EngineResult<StrokeType> stripes(const json::Value& params) {
  std::vector<Band> bands;
  const json::Value* given = params.find("bands");
  if (const json::Array* array = given ? given->if_array() : nullptr) {
    for (const json::Value& element : *array) {
      const json::Array* pair = element.if_array();
      if (!pair) continue;
      const std::vector<double> n = numbers_of(*pair);
      if (n.size() != 2) continue;
      // Clamping comes before the check below, so [-0.2, 0.5] is kept as start 0, width 0.5.
      bands.push_back(Band{std::clamp(n[0], 0.0, 1.0), std::clamp(n[1], 0.0, 1.0)});
    }
  }
  // Elements that aren't pairs were skipped above, but one unusable pair fails the whole request:
  // [0.5, 0.7] ends at 1.2. all_of is true for no bands, hence the separate empty test.
  const bool usable = !bands.empty() && std::all_of(bands.begin(), bands.end(), [](const Band& b) {
    return b.width > 0 && b.start + b.width <= kBandSlack;
  });
  if (!usable) return std::unexpected(bad(kNew, std::string(kStripesNeeded)));
  return StrokeType(StrokeType::Stripes{std::move(bands)});
}

}  // namespace

EngineResult<json::Value> list(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  json::Array out;
  for (const StrokeStyleDef& def : d->document->stroke_styles) out.push_back(json::to_value(def));
  return json::Value(std::move(out));
}

EngineResult<json::Value> define(Session& session, const json::Value& params) {
  const std::string name(utf8::trim_white_space(str_param(params, "name").value_or("")));
  if (name.empty()) return std::unexpected(bad(kNew, "`name` required"));
  const std::string type = str_param(params, "type").value_or("stripes");
  // A dotted style takes no further parameters, so `pattern` and `bands` are ignored for it.
  EngineResult<StrokeType> kind = type == "dot"       ? EngineResult<StrokeType>(StrokeType::of(StrokeType::Kind::dotted))
                                  : type == "dash"    ? dashes(params)
                                  : type == "stripes" ? stripes(params)
                                                      : std::unexpected(bad(kNew, "unknown type `" + type + "` (stripes, dash, dot)"));
  if (!kind) return std::unexpected(std::move(kind.error()));

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // Erasing before appending keeps the name unique and moves a redefined style to the end: A, B,
    // C with A redefined becomes B, C, A.
    std::erase_if(doc.stroke_styles, [&](const StrokeStyleDef& d) { return d.name == name; });
    doc.stroke_styles.push_back(StrokeStyleDef{name, std::move(*kind)});
    json::Object out;
    out.insert_or_assign("name", json::Value(name));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> remove(Session& session, const json::Value& params) {
  // The name isn't trimmed here as it is in `define`, so it must match the stored one exactly.
  const std::string name = str_param(params, "name").value_or("");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // The erase itself is the lookup: a count of 0 means nothing matched and the list is
    // unchanged.
    if (std::erase_if(doc.stroke_styles, [&](const StrokeStyleDef& d) { return d.name == name; }) == 0) {
      return std::unexpected(bad(kDelete, "no stroke style `" + name + "`"));
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::strokes
