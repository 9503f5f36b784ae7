// "object.textFrameOptions": columns, gutter, insets, vertical justification, first baseline,
// auto-size, wrap and balancing, the column rule, and the story direction of the frames' stories.
// The column rule's values are checked before anything changes; every other option is taken when it
// has a usable form and ignored otherwise.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/reading.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"

namespace qv::cmd::object {
namespace {

constexpr std::string_view kTextFrameOptions = "object.textFrameOptions";

// The checked column-rule values, in the order they are checked and written.
struct RuleValues {
  std::optional<double> weight;
  std::optional<std::string> color;
  std::optional<double> tint;
  std::optional<double> offset;
  std::optional<double> top_inset;
  std::optional<double> bottom_inset;
};

// A checked value: absent or null leaves the field, a number within [lo, hi] is taken, and anything
// else stops the command naming the key, what it must be and the value as given.
struct Bound {
  std::string_view key, description;
  double lo, hi;
  std::string_view lo_text, hi_text;  // as the message writes them
};

EngineResult<std::optional<double>> bounded(const json::Value& params, const Bound& b) {
  const json::Value* v = params.find(b.key);
  if (!v || v->is_null()) return std::nullopt;
  if (const std::optional<double> n = v->is_number() ? v->as_f64() : std::nullopt; n && *n >= b.lo && *n <= b.hi) {
    return n;
  }
  return std::unexpected(bad(kTextFrameOptions, std::string(b.key) + " must be " + std::string(b.description) + " from " +
                                                    std::string(b.lo_text) + " to " + std::string(b.hi_text) + ", not " +
                                                    json::to_compact(*v).value_or("?")));
}

EngineResult<RuleValues> read_rule(const Document& doc, const json::Value& params) {
  constexpr std::string_view kPoints = "a number of points";
  RuleValues r;
  const struct {
    Bound bound;
    std::optional<double> RuleValues::*field;
  } checks[] = {
      {{"columnRuleWeight", kPoints, 0, 1000, "0", "1000"}, &RuleValues::weight},
      {{"columnRuleTint", "a tint", 0, 1, "0", "1"}, &RuleValues::tint},
      {{"columnRuleOffset", kPoints, -1440, 1440, "-1440", "1440"}, &RuleValues::offset},
      {{"columnRuleTopInset", kPoints, -1440, 1440, "-1440", "1440"}, &RuleValues::top_inset},
      {{"columnRuleBottomInset", kPoints, -1440, 1440, "-1440", "1440"}, &RuleValues::bottom_inset},
  };
  for (const auto& c : checks) {
    EngineResult<std::optional<double>> v = bounded(params, c.bound);
    if (!v) return std::unexpected(v.error());
    r.*c.field = *v;
  }
  if (const json::Value* v = params.find("columnRuleColor"); v && !v->is_null()) {
    const json::String* name = v->if_string();
    if (!name || !doc.swatch(name->view())) {
      return std::unexpected(bad(kTextFrameOptions, "no swatch " + json::to_compact(*v).value_or("?")));
    }
    r.color = name->str();
  }
  return r;
}

// An enumeration named exactly by a string; any other value leaves the option.
template <typename E>
std::optional<E> named_at(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v && v->if_string() ? kind_at<E>(params, key) : std::nullopt;
}

// The options that never fail, read once.
struct FrameRequest {
  std::optional<std::uint32_t> columns;
  std::optional<double> gutter;
  // Each side given, or none to keep it.
  std::optional<double> inset[4];
  std::optional<VerticalJustification> vertical_justification;
  std::optional<FirstBaseline> first_baseline;
  std::optional<AutoSize> auto_size;
  std::optional<ColumnsKind> columns_kind;
  std::optional<bool> ignore_wrap;
  std::optional<bool> balance_columns;
  std::optional<bool> column_rule;
  RuleValues rule;

