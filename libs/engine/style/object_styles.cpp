// Object styles: "style.object.create" captures a frame's fill, stroke and text frame options (and
// takes a fill swatch and a paragraph style given by name); "style.object.apply" puts them on items
// and the paragraph style on every paragraph of their text.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/checks.hpp"
#include "engine/detail/counts.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"
#include "engine/style/unique_name.hpp"

namespace qv::cmd::style {
namespace {

constexpr std::string_view kApply = "style.object.apply";

}  // namespace

EngineResult<json::Value> create_object(Session& session, const json::Value& params) {
  const std::string wanted = str_param(params, "name").value_or("Object Style 1");
  styles::ObjectStyle style;
  if (bool_param(params, "fromSelection") != false) {
    const DocState* d = session.active_doc();
    if (!d) return std::unexpected(EngineError::no_document());
    const std::vector<ItemId>& selected = d->selection.items;
    if (const Item* item = selected.empty() ? nullptr : d->document->item(selected.front())) {
      style.fill = item->fill;
      style.stroke = item->stroke;
      if (const TextFrame* text = item->content.text()) {
        style.text_frame = text->options;
        // Where text runs along a path belongs to that path, not to a look other frames can take.
        style.text_frame->path.reset();
      }
    }
  }
  if (const std::optional<std::string> fill = str_param(params, "fill")) style.fill = Fill::with_swatch(*fill);
  if (std::optional<std::string> paragraph = str_param(params, "paragraphStyle")) {
    style.paragraph_style = std::move(*paragraph);
  }

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::vector<styles::ObjectStyle>& list = doc.styles_mut().object;
    style.name = unique_name(list, wanted);
    json::Object out;
    out.insert_or_assign("name", json::Value(style.name));
    list.push_back(std::move(style));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> apply_object(Session& session, const json::Value& params) {
  const std::optional<std::string> name = str_param(params, "name");
  if (!params.if_object() || !name) return std::unexpected(bad(kApply, "missing name"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  std::optional<styles::ObjectStyle> style;
  for (const styles::ObjectStyle& s : d->document->styles_or_default().object) {
    if (s.name == *name) {
      style = s;
      break;
    }
  }
  if (!style) return std::unexpected(bad(kApply, "no object style `" + *name + "`"));
  EngineResult<std::vector<ItemId>> ids = targets(session, params);
  if (!ids) return std::unexpected(std::move(ids.error()));

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::vector<StoryId> stories;
    for (const ItemId id : *ids) {
      Item* item = doc.item_mut(id);
      if (!item) continue;
      item->object_style = style->name;
      if (style->fill) item->fill = *style->fill;
      if (style->stroke) item->stroke = *style->stroke;
      if (TextFrame* text = item->content.text()) {
        if (style->text_frame) {
          // A frame whose text runs along its path keeps it there: the style holds no path.
          std::optional<PathType> on_path = std::move(text->options.path);
          text->options = *style->text_frame;
          text->options.path = std::move(on_path);
        }
        stories.push_back(text->story);
      }
    }
    if (style->paragraph_style) {
      // A threaded story is listed once per frame; it is written once. Its paragraphs share one name.
      std::sort(stories.begin(), stories.end());
      stories.erase(std::unique(stories.begin(), stories.end()), stories.end());
      const StyleName para_style(*style->paragraph_style);
      for (const StoryId id : stories) {
        Story* story = doc.story_mut(id);
        if (!story) continue;
        for (ParaFormat& para : story->paras) para.style = para_style;
        story->rev = detail::saturating_inc(story->rev);
      }
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::style
