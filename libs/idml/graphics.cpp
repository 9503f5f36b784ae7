// The colour resources of a package: named colours, tints and gradients become document swatches in
// the order of the package's colour groups; unnamed colours and gradients wait in `colors` and
// `swatch_defs` until a reference names them (Importer::swatch_ref). Also the paper colour, stroke
// styles, ink settings and colour groups.
#include <algorithm>
#include <cmath>

#include "color/lab.hpp"
#include "idml/detail/read.hpp"
#include "idml/importer.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace {

using detail::only_true;

// A swatch read from the package, before it joins the document; `base_ref` is the IDML reference a
// tint was made from, so that the tint follows its base when that is renamed on appending.
struct Pending {
  std::string self;
  Swatch swatch;
  std::string base_ref;
};

bool unnamed(std::optional<std::string_view> name) { return !name || name->empty() || *name == "$ID/"; }

// L*a*b* (D50) to sRGB, in 32-bit floats as IDML's own colour values are.
Color lab_color(float l, float a, float b) {
  const float fy = (l + 16) / 116;
  const float fx = fy + a / 500;
  const float fz = fy - b / 200;
  const float fx3 = fx * fx * fx, fz3 = fz * fz * fz;
  const float x = fx3 > cms::lab::kEpsilon ? fx3 : (116 * fx - 16) / cms::lab::kKappa;
  const float y = l > 8.000001f ? fy * fy * fy : l / cms::lab::kKappa;
  const float z = fz3 > cms::lab::kEpsilon ? fz3 : (116 * fz - 16) / cms::lab::kKappa;
  const Rgb3 rgb = cms::lab::xyz_to_srgb({0.96422f * x, y, 0.82521f * z});
  return Color::rgb(rgb[0], rgb[1], rgb[2]);
}

// The colour of a Color element; none when its value has too few numbers for its space.
std::optional<Color> color_of(const xml::El& el) {
  const std::vector<double> n = import::numbers_in(el.get("ColorValue").value_or(""));
  const auto space = el.get("Space");
  if (space == "RGB") {
    if (n.size() < 3) return std::nullopt;
    return Color::rgb(float(n[0] / 255), float(n[1] / 255), float(n[2] / 255));
  }
  if (space == "LAB") {
    if (n.size() < 3) return std::nullopt;
    return lab_color(float(n[0]), float(n[1]), float(n[2]));
  }
  if (n.size() < 4) return std::nullopt;
  return Color::cmyk(float(n[0] / 100), float(n[1] / 100), float(n[2] / 100), float(n[3] / 100));
}

Swatch swatch_of(std::string name, SwatchValue value, bool named) {
  Swatch s;
  s.name = std::move(name);
  s.value = std::move(value);
  s.locked = false;
  s.named = named;
  s.hidden = false;
  return s;
}

void read_colors(Importer& im, std::span<const xml::El> elements, std::vector<Pending>& local) {
  for (const xml::El& el : elements) {
    if (el.local() != "Color") continue;
    const auto self = el.get("Self");
    if (!self) continue;
    auto color = color_of(el);
    if (!color) continue;
    const ColorType type = el.get("Model") == "Spot" ? ColorType::Spot : ColorType::Process;
    if (*self == "Color/Registration" || *self == "Color/Black") continue;
    if (*self == "Color/Paper") {
      if (const auto* c = color->as_cmyk(); c && c->c == 0 && c->m == 0 && c->y == 0 && c->k == 0)
        color = Color::rgb(1, 1, 1);
      for (Swatch& s : im.swatches) {
        if (s.name == swatch::kPaper) s.value = SwatchValue::Paper{*color};
      }
      continue;
    }
    const auto name = el.get("Name");
    if (el.get("Visible") == "false" || unnamed(name) || el.get("Model") == "Registration") {
      im.colors.insert_or_assign(std::string(*self), *color);
      continue;
    }
    const bool named = name->size() == 1 || !(name->starts_with("C=") || name->starts_with("R="));
    im.swatch_names.insert_or_assign(std::string(*self), std::string(*name));
    local.push_back({std::string(*self), swatch_of(std::string(*name), SwatchValue::Color{*color, type}, named), {}});
  }
}

void read_tints(Importer& im, std::span<const xml::El> elements, std::vector<Pending>& local) {
  for (const xml::El& el : elements) {
    if (el.local() != "Tint") continue;
    const auto self = el.get("Self");
    if (!self) continue;
    const auto base_ref = el.get("BaseColor");
    const std::string base = base_ref ? im.swatch_ref(*base_ref) : std::string(swatch::kBlack);
    const double t = el.num("TintValue").value_or(100);
    const auto name = el.get("Name");
    std::string tint_name = unnamed(name) ? base + " " + names::num(t) + "%" : std::string(*name);
    im.swatch_names.insert_or_assign(std::string(*self), tint_name);
    local.push_back({std::string(*self), swatch_of(std::move(tint_name), SwatchValue::Tint{base, float(t / 100)}, true),
                     std::string(base_ref.value_or(""))});
  }
}

