// The OpenType features of text ("type.openType") and its CJK character features: tate-chu-yoko,
// ruby, kenten and warichu.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/otf.hpp"
#include "doc/document.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {
namespace {

// Turns command parameters into character attributes and hands them to format_chars, which checks
// them and writes them to the selection's targets or holds them for typing at a lone caret. The
// OpenType command reads the feature list at the selection's start, edits that copy and writes the
// whole list back. The on/off commands take an explicit `on`, or else reverse the state found at
// the first target's start. Nothing here changes the document directly, so a refusal on the way
// leaves it as it was.
constexpr std::string_view kOpenType = "type.openType";

// Takes one to four ASCII letters or digits: "liga" and "ss01" pass, an empty tag or "ss 1" does
// not.
bool is_feature_tag(std::string_view tag) {
  if (tag.empty() || tag.size() > 4) return false;
  return std::all_of(tag.begin(), tag.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

json::Value one_attr(std::string_view key, json::Value value) {
  json::Object o;
  o.insert_or_assign(key, std::move(value));
  return json::Value(std::move(o));
}

// Whether the run at the first target's start sets `feature` to true among its own attributes (a
// character style that sets it does not count): the state a toggle turns round.
bool feature_on(const Session& session, bool attrs::CharProps::*feature) {
  const std::vector<FormatTarget> targets = format_targets(session);
  const DocState* d = session.active_doc();
  if (targets.empty() || !d) return false;
  const FormatTarget& t = targets.front();
  const Story* text = d->document->text_story(t.story, t.cell);
  if (!text) return false;
  // A range is judged by the run its first character is in; a caret has no character of its own,
  // so it is judged by the format text inserted there would get.
  const CharFormat& run = t.start < t.end ? text->format_at(t.start) : text->insertion_format(t.start);
  attrs::CharProps own;
  // Set to false first because apply lays the run's overrides on top: a run that says nothing
  // about the feature then reads as off.
  own.*feature = false;
  own.apply(run.over);
  return own.*feature;
}

// One answer serves the whole selection: if it starts in text with the feature on and runs into
// text without it, the result is off for both.
bool toggled(const Session& session, const json::Value& params, bool attrs::CharProps::*feature) {
  if (const std::optional<bool> on = bool_param(params, "on")) return *on;
  return !feature_on(session, feature);
}

}  // namespace

EngineResult<json::Value> open_type(Session& session, const json::Value& params) {
  // 1. The list at the start of the selection.
  EngineResult<json::Value> at_start = selection_attrs(session);
  if (!at_start) return std::unexpected(std::move(at_start.error()));
  std::vector<std::string> list;
  const json::Value* chars = at_start->if_object() ? at_start->find("char") : nullptr;
  const json::Value* features = chars && chars->if_object() ? chars->find("otfFeatures") : nullptr;
  if (const json::Array* entries = features ? features->if_array() : nullptr) {
    for (const json::Value& e : *entries) {
      if (const auto tag = e.as_string()) list.emplace_back(*tag);
    }
  }

  // 2. The edits, each checked before anything is written.
  if (params.if_object()) {
    if (const std::optional<std::string> tag = str_param(params, "feature")) {
      if (!is_feature_tag(*tag)) return std::unexpected(bad(kOpenType, "bad feature tag `" + *tag + "`"));
      // Without `on` the tag is reversed against the list read in step 1, not against each run of
      // the selection.
      const bool on = bool_param(params, "on").value_or(!otf::is_on(list, *tag));
      otf::set(list, *tag, on);
    }
    if (const std::optional<std::string> figures = str_param(params, "figures")) {
      if (!otf::set_figures(list, *figures)) {
        return std::unexpected(bad(kOpenType, "unknown figure style `" + *figures + "`"));
      }
    }
    // A missing or non-array value leaves the sets alone, while an empty array still reaches
    // set_stylistic_sets, with a mask of 0.
    const json::Value* sets = params.find("stylisticSets");
    if (const json::Array* numbers = sets ? sets->if_array() : nullptr) {
      std::uint32_t mask = 0;
      for (const json::Value& n : *numbers) {
        const std::optional<std::uint64_t> set = n.as_u64();
        // Set n takes bit n - 1, so [1, 3, 21] gives 1 + 4 = 5 with 21 skipped. The range check
        // also keeps the shift inside 32 bits, and a repeated number changes nothing.
        if (set && *set >= 1 && *set <= 20) mask |= std::uint32_t{1} << (*set - 1);
      }
      otf::set_stylistic_sets(list, mask);
    }
  }

  // 3-4.
  json::Array written;
  for (const std::string& tag : list) written.emplace_back(tag);
  // The list is copied into the attribute here because the result below still needs it. Every
  // target receives this same list, replacing any different one further into the selection.
  if (EngineResult<json::Value> set = format_chars(session, one_attr("otfFeatures", json::Value(written))); !set) {
    return std::unexpected(std::move(set.error()));
  }
  json::Object out;
  out.insert_or_assign("features", json::Value(std::move(written)));
  out.insert_or_assign("figures", json::Value(otf::figures(list)));
  return json::Value(std::move(out));
}

EngineResult<json::Value> tate_chu_yoko(Session& session, const json::Value& params) {
  const bool on = toggled(session, params, &attrs::CharProps::tate_chu_yoko);
  return format_chars(session, one_attr("tate_chu_yoko", json::Value(on)));
}

EngineResult<json::Value> kenten(Session& session, const json::Value& params) {
  const bool on = toggled(session, params, &attrs::CharProps::kenten);
  return format_chars(session, one_attr("kenten", json::Value(on)));
}

// Without `text` an empty string is written rather than null, so format_chars treats the attribute
// as given a value and not as cleared.
EngineResult<json::Value> ruby(Session& session, const json::Value& params) {
  return format_chars(session, one_attr("ruby", json::Value(str_param(params, "text").value_or(std::string()))));
}

EngineResult<json::Value> warichu(Session& session, const json::Value& params) {
  static constexpr std::string_view kSettings[] = {"lines", "size", "lineSpacing", "align", "charsBeforeBreak",
                                                   "charsAfterBreak"};
  const json::Object* given = params.if_object();
  bool on = false;
  if (const std::optional<bool> asked = bool_param(params, "on")) {
    // Naming a setting is enough to turn warichu on, even if its value is then left out for its
    // type: {"lines": 3} and {"lines": "x"} both do. The check on `given` comes first so that find
    // is asked only of an object.
    on = *asked;
  } else if (given && std::any_of(std::begin(kSettings), std::end(kSettings), [&](std::string_view k) { return params.find(k); })) {
    on = true;
  } else {
    on = !feature_on(session, &attrs::CharProps::warichu);
  }
  json::Object attrs;
  attrs.insert_or_assign("warichu", json::Value(on));
  // When turning off, only the switch is written: {"on": false, "lines": 3} ignores the 3 and
  // leaves the stored line count as it was.
  if (on && given) {
    // A setting of another JSON type is left out; numbers are brought within the attribute's range.
    const auto whole = [&](std::string_view key) { return params.find(key) ? params.find(key)->as_u64() : std::nullopt; };
    // The finite check has to come before the clamps, since std::clamp hands a NaN back unchanged.
    const auto finite = [&](std::string_view key) -> std::optional<double> {
      const json::Value* v = params.find(key);
      const std::optional<double> x = v && v->is_number() ? v->as_f64() : std::nullopt;
      return x && std::isfinite(*x) ? x : std::nullopt;
    };
    // A count out of range is adjusted, not refused: 1 becomes 2 and 40 becomes 16.
    if (const auto lines = whole("lines")) attrs.insert_or_assign("warichuLines", json::Value(std::clamp<std::uint64_t>(*lines, 2, 16)));
    if (const auto size = finite("size")) attrs.insert_or_assign("warichuSize", json::Value(std::clamp(*size, 1.0, 1000.0)));
    if (const auto spacing = finite("lineSpacing")) {
      attrs.insert_or_assign("warichuLineSpacing", json::Value(std::clamp(*spacing, -10000.0, 10000.0)));
    }
    // The name is passed on unchecked; if set_json does not take it, format_chars returns the
    // error before any edit begins.
    if (const std::optional<std::string> align = str_param(params, "align")) {
      attrs.insert_or_assign("warichuAlignment", json::Value(*align));
    }
    // The value is unsigned, so only the upper end needs a limit: 250 becomes 100 and 0 stays 0.
    if (const auto before = whole("charsBeforeBreak")) {
      attrs.insert_or_assign("warichuCharsBeforeBreak", json::Value(std::min<std::uint64_t>(*before, 100)));
    }
    if (const auto after = whole("charsAfterBreak")) {
      attrs.insert_or_assign("warichuCharsAfterBreak", json::Value(std::min<std::uint64_t>(*after, 100)));
    }
  }
  // The switch and its settings go in one call, so they share one edit, and an error in one of
  // them keeps the others from being written.
  return format_chars(session, json::Value(std::move(attrs)));
}

}  // namespace qv::cmd::text
