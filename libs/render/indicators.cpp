// The on-screen text indicators the render options ask for: highlights behind substituted fonts,
// keep and H&J violations and custom tracking, brackets around XML-tagged text, added text, editorial
// note anchors and bars under conditional text. Each is a set of plain fills in the frame's text
// coordinates, drawn for every line of the frame in that order, behind the glyphs.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "render/renderer.hpp"

namespace qv {
namespace {

constexpr raster::Rgba rgba(int r, int g, int b, int a = 255) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
          static_cast<float>(a) / 255.0f};
}

constexpr raster::Rgba kSubstitutedFont = rgba(255, 166, 214);
constexpr raster::Rgba kKeepViolation = rgba(255, 236, 120);
constexpr raster::Rgba kHjLevels[3] = {rgba(255, 246, 176), rgba(255, 234, 112), rgba(255, 216, 48)};
constexpr raster::Rgba kCustomTracking = rgba(176, 236, 176);
constexpr raster::Rgba kUnknownTag = rgba(100, 100, 220);
constexpr raster::Rgba kAddedText = rgba(120, 190, 255, 110);
constexpr raster::Rgba kNoteAnchor = rgba(232, 160, 32);
// The editorial note marker, U+E010, in UTF-8.
constexpr std::string_view kNoteMarker = "\xEE\x80\x90";

raster::Rgba document_colour(const Rgb8& c) { return rgba(c[0], c[1], c[2]); }

const compose::RunStyle* style_of(const compose::ComposedStory& story, const compose::PlacedGlyph& g) {
  return g.style < story.run_styles.size() ? &story.run_styles[g.style] : nullptr;
}

struct LineBox {
  double b, top, bottom;
};
LineBox box_of(const compose::Line& line) {
  return {line.baseline, line.baseline - line.ascent, line.baseline + line.descent};
}

// Glyph rectangles of one line and paint, each filled once: a rectangle that starts exactly where the
// previous one ended extends it, so a run of flagged glyphs is one fill (the same pixels without
// seams between glyphs, and a tenth of the fills on a page where every run is flagged).
class Spans {
 public:
  Spans(raster::Context& context, double y0, double y1) : context_(context), y0_(y0), y1_(y1) {}
  Spans(const Spans&) = delete;
  Spans& operator=(const Spans&) = delete;
  ~Spans() { flush(); }
  void add(double x0, double x1) {
    if (open_ && x0 == x1_) {
      x1_ = x1;
      return;
    }
    flush();
    open_ = true;
    x0_ = x0;
    x1_ = x1;
  }
  void flush() {
    if (open_) context_.fill_rect({x0_, y0_, x1_, y1_});
    open_ = false;
  }

 private:
  raster::Context& context_;
  double y0_, y1_, x0_ = 0, x1_ = 0;
  bool open_ = false;
};

// [x, top, x + w, bottom] for every glyph with w > 0 whose style has the flag, in `paint`; nothing at
// all when no style of the story has it.
template <class Flag>
void glyph_boxes(raster::Context& context, const compose::ComposedStory& story, const compose::FrameText& frame,
                 raster::Rgba paint, Flag flag) {
  if (std::none_of(story.run_styles.begin(), story.run_styles.end(), flag)) return;
  context.set_paint(paint);
  for (const compose::Line& line : frame.lines) {
    const LineBox box = box_of(line);
    Spans spans(context, box.top, box.bottom);
    for (const compose::PlacedGlyph& g : line.glyphs) {
      if (!(g.advance > 0)) continue;
      const compose::RunStyle* style = style_of(story, g);
      if (style && flag(*style)) {
        spans.add(g.x, g.x + g.advance);
      } else {
        spans.flush();
      }
    }
  }
}

// An opening bracket at xs and a closing one at xe, t thick with serifs e long.
void brackets(raster::Context& context, const LineBox& box, double xs, double xe, double t, double e) {
  const double h = t / 2;
  context.fill_rect({xs - h, box.top, xs + h, box.bottom});
  context.fill_rect({xs, box.top, xs + e, box.top + t});
  context.fill_rect({xs, box.bottom - t, xs + e, box.bottom});
  context.fill_rect({xe - h, box.top, xe + h, box.bottom});
  context.fill_rect({xe - e, box.top, xe, box.top + t});
  context.fill_rect({xe - e, box.bottom - t, xe, box.bottom});
}

void tag_markers(raster::Context& context, const Document& doc, const compose::ComposedStory& story,
                 const compose::FrameText& frame, double px) {
  if (std::none_of(story.run_styles.begin(), story.run_styles.end(),
                   [](const compose::RunStyle& s) { return s.xml_tag.has_value(); })) {
    return;
  }
  const double t = std::max(px, 0.3), e = 2.5 * px;
  const auto colour = [&](const std::string& name) {
    for (const XmlTag& tag : doc.xml.tags) {
      if (tag.name == name) return document_colour(tag.color);
    }
    return kUnknownTag;
  };
  for (const compose::Line& line : frame.lines) {
    const LineBox box = box_of(line);
    const std::string* tag = nullptr;  // the tag of the run being gathered, if any
    double xs = 0, xe = 0;
    const auto close = [&] {
      if (!tag) return;
      context.set_paint(colour(*tag));
      brackets(context, box, xs, xe, t, e);
      tag = nullptr;
    };
    for (const compose::PlacedGlyph& g : line.glyphs) {
      if (g.len == 0) continue;  // generated glyphs (labels, hyphens) neither get nor split brackets
      const compose::RunStyle* style = style_of(story, g);
      if (!style) continue;
      const std::string* own = style->xml_tag ? &*style->xml_tag : nullptr;
      if (tag && (!own || *own != *tag)) close();
      if (!own) continue;
      if (!tag) {
        tag = own;
        xs = g.x;
      }
      xe = g.x + g.advance;
    }
    close();
  }
}

