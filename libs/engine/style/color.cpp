// Colours given as values: the colour notation, unnamed colours and gradients, "swatch.create",
// "swatch.addToSwatches", "object.color" and "object.gradient".
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "color/gradient.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/detail/counts.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"
#include "engine/style/unique_name.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::style {
namespace {

// Turns colour and gradient values into swatches and points objects or text at them by name. A
// value is parsed, matched against the document's swatches or added to them, and fills, strokes
// and character runs then store the swatch's name with a tint. Because the name is the link,
// adding a swatch goes through unique_name, and renaming one has to follow the name wherever it is
// held. Malformed colours, kinds and stops are refused before session.edit opens; lookups and
// changes in the swatch list happen inside it.
constexpr std::string_view kCreate = "swatch.create";
constexpr std::string_view kAdd = "swatch.addToSwatches";
constexpr std::string_view kColor = "object.color";
constexpr std::string_view kGradient = "object.gradient";

// A value that, once scaled, a 32-bit float holds as a finite number; none otherwise (a component of
// 1e300 would be stored as infinity, which no file can hold and no drawing can use).
std::optional<float> to_float(double v) {
  // The range is tested on the double, because casting a value beyond the float range is undefined
  // behaviour.
  if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX)) return std::nullopt;
  return static_cast<float>(v);
}

// The numbers of `values`, divided by `scale` when any is above 1; none when one is not a number or
// leaves the float range.
template <std::size_t N>
std::optional<std::array<float, N>> components(const std::array<const json::Value*, N>& values, double scale) {
  std::array<double, N> d{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::optional<double> v = values[i] ? values[i]->as_f64() : std::nullopt;
    // A null pointer stands for a missing key, so an absent component fails like one of the wrong
    // type. `v` is tested first, which keeps is_number() from being called through null.
    if (!v || !values[i]->is_number()) return std::nullopt;
    d[i] = *v;
  }
  // One value above 1 scales the whole set: with a scale of 255, [255, 51, 0] becomes 1, 0.2, 0,
  // while [1, 0.2, 0] stays as given. Exactly 1 counts as full strength, so [1, 1, 1] is white and
  // not 1/255 of it.
  const bool scaled = std::any_of(d.begin(), d.end(), [](double v) { return v > 1; });
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::optional<float> f = to_float(scaled ? d[i] / scale : d[i]);
    if (!f) return std::nullopt;
    out[i] = *f;
  }
  return out;
}

// A whole number written out, halves away from zero, without a sign on zero.
std::string rounded(double v) {
  // The largest double has 309 digits before the point, so even that fits with its sign and
  // terminator.
  char buf[512];
  // Adding 0.0 turns a negative zero into a plain one: -0.2 rounds to -0.0, which would print as
  // "-0".
  std::snprintf(buf, sizeof buf, "%.0f", std::round(v) + 0.0);
  return buf;
}

// White to black with the midpoint halfway. apply_gradient starts from this when an object's fill
// is not a gradient.
Gradient default_gradient() {
  Gradient g;
  g.stops.push_back(GradientStop{0, Color::rgb(1, 1, 1), 1, 0.5f});
  g.stops.push_back(GradientStop{1, Color::rgb(0, 0, 0), 1, 0.5f});
  return g;
}

// Null both for an unknown name and for a swatch of another type. The pointer leads into the
// document's swatch list, so it must not be used after a swatch has been added.
const Gradient* gradient_of(const Document& doc, std::string_view name) {
  const Swatch* s = doc.swatch(name);
  const auto* g = s ? s->value.get_if<SwatchValue::Gradient>() : nullptr;
  return g ? &g->gradient : nullptr;
}

// A reported number: whole ones as integers (100, not 100.0), null when not finite.
json::Value number_or_null(double v) {
  if (!std::isfinite(v)) return json::Value();
  // The limit lies just below 2^53, up to which a double holds every whole number exactly, so the
  // cast loses nothing. Larger whole numbers stay doubles.
  if (v == std::trunc(v) && std::fabs(v) < 9e15) return json::Value(static_cast<std::int64_t>(v));
  return json::Value(v);
}

double round_half_away(double v) { return std::round(v); }

}  // namespace

