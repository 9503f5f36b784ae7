// How items are stroked and seen through: "object.stroke", "object.opacity", the effect commands
// (shadows, glows, bevel, satin, directional and basic feather), "object.transparencyGroup" and
// "object.globalLight". The item commands change every target through set_flag; the effects are
// only stored here, whoever draws or exports them bounds their sizes.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color/gradient.hpp"
#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/reading.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"
#include "format/stroke_type.hpp"

namespace qv::cmd::object {
namespace {

constexpr std::string_view kStroke = "object.stroke";
constexpr std::string_view kOpacity = "object.opacity";
constexpr std::string_view kGlobalLight = "object.globalLight";

// The 32-bit form of a number stored as given: a number past the float range becomes the largest
// float of its sign rather than an infinity, which no file can hold and which would keep the document
// from being saved.
float to_f32(double v) { return static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX))); }

bool stroke_shows(const Stroke& s) { return s.swatch != swatch::kNone && s.weight > 0; }

// What "object.stroke" sets, read once before the edit.
struct StrokeRequest {
  std::optional<std::string> swatch;
  std::optional<float> tint;
  std::optional<double> weight;
  std::optional<double> miter_limit;
  std::optional<std::string> gap_swatch;
  std::optional<float> gap_tint;
  std::optional<bool> gap_overprint;
  std::optional<StrokeAlign> align;
  std::optional<StrokeType> type;
  std::optional<Cap> cap;
  std::optional<Join> join;
  std::optional<Arrowhead> start;
  std::optional<Arrowhead> end;
  // Only `tint` beside `ids`: the Swatches panel's Tint field, which must not give a stroke to items
  // that have none.
  bool tint_only = false;
  // `swatch` present in any form: an unstroked item then keeps its own stroke settings.
  bool names_swatch = false;

  void apply(Stroke& s) const {
    if (swatch) s.swatch = *swatch;
    if (tint) s.tint = *tint;
    if (weight) s.weight = std::max(*weight, 0.0);
    if (miter_limit) s.miter_limit = std::clamp(*miter_limit, 1.0, 500.0);
    if (gap_swatch) s.gap_swatch = *gap_swatch;
    if (gap_tint) s.gap_tint = *gap_tint;
    if (gap_overprint) s.gap_overprint = *gap_overprint;
    if (align) s.align = *align;
    if (type) s.type = *type;
    if (cap) s.cap = *cap;
    if (join) s.join = *join;
    if (start) s.start = *start;
    if (end) s.end = *end;
  }
};

StrokeRequest read_stroke(const json::Value& params) {
  StrokeRequest r;
  r.swatch = str_param(params, "swatch");
  if (const std::optional<double> t = number_param(params, "tint")) r.tint = to_f32(*t);
  r.weight = number_param(params, "weight");
  r.miter_limit = number_param(params, "miterLimit");
  r.gap_swatch = str_param(params, "gapSwatch");
  if (const std::optional<double> t = number_param(params, "gapTint")) r.gap_tint = to_f32(*t);
  r.gap_overprint = bool_param(params, "gapOverprint");
  r.align = kind_at<StrokeAlign>(params, "align");
  // The stroke type only in its tagged-object form.
  if (const json::Value* v = params.find("type"); v && v->if_object()) {
    if (json::Result<StrokeType> t = json::read<StrokeType>(*v)) r.type = std::move(*t);
  }
  r.cap = kind_at<Cap>(params, "cap");
  r.join = kind_at<Join>(params, "join");
  r.start = kind_at<Arrowhead>(params, "start");
  r.end = kind_at<Arrowhead>(params, "end");
  if (const json::Object* o = params.if_object(); o && o->find("tint")) {
    r.tint_only = std::all_of(o->begin(), o->end(), [](const json::Member& m) {
      return m.key.view() == "tint" || m.key.view() == "ids";
    });
  }
  r.names_swatch = params.find("swatch") != nullptr;
  return r;
}

// ---- The effects ----
//
// One table for the seven effect commands: each reads `on` and then the keys of its record's row,
// every one stored as given when it has its JSON type (a number, a bool, or a string naming a swatch,
// which is not looked up) and left alone otherwise. Sizes, distances and opacities are not clamped:
// files and peers carry them as they are.

template <typename E>
struct EffectKey {
  std::string_view key;
  double E::*number = nullptr;
  float E::*opacity = nullptr;
  bool E::*flag = nullptr;
  std::string E::*colour = nullptr;
};

template <typename E>
struct EffectRow {
  E Effects::*record;
  std::span<const EffectKey<E>> keys;
};

