// "color.settings", "color.loadProfile" and "color.convert". Each reads or replaces the active
// colour-management state as a whole; a conversion holds the state it started with to its end.
#include "engine/style/color_settings.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "color/cms.hpp"
#include "engine/command.hpp"
#include "engine/params.hpp"
#include "format/color.hpp"
#include "format/profile.hpp"

namespace qv::cmd::colorsettings {
namespace {

// Reports and replaces the active colour-management settings, loads profiles from files, and
// converts single colours between models. None of it uses the session: the state lives in the cms
// library, and the three commands meet only there. Settings are changed on a copy and installed in
// one call, so a refused request leaves the active ones alone. A conversion checks its colour
// first and then works from one state for all its results.
constexpr std::string_view kSettings = "color.settings";
constexpr std::string_view kLoadProfile = "color.loadProfile";
constexpr std::string_view kConvert = "color.convert";

// Relative colorimetric leaves the switch and shares the final return, which also gives a value
// outside the listed ones a name.
std::string_view intent_name(cms::Intent intent) {
  switch (intent) {
    case cms::Intent::Perceptual: return "perceptual";
    case cms::Intent::Saturation: return "saturation";
    case cms::Intent::AbsoluteColorimetric: return "absolute";
    case cms::Intent::RelativeColorimetric: break;
  }
  return "relative";
}

// JSON has no way to write infinity or NaN, so these become null.
json::Value finite_or_null(float v) { return std::isfinite(v) ? json::Value(double(v)) : json::Value(); }

// The first component outside 0 to 1, or not a number, as the refusal names it. The transforms take
// the unit range: an {"r": 255} converted as it stands gives a lightness in the thousands.
std::optional<std::string> out_of_range(const Color& color) {
  std::optional<std::string> out;
  const auto check = [&](std::string_view key, float v) {
    // Keeps the first failure only: with r at 255 and g at -1 the message names `r`. Both ends are
    // allowed, so 0 and 1 pass.
    if (!out && !(std::isfinite(v) && v >= 0 && v <= 1)) out = "`" + std::string(key) + "` must be a number from 0 to 1";
  };
  if (const Color::Rgb* rgb = color.as_rgb()) {
    check("r", rgb->r);
    check("g", rgb->g);
    check("b", rgb->b);
  } else if (const Color::Cmyk* cmyk = color.as_cmyk()) {
    check("c", cmyk->c);
    check("m", cmyk->m);
    check("y", cmyk->y);
    check("k", cmyk->k);
  } else if (const Color::Gray* gray = color.as_gray()) {
    check("k", gray->k);
  }
  return out;
}

}  // namespace

// Without parameters it serves as a query: the current settings are installed again unchanged and
// reported. Each given parameter replaces one field, so {"bpc": false} leaves the profiles and the
// intent as they were.
EngineResult<json::Value> settings(Session&, const json::Value& params) {
  cms::ColorSettings next = cms::active_settings();
  if (const std::optional<std::string> rgb = str_param(params, "rgb")) next.rgb = *rgb;
  if (const std::optional<std::string> cmyk = str_param(params, "cmyk")) next.cmyk = *cmyk;
  if (const std::optional<std::string> text = str_param(params, "intent")) {
    const std::optional<cms::Intent> intent = cms::Intent::parse(*text);
    if (!intent) return std::unexpected(bad(kSettings, "unknown intent `" + *text + "`"));
    next.intent = *intent;
  }
  if (const std::optional<bool> bpc = bool_param(params, "bpc")) next.bpc = *bpc;
  // Comes after all parameters are read, so an unknown intent is refused before anything is
  // installed.
  if (auto installed = cms::set_active(next); !installed) {
    return std::unexpected(bad(kSettings, installed.error().message()));
  }
  // Read back after the installation, so the answer shows what is in force and not what was asked
  // for.
  const cms::ColorSettings now = cms::active_settings();
  json::Array profiles;
  for (const cms::ProfileInfo& p : cms::profiles()) profiles.push_back(json::to_value(p));
  json::Object out;
  out.insert_or_assign("bpc", json::Value(now.bpc));
  out.insert_or_assign("cmyk", json::Value(now.cmyk));
  out.insert_or_assign("intent", json::Value(std::string(intent_name(now.intent))));
  out.insert_or_assign("profiles", json::Value(std::move(profiles)));
  out.insert_or_assign("rgb", json::Value(now.rgb));
  return json::Value(std::move(out));
}

// The answer describes the profile in the same form as the entries of the `profiles` list in
// settings. A file that cannot be loaded is refused with the loader's own message.
EngineResult<json::Value> load_profile(Session&, const json::Value& params) {
  const std::optional<std::string> path = str_param(params, "path");
  if (!path) return std::unexpected(bad(kLoadProfile, "`path` required"));
  const std::expected<cms::ProfileInfo, cms::CmsError> loaded = cms::load_icc_file(*path);
  if (!loaded) return std::unexpected(bad(kLoadProfile, loaded.error().message()));
  return json::to_value(*loaded);
}

EngineResult<json::Value> convert(Session&, const json::Value& params) {
  const json::Value none;
  const json::Value* given = params.if_object() ? params.find("color") : nullptr;
  // A missing colour is read as null, so it takes the same route through the reader as a given
  // one.
  const json::Result<Color> color = json::read<Color>(given ? *given : none);
  if (!color) return std::unexpected(bad(kConvert, color.error().text()));
  if (std::optional<std::string> refused = out_of_range(*color)) return std::unexpected(bad(kConvert, *refused));
  const std::string to = str_param(params, "to").value_or("rgb");
  // Taken once, so the Lab value and its gamut error, or the conversion and its intent, belong to
  // the same settings even if others are installed meanwhile.
  const std::shared_ptr<const cms::Cms> state = cms::active();
  if (to == "lab") {
    const cms::Lab lab = state->lab(*color);
    json::Object out;
    out.insert_or_assign("a", finite_or_null(lab.a));
    out.insert_or_assign("b", finite_or_null(lab.b));
    out.insert_or_assign("l", finite_or_null(lab.l));
    // The comparison is strict: an error of exactly 2 still counts as inside the gamut.
    out.insert_or_assign("outOfGamut", json::Value(state->gamut_error(*color) > 2.0f));
    return json::Value(std::move(out));
  }
  // "lab" has returned above. A `to` other than "cmyk" or "gray" is converted to RGB, not refused.
  const Color::Model model = to == "cmyk" ? Color::Model::Cmyk : to == "gray" ? Color::Model::Gray : Color::Model::Rgb;
  return json::to_value(state->convert(*color, model, state->settings().intent));
}

}  // namespace qv::cmd::colorsettings
