// References from IDML elements to styles and swatches, turned into the document's names. A style
// reference always gives a name, the one its text translates to when no style of the package made
// it; a swatch reference brings the package swatch or colour it names into the document on first use.
#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

std::string style_ref(const std::unordered_map<std::string, std::string>& names, std::string_view ref,
                      std::string_view prefix, names::StyleTable table) {
  if (const auto it = names.find(std::string(ref)); it != names.end()) return it->second;
  while (ref.starts_with(prefix)) ref.remove_prefix(prefix.size());
  return names::style_name_in(table, names::unescape_id(ref));
}

// A component scaled to whole units, halves away from zero; the clamp keeps lround defined for any
// value a colour record may hold.
long whole(float v, double scale) {
  const double x = std::isfinite(v) ? std::clamp(double(v) * scale, -1e9, 1e9) : 0.0;
  return std::lround(x);
}

std::string color_name(const Color& c) {
  if (const auto* rgb = c.as_rgb()) {
    return "R=" + std::to_string(whole(rgb->r, 255)) + " G=" + std::to_string(whole(rgb->g, 255)) +
           " B=" + std::to_string(whole(rgb->b, 255));
  }
  if (const auto* cmyk = c.as_cmyk()) return swatch::cmyk_name(cmyk->c, cmyk->m, cmyk->y, cmyk->k);
  return "K=" + std::to_string(whole(c.as_gray()->k, 100));
}

}  // namespace

std::string Importer::para_style_ref(std::string_view ref) const {
  return style_ref(para_style_names, ref, "ParagraphStyle/", names::kParagraphStyles);
}

std::string Importer::char_style_ref(std::string_view ref) const {
  return style_ref(char_style_names, ref, "CharacterStyle/", names::kCharacterStyles);
}

std::string Importer::object_style_ref(std::string_view ref) const {
  return style_ref(object_style_names, ref, "ObjectStyle/", names::kObjectStyles);
}

std::string Importer::cell_style_ref(std::string_view ref) const {
  return style_ref(cell_style_names, utf8::trim_white_space(ref), "CellStyle/", names::kCellStyles);
}

std::string Importer::table_style_ref(std::string_view ref) const {
  return style_ref(table_style_names, utf8::trim_white_space(ref), "TableStyle/", names::kTableStyles);
}

const std::unordered_set<std::string>& Importer::swatch_name_set() {
  if (swatches.size() < swatch_names_known_) {
    swatch_name_set_.clear();
    swatch_names_known_ = 0;
  }
  for (; swatch_names_known_ < swatches.size(); ++swatch_names_known_) swatch_name_set_.insert(swatches[swatch_names_known_].name);
  return swatch_name_set_;
}

bool Importer::has_swatch_named(const std::string& name) { return swatch_name_set().contains(name); }

std::string Importer::unique_swatch_name(const std::string& base) {
  const auto& taken = swatch_name_set();
  if (!taken.contains(base)) return base;
  std::size_t& n = next_suffix_.try_emplace(base, 2).first->second;
  for (;; ++n) {
    std::string candidate = base + " " + std::to_string(n);
    if (!taken.contains(candidate)) return candidate;
  }
}

std::string Importer::swatch_ref(std::string_view ref) {
  const std::string key(ref);
  if (const auto it = swatch_names.find(key); it != swatch_names.end()) return it->second;
  if (ref.empty() || ref == "n") return std::string(swatch::kNone);
  if (auto def = swatch_defs.extract(key)) {
    Swatch s = std::move(def.mapped());
    s.name = unique_swatch_name(s.name);
    std::string name = s.name;
    swatches.push_back(std::move(s));
    swatch_names.emplace(key, name);
    return name;
  }
  if (const auto it = colors.find(key); it != colors.end()) {
    std::string name = color_name(it->second);
    if (!has_swatch_named(name)) {
      Swatch s;
      s.name = name;
      s.value = SwatchValue::Color{it->second, ColorType::Process};
      s.locked = false;
      s.named = false;
      s.hidden = false;
      swatches.push_back(std::move(s));
    }
    swatch_names.emplace(key, name);
    return name;
  }
  return std::string(swatch::kNone);
}

}  // namespace qv::idml
