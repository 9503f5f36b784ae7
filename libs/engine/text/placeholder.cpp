// "type.fillWithPlaceholder", and the point-size steps "type.sizeUp" and "type.sizeDown".
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/compose.hpp"
#include "compose/frame_spec.hpp"
#include "doc/document.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {

// Each sentence ends in its only period. Joined by single spaces, ". " therefore marks nothing but
// sentence ends, which filler_for relies on when it cuts; a new entry must keep to this.
const std::array<std::string_view, 8> kPlaceholderSentences = {
    "Fesk ellum quisque arcet velut tempora sint, ne veriora pareant laudemque fieri.",
    "Lorem novum strata ponet amicos, et tamen uti ferrum caelo tempus mollit.",
    "Quisque sinat oppida retro, nec tenuere longas animi semper vias.",
    "Sic erat, ut nostris ceperunt pectora verbis, mitescunt flamma solidos campos venti.",
    "Moventur iam nubes, aequora pontus, dum sidera fulgent tacito per inane meatu.",
    "Arbore sub magna ludunt pueri, linquunt aurea litora fluctus.",
    "Iamque tibi rursus ponet nova carmina vates, et longas umbras quaerit sub tegmine fagi.",
    "Omnia mutantur, nihil interit.",
};

namespace {

constexpr std::string_view kFill = "type.fillWithPlaceholder";
constexpr std::size_t kMaxSentences = 400;
// The filler is tried after every third sentence: the cut then decides which period ends the text.
constexpr std::size_t kTryEvery = 3;
constexpr double kMinSize = 0.1;
constexpr double kMaxSize = 1296;
constexpr double kUnreadSize = 12;

// The frame the command fills: `frame`, else the first selected item, else the frame of the text
// selection.
std::optional<ItemId> frame_asked(const DocState& d, const json::Value& params) {
  // An explicit id is taken as given; whether it names an item is left to the caller's lookup.
  if (const std::optional<std::uint64_t> id = id_param(params, "frame")) return ItemId{*id};
  if (!d.selection.items.empty()) return d.selection.items.front();
  if (d.selection.text && d.selection.text->frame) return *d.selection.text->frame;
  return std::nullopt;
}

// As many sentences as the story's frames hold, tried on a copy of `doc`.
EngineResult<std::string> filler_for(const Document& doc, StoryId id, const fonts::FontDb& fonts) {
  // The tries write to this copy, so the session's document keeps its text until the final edit.
  Document scratch = doc;
  const std::vector<compose::FrameSpec> specs = compose::frame_specs(scratch, id);
  std::string filler;
  for (std::size_t n = 1; n <= kMaxSentences; ++n) {
    // The sentences repeat in order: the ninth is the first again.
    filler += kPlaceholderSentences[(n - 1) % kPlaceholderSentences.size()];
    if (n < kMaxSentences) filler += ' ';
    if (n % kTryEvery != 0) continue;
    if (auto set = scratch.set_story_text(id, filler); !set) return std::unexpected(EngineError::from(set.error()));
    const Story* story = scratch.story(id);
    if (!story) return std::unexpected(EngineError::from(DocError::NoSuchStory{id}));
    const compose::ComposedStory composed = compose::compose_with_db(scratch, *story, specs, {}, fonts);
    // Nothing overflowed, so the frames may hold more and the filler goes on growing.
    if (!composed.overset) continue;
    const std::size_t fits = std::min<std::size_t>(static_cast<std::size_t>(*composed.overset), filler.size());
    // The last ". " lying wholly within the part that fits.
    const std::size_t period = fits >= 2 ? filler.rfind(". ", fits - 2) : std::string::npos;
    // The search starts at `fits - 2` so that both the period and the space lie inside the fitting
    // part. With 100 bytes fitting, the last match is the first sentence's period at 79, and 80
    // bytes are kept. Where no sentence end fits, the text is cut at `fits` itself.
    filler.resize(period != std::string::npos ? period + 1 : fits);
    return filler;
  }
  // Reached when no try overflowed, the last being at 399 sentences; all 400 are then returned
  // uncut.
  return filler;
}

}  // namespace

EngineResult<json::Value> fill_placeholder(Session& session, const json::Value& params) {
  // 1-3.
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  std::optional<StoryId> story;
  if (const std::optional<ItemId> frame = frame_asked(*d, params)) {
    const Item* item = d->document->item(*frame);
    // An id without an item gives null here as well, and takes the same branch as an item that
    // isn't text.
    if (const TextFrame* text = item ? item->content.text() : nullptr) {
      story = text->story;
    } else {
      json::Object content;
      content.insert_or_assign("ids", json::Value(json::Array{json::Value(frame->value)}));
      content.insert_or_assign("type", json::Value("text"));
      if (EngineResult<json::Value> made = session.execute("object.content", json::Value(std::move(content))); !made) {
        return std::unexpected(std::move(made.error()));
      }
    }
  }
  // 4.
  if (!story) story = story_of(session, params);
  // `story` is still unset after object.content has run, or when no frame was found; story_of then
  // decides, and its empty answer ends the command.
  if (!story) return std::unexpected(bad(kFill, "select a text frame"));

  // 5.
  d = session.active_doc();
  // Fetched again because object.content may have changed the active document since the first
  // look.
  if (!d) return std::unexpected(EngineError::no_document());
  // Worked out before the edit opens, so a failure here leaves the story as it was.
  EngineResult<std::string> filler = filler_for(*d->document, *story, session.fonts());
  if (!filler) return std::unexpected(std::move(filler.error()));
  while (!filler->empty() && (filler->back() == ' ' || filler->back() == '\n')) filler->pop_back();

  // 6.
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (auto set = doc.set_story_text(*story, *filler); !set) return std::unexpected(EngineError::from(set.error()));
    return json::Value();
  });
}

// The size at the selection's start plus `step` is set as one absolute size: with 12 at the start
// and a step of 1, the request is 13, whatever sizes follow later in the selection.
EngineResult<json::Value> step_size(Session& session, double step) {
  EngineResult<json::Value> at_start = selection_attrs(session);
  if (!at_start) return std::unexpected(std::move(at_start.error()));
  const json::Value* chars = at_start->if_object() ? at_start->find("char") : nullptr;
  const json::Value* size = chars && chars->if_object() ? chars->find("size") : nullptr;
  const double now = size ? size->as_f64().value_or(kUnreadSize) : kUnreadSize;
  double next = now + step;
  // NaN is caught first because the max and min would turn it into the smallest size. Otherwise
  // the result is held in range: 1296 + 1 stays 1296, and 0.5 - 1 becomes 0.1.
  next = std::isnan(next) ? kUnreadSize + step : std::min(kMaxSize, std::max(kMinSize, next));
  json::Object attrs;
  attrs.insert_or_assign("size", json::Value(next));
  return format_chars(session, json::Value(std::move(attrs)));
}

}  // namespace qv::cmd::text