  void apply(TextFrameOptions& o) const {
    if (columns) o.columns = *columns;
    if (gutter) o.gutter = *gutter;
    if (inset[0]) o.inset.top = *inset[0];
    if (inset[1]) o.inset.left = *inset[1];
    if (inset[2]) o.inset.bottom = *inset[2];
    if (inset[3]) o.inset.right = *inset[3];
    if (vertical_justification) o.vertical_justification = *vertical_justification;
    if (first_baseline) o.first_baseline = *first_baseline;
    if (auto_size) o.auto_size = *auto_size;
    if (columns_kind) o.columns_kind = *columns_kind;
    if (ignore_wrap) o.ignore_wrap = *ignore_wrap;
    if (balance_columns) o.balance_columns = *balance_columns;
    if (column_rule) o.column_rule = *column_rule;
    if (rule.weight) o.column_rule_weight = *rule.weight;
    if (rule.color) o.column_rule_color = *rule.color;
    if (rule.tint) o.column_rule_tint = static_cast<float>(*rule.tint);
    if (rule.offset) o.column_rule_offset = *rule.offset;
    if (rule.top_inset) o.column_rule_top_inset = *rule.top_inset;
    if (rule.bottom_inset) o.column_rule_bottom_inset = *rule.bottom_inset;
  }
};

FrameRequest read_frame(const json::Value& params, RuleValues rule) {
  FrameRequest r;
  if (const json::Value* v = params.find("columns")) {
    if (const std::optional<std::uint64_t> n = v->as_u64()) r.columns = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 1, 40));
  }
  if (const std::optional<double> g = number_param(params, "gutter")) r.gutter = std::max(*g, 0.0);
  if (const json::Value* v = params.find("inset")) {
    if (v->is_number()) {
      for (std::optional<double>& side : r.inset) side = *v->as_f64();
    } else if (const json::Array* list = v->if_array();
               list && list->size() == 4 &&
               std::all_of(list->begin(), list->end(), [](const json::Value& e) { return e.is_number() || e.is_null(); })) {
      for (std::size_t i = 0; i < 4; ++i) {
        if ((*list)[i].is_number()) r.inset[i] = *(*list)[i].as_f64();
      }
    }
  }
  r.vertical_justification = named_at<VerticalJustification>(params, "verticalJustification");
  r.first_baseline = named_at<FirstBaseline>(params, "firstBaseline");
  r.auto_size = named_at<AutoSize>(params, "autoSize");
  r.columns_kind = named_at<ColumnsKind>(params, "columnsKind");
  r.ignore_wrap = bool_param(params, "ignoreWrap");
  r.balance_columns = bool_param(params, "balanceColumns");
  r.column_rule = bool_param(params, "columnRule");
  r.rule = std::move(rule);
  return r;
}

}  // namespace

EngineResult<json::Value> text_frame_options(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  // Nothing named and a caret or range in a story: the frames of that story, in thread order.
  if (targets->empty() && d->selection.text) {
    if (const Story* story = d->document->story(d->selection.text->story)) *targets = story->frames;
  }
  EngineResult<RuleValues> rule = read_rule(*d->document, params);
  if (!rule) return std::unexpected(rule.error());
  const FrameRequest request = read_frame(params, std::move(*rule));
  const std::optional<bool> vertical = bool_param(params, "vertical");

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // One entry per frame: a story threaded through several targets is named again, and changes once.
    std::vector<StoryId> stories;
    for (const std::optional<ItemLocation>& at : doc.find_each(*targets)) {
      const Item* found = at ? doc.item_at(*at) : nullptr;
      if (!found || !found->content.text()) continue;
      TextFrame& text = *doc.item_mut_at(*at)->content.text();
      request.apply(text.options);
      stories.push_back(text.story);
    }
    if (vertical) text::set_story_direction(doc, stories, *vertical);
    json::Object o;
    o.insert_or_assign("changed", json::Value(static_cast<std::uint64_t>(targets->size())));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::object