void read_stroke_styles(Importer& im, std::span<const xml::El> elements) {
  for (const xml::El& el : elements) {
    const std::string_view local = el.local();
    if (local != "DashedStrokeStyle" && local != "StripedStrokeStyle" && local != "DottedStrokeStyle") continue;
    const auto self = el.get("Self");
    const auto name = el.get("Name");
    if (!self || !name) continue;
    StrokeStyleDef def;
    def.name = std::string(*name);
    if (local == "DashedStrokeStyle") {
      def.kind = StrokeType::Dashed{import::numbers_in(el.get("DashArray").value_or(""))};
    } else if (local == "StripedStrokeStyle") {
      const std::vector<double> n = import::numbers_in(el.get("StripeArray").value_or(""));
      StrokeType::Stripes stripes;
      for (std::size_t i = 0; i + 1 < n.size(); i += 2) stripes.bands.push_back({n[i] / 100, (n[i + 1] - n[i]) / 100});
      def.kind = std::move(stripes);
    } else {
      def.kind = StrokeType::Plain<StrokeType::Kind::dotted>{};
    }
    im.stroke_styles.push_back(std::move(def));
  }
}

void read_inks(Importer& im, std::span<const xml::El> elements) {
  for (const xml::El& el : elements) {
    if (el.local() != "Ink") continue;
    const std::string name(el.get("Name").value_or(""));
    if (name.starts_with("$ID/") || name == "Process Cyan" || name == "Process Magenta" || name == "Process Yellow" ||
        name == "Process Black")
      continue;
    if (only_true(el, "ConvertToProcess")) im.inks.to_process.push_back(name);
    const auto alias = el.get("AliasInkName");
    if (alias && !alias->empty() && *alias != name && !alias->starts_with("$ID/"))
      im.inks.aliases.emplace_back(name, std::string(*alias));
  }
}

// What gradient stops look up: the unnamed colours, and the package's colour and tint swatches read
// so far with the document's swatches, each by name and by Self, so that a stop costs no walk over
// every swatch.
class StopColors {
 public:
  StopColors(const Importer& im, const std::vector<Pending>& local) : im_(im) {
    for (const Swatch& s : im.swatches) all_.push_back(s);
    for (const Pending& p : local) all_.push_back(p.swatch);
    for (std::size_t i = 0; i < all_.size(); ++i) by_name_.try_emplace(all_[i].name, i);
    const std::size_t first_local = im.swatches.size();
    for (std::size_t i = 0; i < local.size(); ++i) by_self_.try_emplace(local[i].self, first_local + i);
  }

  // An unnamed colour, a built-in one, or a colour or tint swatch of the package; black when the
  // reference names nothing of these.
  Color of(std::optional<std::string_view> ref) const {
    if (!ref) return Color::rgb(0, 0, 0);
    if (const auto it = im_.colors.find(std::string(*ref)); it != im_.colors.end()) return it->second;
    if (*ref == "Color/Registration") return Color::cmyk(1, 1, 1, 1);
    if (*ref == "Color/Black") return Color::cmyk(0, 0, 0, 1);
    if (*ref == "Color/Paper") return Color::rgb(1, 1, 1);
    const auto at = by_self_.find(std::string(*ref));
    if (at == by_self_.end()) return Color::rgb(0, 0, 0);
    const Swatch& s = all_[at->second];
    if (const auto* c = s.value.get_if<SwatchValue::Color>()) return c->color;
    if (const auto* t = s.value.get_if<SwatchValue::Tint>()) return tint(*t).value_or(Color::rgb(0, 0, 0));
    return Color::rgb(0, 0, 0);
  }

 private:
  // swatch::resolve over the tint's chain of bases alone, which gives what it gives over the whole
  // list since each name is looked up to its first swatch either way.
  std::optional<Color> tint(const SwatchValue::Tint& t) const {
    std::vector<Swatch> chain;
    std::string name = t.base;
    for (int steps = 0; steps < 64; ++steps) {
      const auto it = by_name_.find(name);
      if (it == by_name_.end()) break;
      chain.push_back(all_[it->second]);
      const auto* next = chain.back().value.get_if<SwatchValue::Tint>();
      if (!next) break;
      name = next->base;
    }
    return swatch::resolve(chain, t.base, t.tint);
  }

