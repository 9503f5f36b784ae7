// The rule that picks the items export draws as images, and the copy the PDF writers draw.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/export/commands.hpp"

namespace qv::cmd::exports {

bool has_soft_effects(const Item& item) {
  const Effects& e = item.effects;
  return item.knockout || e.drop_shadow.on || e.inner_shadow.on || e.outer_glow.on || e.inner_glow.on ||
         e.bevel.on || e.satin.on || e.directional_feather.on || e.feather > 0;
}

std::vector<std::pair<std::size_t, ItemId>> rasterize_where(const Document& doc,
                                                            const std::function<bool(const Item&)>& pick) {
  std::vector<std::pair<std::size_t, ItemId>> out;
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    for (const auto& shared : doc.spreads[s]->items) {
      const Item& item = *shared;
      if (item.hidden) continue;
      // A frame of a longer thread stays live text: its story goes on in the other frames.
      if (const TextFrame* text = item.content.text()) {
        const Story* story = doc.story(text->story);
        if (story && story->frames.size() > 1) continue;
      }
      if (pick(item)) out.emplace_back(s, item.id);
    }
  }
  return out;
}

WriterCopy prepare_for_writer(const Document& open, Preparation& preparation, std::optional<double> ppi) {
  WriterCopy out;
  // Each step starts from the one before; `open` is only read.
  const auto take = [&](Prepared step) {
    if (step.doc) out.copy = std::move(step.doc);
    step.doc.reset();
    return step;
  };
  if (ppi) out.flattened = take(preparation.flatten(out.of(open), *ppi));
  out.layered = take(preparation.rasterize_layered(out.of(open)));
  out.effects = take(preparation.rasterize_effects(out.of(open)));
  return out;
}

namespace {

// preparation_warnings, with each step's count before its note or without the counts.
std::vector<std::string> warnings_of(const Document& open, compose::cache::Cache& cache, const WriterCopy& prepared,
                                     bool with_counts) {
  std::vector<std::string> out;
  const auto add = [&](std::optional<std::string> warning) {
    if (warning) out.push_back(std::move(*warning));
  };
  const auto step = [&](ImagedBy by, const Prepared& done) {
    if (with_counts) add(imaged_warning(by, done.count));
    add(done.note);
  };
  step(ImagedBy::soft_effects, prepared.effects);
  step(ImagedBy::hidden_layers, prepared.layered);
  if (prepared.flattened) step(ImagedBy::flattening, *prepared.flattened);
  // The writer names what it draws with a missing glyph; text drawn into an image is named here, from
  // the open document's compositions of the frames the images hold.
  add(imaged_missing_glyph_warning(open, cache,
                                   {&prepared.effects, prepared.flattened ? &*prepared.flattened : nullptr}));
  return out;
}

}  // namespace

std::vector<std::string> preparation_warnings(const Document& open, compose::cache::Cache& cache,
                                              const WriterCopy& prepared) {
  return warnings_of(open, cache, prepared, true);
}

std::vector<std::string> preparation_notes(const Document& open, compose::cache::Cache& cache,
                                           const WriterCopy& prepared) {
  return warnings_of(open, cache, prepared, false);
}

}  // namespace qv::cmd::exports