constexpr EffectKey<DropShadow> kDropShadowKeys[] = {
    {"distance", &DropShadow::distance},          {"angle", &DropShadow::angle},
    {.key = "globalLight", .flag = &DropShadow::global_light},
    {.key = "opacity", .opacity = &DropShadow::opacity}, {"size", &DropShadow::size},
    {"spread", &DropShadow::spread},              {.key = "color", .colour = &DropShadow::color},
};
constexpr EffectKey<InnerShadow> kInnerShadowKeys[] = {
    {"distance", &InnerShadow::distance},         {"angle", &InnerShadow::angle},
    {.key = "globalLight", .flag = &InnerShadow::global_light},
    {.key = "opacity", .opacity = &InnerShadow::opacity}, {"size", &InnerShadow::size},
    {"choke", &InnerShadow::choke},               {.key = "color", .colour = &InnerShadow::color},
};
constexpr EffectKey<OuterGlow> kOuterGlowKeys[] = {
    {.key = "opacity", .opacity = &OuterGlow::opacity}, {"size", &OuterGlow::size},
    {"spread", &OuterGlow::spread},                      {.key = "color", .colour = &OuterGlow::color},
};
constexpr EffectKey<InnerGlow> kInnerGlowKeys[] = {
    {.key = "opacity", .opacity = &InnerGlow::opacity}, {"size", &InnerGlow::size},
    {"choke", &InnerGlow::choke},                        {.key = "center", .flag = &InnerGlow::center},
    {.key = "color", .colour = &InnerGlow::color},
};
constexpr EffectKey<Bevel> kBevelKeys[] = {
    {"size", &Bevel::size},
    {"depth", &Bevel::depth},
    {"angle", &Bevel::angle},
    {.key = "globalLight", .flag = &Bevel::global_light},
    {.key = "highlightOpacity", .opacity = &Bevel::highlight_opacity},
    {.key = "shadowOpacity", .opacity = &Bevel::shadow_opacity},
    {.key = "highlight", .colour = &Bevel::highlight},
    {.key = "shadow", .colour = &Bevel::shadow},
};
constexpr EffectKey<Satin> kSatinKeys[] = {
    {.key = "opacity", .opacity = &Satin::opacity}, {"angle", &Satin::angle},
    {"distance", &Satin::distance},                  {"size", &Satin::size},
    {.key = "invert", .flag = &Satin::invert},       {.key = "color", .colour = &Satin::color},
};
// Its widths follow rules of their own (feather_widths below).
constexpr std::span<const EffectKey<DirectionalFeather>> kDirectionalFeatherKeys{};

template <typename E>
void apply_keys(E& effect, const json::Value& params, std::span<const EffectKey<E>> keys) {
  for (const EffectKey<E>& k : keys) {
    const json::Value* v = params.find(k.key);
    if (!v) continue;
    if (k.number && v->is_number()) {
      effect.*k.number = *v->as_f64();
    } else if (k.opacity && v->is_number()) {
      effect.*k.opacity = to_f32(*v->as_f64());
    } else if (k.flag && v->as_bool()) {
      effect.*k.flag = *v->as_bool();
    } else if (k.colour && v->if_string()) {
      effect.*k.colour = v->if_string()->str();
    }
  }
}

// The directional feather's widths: a number for all four sides or [top, left, bottom, right], none
// below 0; then a feather that is on but has no width gets 9 pt on every side, so switching it on
// always shows something.
void feather_widths(DirectionalFeather& f, const json::Value& params) {
  if (const std::optional<Sides> w = sides_at(params, "widths")) {
    f.widths = Sides{std::max(w->top, 0.0), std::max(w->left, 0.0), std::max(w->bottom, 0.0), std::max(w->right, 0.0)};
  }
  const Sides& w = f.widths;
  if (f.on && !(w.top > 0 || w.left > 0 || w.bottom > 0 || w.right > 0)) f.widths = Sides{9, 9, 9, 9};
}

// An effect command: `on` sets the flag when it is a bool and otherwise toggles it, also when other
// keys are given; then the row's keys, then `after` (the directional feather's widths).
template <typename E>
EngineResult<json::Value> effect_edit(Session& session, const json::Value& params, const EffectRow<E>& row,
                                      void (*after)(E&, const json::Value&) = nullptr) {
  const std::optional<bool> on = bool_param(params, "on");
  return set_flag_on_targets(
      session, params,
      [&](Item& item) {
        E& effect = item.effects.*row.record;
        effect.on = on.value_or(!effect.on);
        apply_keys(effect, params, row.keys);
        if (after) after(effect, params);
      },
      false);
}

}  // namespace