// The JSON type picks the notation: a string is hex, an array is RGB and an object is CMYK. {"c":
// 100, "m": 50, "y": 0, "k": 0} gives 1, 0.5, 0, 0. All four CMYK keys are needed, while array
// entries after the third are ignored.
std::optional<Color> parse_color(const json::Value& v) {
  if (const std::optional<std::string_view> s = v.as_string()) return Color::from_hex(*s);
  if (const json::Array* a = v.if_array()) {
    if (a->size() < 3) return std::nullopt;
    const auto rgb = components<3>({&(*a)[0], &(*a)[1], &(*a)[2]}, 255);
    if (!rgb) return std::nullopt;
    return Color::rgb((*rgb)[0], (*rgb)[1], (*rgb)[2]);
  }
  if (v.if_object()) {
    const auto cmyk = components<4>({v.find("c"), v.find("m"), v.find("y"), v.find("k")}, 100);
    if (!cmyk) return std::nullopt;
    return Color::cmyk((*cmyk)[0], (*cmyk)[1], (*cmyk)[2], (*cmyk)[3]);
  }
  return std::nullopt;
}

// CMYK is written in percent, everything else as RGB on the 0 to 255 scale: RGB 1, 0.5, 0 becomes
// "R=255 G=128 B=0". Rounding lets close colours share a name, so callers pass the result through
// unique_name.
std::string automatic_name(const Color& color) {
  if (const Color::Cmyk* c = color.as_cmyk()) {
    return "C=" + rounded(double(c->c) * 100) + " M=" + rounded(double(c->m) * 100) +
           " Y=" + rounded(double(c->y) * 100) + " K=" + rounded(double(c->k) * 100);
  }
  const Rgb3 rgb = color.to_rgb();
  return "R=" + rounded(double(rgb[0]) * 255) + " G=" + rounded(double(rgb[1]) * 255) +
         " B=" + rounded(double(rgb[2]) * 255);
}

// Reuses the first process swatch of exactly this colour, so applying a colour twice adds one
// swatch at most. Spot swatches are passed over even when their colour is equal. It may append to
// the document, so it has to run inside an edit.
std::string color_swatch(Document& doc, const Color& color) {
  for (const Swatch& s : doc.swatches) {
    const auto* c = s.value.get_if<SwatchValue::Color>();
    if (c && c->color_type == ColorType::Process && c->color == color) return s.name;
  }
  std::string name = unique_name(doc.swatches, automatic_name(color));
  // The last two flags are the opposite of those create_swatch passes. add_to_swatches can later
  // clear `hidden` and, with a new name, set `named`.
  doc.swatches.push_back(Swatch{name, SwatchValue::Color{color, ColorType::Process}, false, false, true});
  return name;
}

json::Value gradient_json(std::string_view swatch, const Gradient& gradient) {
  json::Array stops;
  for (const GradientStop& s : gradient.stops) {
    json::Object o;
    o.insert_or_assign("location", number_or_null(round_half_away(double(s.offset) * 1000) / 10));
    Rgb3 rgb = s.color.to_rgb();
    std::string hex = "#";
    for (float ch : rgb) {
      // A channel that is not finite counts as 0. NaN has to be caught here, since converting it
      // to int below is undefined.
      const double c = std::isfinite(ch) ? std::clamp(double(ch), 0.0, 1.0) : 0.0;
      const int byte = std::clamp(static_cast<int>(round_half_away(c * 255)), 0, 255);
      constexpr char digits[] = "0123456789abcdef";
      // High half first: 128 is 8 times 16 plus 0 and gives "80".
      hex += digits[byte >> 4];
      hex += digits[byte & 15];
    }
    o.insert_or_assign("color", json::Value(std::move(hex)));
    o.insert_or_assign("opacity", number_or_null(round_half_away(double(s.opacity) * 100)));
    o.insert_or_assign("midpoint", number_or_null(round_half_away(double(s.midpoint) * 100)));
    stops.push_back(json::Value(std::move(o)));
  }
  json::Object out;
  out.insert_or_assign("kind", json::Value(gradient.kind == GradientKind::Radial ? "radial" : "linear"));
  out.insert_or_assign("stops", json::Value(std::move(stops)));
  out.insert_or_assign("swatch", json::Value(std::string(swatch)));
  return json::Value(std::move(out));
}