  const Importer& im_;
  std::vector<Swatch> all_;
  std::unordered_map<std::string, std::size_t> by_name_, by_self_;
};

void read_gradients(Importer& im, std::span<const xml::El> elements, std::vector<Pending>& local) {
  // Gradients name colours and tints only, so what they look up is complete before the first one.
  const StopColors colors(im, local);
  for (const xml::El& el : elements) {
    if (el.local() != "Gradient") continue;
    const auto self = el.get("Self");
    if (!self) continue;
    Gradient g;
    g.kind = el.get("Type") == "Radial" ? GradientKind::Radial : GradientKind::Linear;
    for (const xml::Node& n : el.children) {
      const xml::El* stop = n.el();
      if (!stop || stop->local() != "GradientStop") continue;
      GradientStop s;
      s.color = colors.of(stop->get("StopColor"));
      s.offset = float(stop->num("Location").value_or(0) / 100);
      s.opacity = 1;
      s.midpoint = 0.5f;
      if (const auto mid = stop->num("Midpoint"); mid && !g.stops.empty()) g.stops.back().midpoint = float(*mid / 100);
      g.stops.push_back(s);
    }
    const auto name = el.get("Name");
    if (el.get("Visible") == "false" || unnamed(name)) {
      im.swatch_defs.insert_or_assign(std::string(*self), swatch_of("Gradient", SwatchValue::Gradient{std::move(g)}, false));
      continue;
    }
    im.swatch_names.insert_or_assign(std::string(*self), std::string(*name));
    local.push_back({std::string(*self), swatch_of(std::string(*name), SwatchValue::Gradient{std::move(g)}, true), {}});
  }
}

// The swatches in the order of the colour groups' members; the others keep their order after them.
void order_by_groups(std::span<const xml::El> elements, std::vector<Pending>& local) {
  std::unordered_map<std::string, std::size_t> position;
  for (const xml::El& el : elements) {
    if (el.local() != "ColorGroup") continue;
    for (const xml::Node& n : el.children) {
      const xml::El* member = n.el();
      if (!member || member->local() != "ColorGroupSwatch") continue;
      if (const auto ref = member->get("SwatchItemRef")) position.try_emplace(std::string(*ref), position.size());
    }
  }
  if (position.empty()) return;
  const auto rank = [&](const Pending& p) {
    const auto it = position.find(p.self);
    return it == position.end() ? position.size() : it->second;
  };
  std::stable_sort(local.begin(), local.end(), [&](const Pending& a, const Pending& b) { return rank(a) < rank(b); });
}

void append_swatches(Importer& im, std::vector<Pending>& local) {
  const std::size_t first = im.swatches.size();
  for (Pending& p : local) {
    if (std::string name = im.unique_swatch_name(p.swatch.name); name != p.swatch.name) {
      p.swatch.name = std::move(name);
      im.swatch_names.insert_or_assign(p.self, p.swatch.name);
    }
    im.swatches.push_back(std::move(p.swatch));
  }
  // A tint of a package swatch that was renamed above follows it, rather than pointing at the other
  // swatch of the old name.
  for (std::size_t i = 0; i < local.size(); ++i) {
    auto* tint = std::get_if<SwatchValue::Tint>(&im.swatches[first + i].value.value);
    if (!tint || local[i].base_ref.empty()) continue;
    if (const auto it = im.swatch_names.find(local[i].base_ref); it != im.swatch_names.end()) tint->base = it->second;
  }
}

void read_color_groups(Importer& im, std::span<const xml::El> elements) {
  for (const xml::El& el : elements) {
    if (el.local() != "ColorGroup" || only_true(el, "IsRootColorGroup")) continue;
    ColorGroup group;
    group.name = std::string(el.get("Name").value_or("Color Group"));
    for (const xml::Node& n : el.children) {
      const xml::El* member = n.el();
      if (!member || member->local() != "ColorGroupSwatch") continue;
      const auto ref = member->get("SwatchItemRef");
      if (!ref) continue;
      if (const auto it = im.swatch_names.find(std::string(*ref)); it != im.swatch_names.end())
        group.swatches.push_back(it->second);
    }
    im.color_groups.push_back(std::move(group));
  }
}

}  // namespace

void Importer::graphics(std::span<const xml::El> elements) {
  std::vector<Pending> local;
  read_colors(*this, elements, local);
  read_tints(*this, elements, local);
  read_stroke_styles(*this, elements);
  read_inks(*this, elements);
  read_gradients(*this, elements, local);
  order_by_groups(elements, local);
  append_swatches(*this, local);
  read_color_groups(*this, elements);
}

}  // namespace qv::idml