void note_anchors(raster::Context& context, const Document& doc, const compose::ComposedStory& story,
                  const compose::FrameText& frame) {
  const Shared<Story>* found = doc.stories.get(story.story);
  if (!found || !*found || (*found)->editorial.empty()) return;
  const std::string& text = (*found)->text;
  context.set_paint(kNoteAnchor);
  for (const compose::Line& line : frame.lines) {
    for (const compose::PlacedGlyph& g : line.glyphs) {
      const std::uint64_t at = line.byte_of(g);
      if (at >= text.size() || text.size() - at < kNoteMarker.size() ||
          std::memcmp(text.data() + at, kNoteMarker.data(), kNoteMarker.size()) != 0) {
        continue;
      }
      const double b = line.baseline, gs = std::max(line.ascent, 4.0), x = g.x;
      BezPath flag;
      flag.move_to({x - 0.25 * gs, b - gs});
      flag.line_to({x + 0.25 * gs, b - gs});
      flag.line_to({x, b - 0.55 * gs});
      flag.close_path();
      context.fill_path(flag);
      context.fill_rect({x - 0.03 * gs, b - 0.6 * gs, x + 0.03 * gs, b + 0.5 * line.descent});
    }
  }
}

void condition_bars(raster::Context& context, const Document& doc, const compose::ComposedStory& story,
                    const compose::FrameText& frame, double px) {
  if (doc.conditions.empty() || std::none_of(story.run_styles.begin(), story.run_styles.end(), [](const auto& s) {
        return s.condition.has_value();
      })) {
    return;
  }
  for (const compose::Line& line : frame.lines) {
    const double y = line.baseline + 0.6 * line.descent;
    Spans spans(context, y, y + 2 * px);
    const Condition* painting = nullptr;  // the condition whose colour is the current paint
    for (const compose::PlacedGlyph& g : line.glyphs) {
      if (!g.visible || !(g.advance > 0)) continue;
      const compose::RunStyle* style = style_of(story, g);
      const Condition* condition = nullptr;
      if (style && style->condition) {
        const auto it = std::find_if(doc.conditions.begin(), doc.conditions.end(),
                                     [&](const Condition& c) { return c.name == *style->condition; });
        if (it != doc.conditions.end()) condition = &*it;
      }
      if (!condition) {
        spans.flush();
        continue;
      }
      if (condition != painting) {
        spans.flush();
        context.set_paint(document_colour(condition->color));
        painting = condition;
      }
      spans.add(g.x, g.x + g.advance);
    }
  }
}

}  // namespace

void Renderer::draw_indicators(raster::Context& context, const DrawContext& dc, const compose::ComposedStory& story,
                               const compose::FrameText& frame, const Affine& text_to_device, double px) {
  if (!dc.options || !dc.doc) return;
  const RenderOptions& o = *dc.options;
  if (!(o.highlight_substituted_fonts || o.highlight_keeps || o.highlight_hj || o.highlight_custom_tracking ||
        o.tag_markers || o.show_added_text || o.show_note_anchors || o.show_conditions)) {
    return;
  }
  const Document& doc = *dc.doc;
  context.set_transform(text_to_device);
  if (o.highlight_substituted_fonts) {
    glyph_boxes(context, story, frame, kSubstitutedFont, [](const compose::RunStyle& s) { return s.font_missing; });
  }
  if (o.highlight_keeps) {
    context.set_paint(kKeepViolation);
    for (const compose::Line& line : frame.lines) {
      if (!line.keep_violation) continue;
      const LineBox box = box_of(line);
      context.fill_rect({line.left, box.top, line.right, box.bottom});
    }
  }
  if (o.highlight_hj) {
    for (const compose::Line& line : frame.lines) {
      if (line.spacing_class == 0) continue;
      const LineBox box = box_of(line);
      context.set_paint(kHjLevels[std::min<int>(line.spacing_class, 3) - 1]);
      context.fill_rect({line.left, box.top, std::max(line.end_x, line.left + 1), box.bottom});
    }
  }
  if (o.highlight_custom_tracking) {
    glyph_boxes(context, story, frame, kCustomTracking, [](const compose::RunStyle& s) { return s.spaced; });
  }
  if (o.tag_markers) tag_markers(context, doc, story, frame, px);
  if (o.show_added_text) {
    glyph_boxes(context, story, frame, kAddedText, [](const compose::RunStyle& s) { return s.inserted; });
  }
  if (o.show_note_anchors) note_anchors(context, doc, story, frame);
  if (o.show_conditions) condition_bars(context, doc, story, frame, px);
}

}  // namespace qv