// Adds a swatch even when an equal colour is already there, unlike color_swatch. The answer
// carries the name really used, which may differ from the one asked for.
EngineResult<json::Value> create_swatch(Session& session, const json::Value& params) {
  const json::Value* given = params.if_object() ? params.find("color") : nullptr;
  if (!given) return std::unexpected(bad(kCreate, "missing color"));
  const std::optional<Color> color = parse_color(*given);
  if (!color) return std::unexpected(bad(kCreate, "bad color"));
  const json::Value* spot = params.find("spot");
  const bool is_spot = spot && spot->as_bool() == true;
  const std::string wanted = str_param(params, "name").value_or(automatic_name(*color));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::string name = unique_name(doc.swatches, wanted);
    doc.swatches.push_back(Swatch{name, SwatchValue::Color{*color, is_spot ? ColorType::Spot : ColorType::Process},
                                  false, true, false});
    json::Object out;
    out.insert_or_assign("name", json::Value(std::move(name)));
    return json::Value(std::move(out));
  });
}

// The swatch comes from `swatch` or, without it, from the fill or stroke of the first selected
// object. It is unhidden and, if `name` differs, renamed. A rename touches the swatch, the colour
// groups, the references in the document and, after the edit, the typing state; leaving one out
// would keep the old name alive there.
EngineResult<json::Value> add_to_swatches(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const json::Value* target = params.find("target");
  const bool stroke = target && target->as_string() == "stroke";
  std::optional<std::string> source = str_param(params, "swatch");
  if (!source) {
    if (d->selection.items.empty()) return std::unexpected(bad(kAdd, "select an object or give `swatch`"));
    const Item* item = d->document->item(d->selection.items.front());
    if (!item) return std::unexpected(bad(kAdd, "no such item"));
    source = stroke ? item->stroke.swatch : item->fill.swatch;
  }
  const std::optional<std::string> rename = str_param(params, "name");
  EngineResult<json::Value> result = session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const auto it = std::find_if(doc.swatches.begin(), doc.swatches.end(),
                                 [&](const Swatch& s) { return s.name == *source; });
    if (it == doc.swatches.end()) return std::unexpected(bad(kAdd, "no swatch `" + *source + "`"));
    if (it->locked) return std::unexpected(bad(kAdd, "special swatches are already listed"));
    it->hidden = false;
    json::Object out;
    // Giving the current name counts as no rename. Without this the check below would find the
    // swatch itself and refuse.
    if (!rename || *rename == *source) {
      out.insert_or_assign("name", json::Value(*source));
      return json::Value(std::move(out));
    }
    // A taken name is refused here, not varied as in create_swatch: objects refer to swatches by
    // name, so two with the same name could not be told apart.
    if (doc.swatch(*rename)) return std::unexpected(bad(kAdd, "a swatch named `" + *rename + "` exists"));
    it->name = *rename;
    it->named = true;
    for (ColorGroup& g : doc.color_groups) {
      for (std::string& member : g.swatches) {
        if (member == *source) member = *rename;
      }
    }
    if (EngineResult<bool> renamed = rename_swatch_refs(doc, *source, *rename); !renamed) {
      return std::unexpected(std::move(renamed.error()));
    }
    out.insert_or_assign("name", json::Value(*rename));
    return json::Value(std::move(out));
  });
  // Runs only after the edit has succeeded. Both successful paths put "name" in the answer, which
  // is why the result of find is dereferenced unchecked.
  if (result) {
    if (const std::optional<std::string_view> name = result->find("name")->as_string()) {
      text::rename_typing_swatch(session, *source, *name);
    }
  }
  return result;
}

