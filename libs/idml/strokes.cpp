// The stroke of a page item or of an object style from IDML's stroke attributes, and the lookup of an
// item's attribute through its object styles.
#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

// A stroke number as IDML writes it: the whole text a finite decimal number, white space not trimmed
// (a value with spaces around it is no number here and leaves the field alone).
std::optional<double> exact_number(std::optional<std::string_view> text) {
  if (!text || text->empty() || utf8::trim_white_space(*text).size() != text->size()) return std::nullopt;
  return xml::read_number(*text);
}

}  // namespace

namespace import {

float tint_in(double percent) { return percent < 0 ? 1.0f : float(std::min(percent / 100, 1.0)); }

}  // namespace import

std::optional<std::string> Importer::attr_or_style(const xml::El& item, std::string_view name) const {
  if (const auto own = item.get(name)) return std::string(*own);
  for (const xml::El* style : object_style_chain(item)) {
    if (const auto v = style->get(name)) return std::string(*v);
  }
  return std::nullopt;
}

Stroke Importer::stroke_from(std::span<const std::pair<std::string, std::string>> attrs, const xml::El* el) {
  // An item reads its own attribute first, then those of its object styles, nearest first; the chain is
  // the same for every attribute, so it is made once.
  std::vector<const xml::El*> chain;
  if (el) chain = object_style_chain(*el);
  const auto get = [&](std::string_view name) -> std::optional<std::string_view> {
    for (const auto& [k, v] : attrs) {
      if (k == name) return std::string_view(v);
    }
    for (const xml::El* style : chain) {
      if (const auto v = style->get(name)) return v;
    }
    return std::nullopt;
  };

  Stroke s = Stroke::none();
  if (const auto v = get("StrokeColor")) s.swatch = swatch_ref(*v);
  if (const auto v = exact_number(get("StrokeWeight"))) s.weight = *v;
  if (const auto v = exact_number(get("StrokeTint"))) s.tint = import::tint_in(*v);
  if (const auto v = get("StrokeType")) s.type = names::stroke_type_in(*v);
  if (const auto v = get("StrokeAlignment")) {
    s.align = *v == "InsideAlignment"    ? StrokeAlign::inside
              : *v == "OutsideAlignment" ? StrokeAlign::outside
                                         : StrokeAlign::center;
  }
  if (const auto v = get("EndCap")) {
    s.cap = *v == "RoundEndCap" ? Cap::round : *v == "ProjectingEndCap" ? Cap::projecting : Cap::butt;
  }
  if (const auto v = get("EndJoin")) {
    s.join = *v == "RoundEndJoin" ? Join::round : *v == "BevelEndJoin" ? Join::bevel : Join::miter;
  }
  if (const auto v = exact_number(get("MiterLimit"))) s.miter_limit = *v;
  if (const auto v = get("LeftLineEnd")) s.start = names::arrow_in(*v);
  if (const auto v = get("RightLineEnd")) s.end = names::arrow_in(*v);
  if (const auto v = get("GapColor")) s.gap_swatch = swatch_ref(*v);
  if (const auto v = exact_number(get("GapTint"))) s.gap_tint = import::tint_in(*v);
  if (const auto v = get("OverprintStroke")) s.overprint = *v == "true";
  if (const auto v = get("OverprintGap")) s.gap_overprint = *v == "true";
  return s;
}

}  // namespace qv::idml