EngineResult<json::Value> stroke(Session& session, const json::Value& params) {
  const StrokeRequest r = read_stroke(params);
  if (r.swatch || r.gap_swatch) {
    const DocState* d = session.active_doc();
    if (!d) return std::unexpected(EngineError::no_document());
    if (r.swatch) {
      if (EngineResult<void> ok = known_swatch(d->document->swatches, *r.swatch, kStroke, "swatch"); !ok) {
        return std::unexpected(ok.error());
      }
    }
    if (r.gap_swatch) {
      if (EngineResult<void> ok = known_swatch(d->document->swatches, *r.gap_swatch, kStroke, "gapSwatch"); !ok) {
        return std::unexpected(ok.error());
      }
    }
  }
  return set_flag_on_targets(
      session, params,
      [&](Item& item) {
        const bool shows = stroke_shows(item.stroke);
        if (r.tint_only && !shows) return;
        // A stroke that shows nothing gets the default's look unless a swatch was named for it.
        Stroke s = shows || r.tint_only || r.names_swatch ? item.stroke : Stroke{};
        r.apply(s);
        item.stroke = std::move(s);
      },
      false);
}

EngineResult<json::Value> opacity(Session& session, const json::Value& params) {
  std::optional<float> value;
  if (const std::optional<double> o = number_param(params, "opacity")) value = static_cast<float>(std::clamp(*o, 0.0, 1.0));
  std::optional<BlendMode> blend;
  if (const json::Value* v = params.find("blend"); v && !v->is_null()) {
    const json::String* name = v->if_string();
    if (!name) return std::unexpected(bad(kOpacity, "blend must be a string"));
    blend = BlendMode::parse(name->view());
    if (!blend) return std::unexpected(bad(kOpacity, "unknown blend mode `" + name->str() + "`"));
  }
  // Without `opacity` each item keeps its own: choosing a blend mode must not make translucent items
  // opaque.
  return set_flag_on_targets(
      session, params,
      [&](Item& item) {
        if (value) item.opacity = *value;
        if (blend) item.blend = *blend;
      },
      false);
}

EngineResult<json::Value> drop_shadow(Session& session, const json::Value& params) {
  return effect_edit(session, params, EffectRow<DropShadow>{&Effects::drop_shadow, kDropShadowKeys});
}

EngineResult<json::Value> inner_shadow(Session& session, const json::Value& params) {
  return effect_edit(session, params, EffectRow<InnerShadow>{&Effects::inner_shadow, kInnerShadowKeys});
}

EngineResult<json::Value> outer_glow(Session& session, const json::Value& params) {
  return effect_edit(session, params, EffectRow<OuterGlow>{&Effects::outer_glow, kOuterGlowKeys});
}

EngineResult<json::Value> inner_glow(Session& session, const json::Value& params) {
  return effect_edit(session, params, EffectRow<InnerGlow>{&Effects::inner_glow, kInnerGlowKeys});
}

EngineResult<json::Value> bevel(Session& session, const json::Value& params) {
  return effect_edit(session, params, EffectRow<Bevel>{&Effects::bevel, kBevelKeys});
}

EngineResult<json::Value> satin(Session& session, const json::Value& params) {
  return effect_edit(session, params, EffectRow<Satin>{&Effects::satin, kSatinKeys});
}

EngineResult<json::Value> directional_feather(Session& session, const json::Value& params) {
  return effect_edit(session, params,
                     EffectRow<DirectionalFeather>{&Effects::directional_feather, kDirectionalFeatherKeys},
                     feather_widths);
}

EngineResult<json::Value> feather(Session& session, const json::Value& params) {
  const double width = std::max(number_param(params, "width").value_or(9.0), 0.0);
  return set_flag_on_targets(session, params, [&](Item& item) { item.effects.feather = width; }, false);
}

EngineResult<json::Value> transparency_group(Session& session, const json::Value& params) {
  const std::optional<bool> isolate = bool_param(params, "isolate");
  const std::optional<bool> knockout = bool_param(params, "knockout");
  return set_flag_on_targets(
      session, params,
      [&](Item& item) {
        if (isolate) item.isolate = *isolate;
        if (knockout) item.knockout = *knockout;
      },
      false);
}

EngineResult<json::Value> global_light(Session& session, const json::Value& params) {
  const std::optional<double> angle = number_param(params, "angle");
  if (!angle) return std::unexpected(bad(kGlobalLight, "angle required"));
  // Into [-180, 180): fmod is exact, and a remainder that rounds up to a whole turn is none.
  double a = std::fmod(*angle + 180.0, 360.0);
  if (a < 0) a += 360.0;
  if (a >= 360.0) a = 0;
  a -= 180.0;
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    doc.settings.global_light = a;
    json::Object o;
    o.insert_or_assign("angle", json::Value(a));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::object