// Objects are coloured when `ids` or `id` is given. Otherwise text is coloured when `text` is true
// or text or cells are selected, and the selected objects in the remaining case. An explicit id
// therefore wins over a text selection.
EngineResult<json::Value> apply_color(Session& session, const json::Value& params) {
  const json::Value* given = params.if_object() ? params.find("color") : nullptr;
  const std::optional<Color> color = given ? parse_color(*given) : std::nullopt;
  if (!color) return std::unexpected(bad(kColor, "missing or bad color"));
  const json::Value* target = params.find("target");
  const bool stroke = target && target->as_string() == "stroke";

  // Only one of these two lists gets filled, so the loop over the other does nothing in the edit
  // below.
  std::vector<ItemId> ids;
  std::vector<text::FormatTarget> texts;
  bool item_path = params.find("ids") || params.find("id");
  if (!item_path) {
    const json::Value* text_param = params.find("text");
    const bool text_wanted = text_param && text_param->as_bool() == true;
    const DocState* d = session.active_doc();
    if (!d) return std::unexpected(EngineError::no_document());
    item_path = !text_wanted && !d->selection.text && !d->selection.cells;
  }
  if (item_path) {
    EngineResult<std::vector<ItemId>> found = targets(session, params);
    if (!found) return std::unexpected(std::move(found.error()));
    ids = std::move(*found);
  } else {
    texts = text::format_targets(session);
    if (texts.empty()) return std::unexpected(bad(kColor, "select the text to colour"));
  }
  // True for exactly one target without length. On the object path `texts` is empty, so this stays
  // false.
  const bool caret = texts.size() == 1 && texts[0].start >= texts[0].end;

  EngineResult<json::Value> result = session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // Made in the same edit as the changes that use its name. For a caret it is all that this edit
    // does.
    const std::string name = color_swatch(doc, *color);
    for (const ItemId id : ids) {
      Item* item = doc.item_mut(id);
      if (!item) continue;
      if (stroke) {
        item->stroke.swatch = name;
        // The tint goes back to full, or one set for the earlier colour would weaken the new one.
        item->stroke.tint = 1;
      } else {
        item->fill.swatch = name;
        item->fill.tint = 1;
      }
    }
    if (!caret) {
      attrs::CharAttrs set;
      attrs::CharAttrFields& f = set.edit();
      (stroke ? f.stroke : f.fill) = name;
      (stroke ? f.stroke_tint : f.fill_tint) = 1.0f;
      for (const text::FormatTarget& t : texts) {
        Story* text = doc.text_story_mut(t.story, t.cell);
        if (!text) continue;
        if (t.start < t.end) {
          text->format_chars(t.start, t.end, [&](CharFormat& run) { run.over.merge(set); });
        } else if (text->text.empty() && !text->paras.empty()) {
          // An empty story has no characters to format, so its first paragraph carries the colour.
          // This writes to the paragraph directly, hence the revision count is raised by hand. An
          // empty range in a story that has text is skipped.
          text->paras.front().chars.merge(set);
          text->rev = detail::saturating_inc(text->rev);
        }
      }
    }
    json::Object out;
    out.insert_or_assign("swatch", json::Value(name));
    return json::Value(std::move(out));
  });
  // With a caret the swatch now exists but nothing uses it yet; the rest hands its name and a full
  // tint to text::format_chars. If that fails, its error becomes the answer.
  if (!result || !caret) return result;
  json::Object change;
  const std::string name(*result->find("swatch")->as_string());
  change.insert_or_assign(stroke ? "stroke" : "fill", json::Value(name));
  change.insert_or_assign(stroke ? "strokeTint" : "fillTint", json::Value(1.0));
  if (EngineResult<json::Value> typed = text::format_chars(session, json::Value(std::move(change))); !typed) {
    return std::unexpected(std::move(typed.error()));
  }
  return result;
}

// Each object starts from its own gradient, or from the default one, and then takes the kind, the
// stops and the reversal in that order. With `reverse` alone, objects with different gradients
// each keep their own stops, turned round. The answer describes the first object found and is null
// when there was none.
EngineResult<json::Value> apply_gradient(Session& session, const json::Value& params) {
  const json::Value none;
  const json::Value& p = params.if_object() ? params : none;
  std::optional<GradientKind> kind;
  if (const std::optional<std::string> k = str_param(p, "kind")) {
    if (*k == "linear") {
      kind = GradientKind::Linear;
    } else if (*k == "radial") {
      kind = GradientKind::Radial;
    } else {
      return std::unexpected(bad(kGradient, "unknown kind " + *k));
    }
  }
  std::optional<std::vector<GradientStop>> stops;
  if (const json::Value* given = p.find("stops"); given && given->if_array()) {
    std::vector<GradientStop> list;
    for (const json::Value& s : *given->if_array()) {
      const json::Value* c = s.if_object() ? s.find("color") : nullptr;
      const std::optional<Color> color = c ? parse_color(*c) : std::nullopt;
      if (!color) return std::unexpected(bad(kGradient, "a stop needs a color"));
      // Percentages; a value a float cannot hold after the division is refused like a bad stop.
      const auto percent = [&](std::string_view key, double fallback) -> std::optional<float> {
        const json::Value* v = s.find(key);
        const std::optional<double> n = v && v->is_number() ? v->as_f64() : std::nullopt;
        // A missing or non-numeric entry takes the fallback, so a stop with just a colour gets
        // location 0, opacity 1 and midpoint 0.5. A location of 25 becomes 0.25.
        return to_float(n.value_or(fallback) / 100);
      };
      const std::optional<float> location = percent("location", 0);
      const std::optional<float> opacity = percent("opacity", 100);
      const std::optional<float> midpoint = percent("midpoint", 50);
      if (!location || !opacity || !midpoint) return std::unexpected(bad(kGradient, "a stop needs a color"));
      // Only the midpoint is held to limits: 5 percent becomes 0.13 and 95 becomes 0.87. Location
      // and opacity are stored as given.
      list.push_back(GradientStop{*location, *color, *opacity, std::clamp(*midpoint, 0.13f, 0.87f)});
    }
    if (list.size() < 2) return std::unexpected(bad(kGradient, "a gradient needs at least two stops"));
    stops = std::move(list);
  }
  const json::Value* reverse_param = p.find("reverse");
  const bool reverse = reverse_param && reverse_param->as_bool() == true;
  const json::Value* angle_param = p.find("angle");
  const std::optional<double> angle =
      angle_param && angle_param->is_number() ? angle_param->as_f64() : std::nullopt;
  const std::optional<Point> from = point_param(p, "from");
  const std::optional<Point> to = point_param(p, "to");
  EngineResult<std::vector<ItemId>> ids = targets(session, p);
  if (!ids) return std::unexpected(std::move(ids.error()));

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    json::Value result;
    bool first = true;
    for (const ItemId id : *ids) {
      const Item* read = doc.item(id);
      if (!read) continue;
      const Gradient* base_swatch = gradient_of(doc, read->fill.swatch);
      // Works on a copy, so the swatch that other objects may share stays as it is.
      Gradient g = base_swatch ? *base_swatch : default_gradient();
      if (kind) g.kind = *kind;
      if (stops) {
        g.stops = *stops;
        g.sort();
      }
      // Comes after the new stops are in place, so it turns those and not the ones they replace.
      if (reverse) g.reverse();
      std::string name;
      // An unchanged gradient keeps its own swatch. The search below could otherwise settle on an
      // equal one that stands earlier in the list under another name.
      if (base_swatch && *base_swatch == g) {
        name = read->fill.swatch;
      } else {
        const auto same = std::find_if(doc.swatches.begin(), doc.swatches.end(), [&](const Swatch& s) {
          const auto* sg = s.value.get_if<SwatchValue::Gradient>();
          return sg && sg->gradient == g;
        });
        if (same != doc.swatches.end()) {
          name = same->name;
        } else {
          // Later objects in the loop that arrive at the same gradient find this swatch in the
          // search above and share it.
          name = unique_name(doc.swatches, "Gradient");
          doc.swatches.push_back(Swatch{name, SwatchValue::Gradient{g}, false, false, true});
        }
      }
      // Spread points into the item: through the inverse of its full transform, unless that
      // transform collapses the plane (then the vector is kept; a near-singular inverse would throw
      // the points out of range).
      std::optional<GradientLine> line;
      if (from && to) {
        if (const std::optional<ItemLocation> at = doc.find(id)) {
          const Affine full = doc.parent_xf(*at) * read->xf;
          if (std::fabs(full.determinant()) >= 1e-12) {
            if (const std::optional<Affine> inv = full.inverse()) {
              const Point a = inv->apply(*from), b = inv->apply(*to);
              // Equal or nearly equal points give no direction, so `line` stays empty and no new
              // vector is set. The distance is measured after the mapping, in the item's own
              // coordinates.
              if (std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y) &&
                  std::hypot(b.x - a.x, b.y - a.y) > 1e-6) {
                line = GradientLine{a.x, a.y, b.x, b.y};
              }
            }
          }
        }
      }
      Item* item = doc.item_mut(id);
      item->fill.swatch = name;
      item->fill.tint = 1;
      // A new angle drops the stored vector. The line is set after this, so when both are given
      // the angle is stored and the vector from the points stays.
      if (angle) {
        item->fill.gradient_angle = *angle;
        item->fill.gradient_vector.reset();
      }
      if (line) item->fill.gradient_vector = line;
      if (first) {
        result = gradient_json(name, g);
        first = false;
      }
    }
    return result;
  });
}

}  // namespace qv::cmd::style
