// The PDF export driver: sheets, writer set-up with the outline, each sheet with its bleed clip,
// marks and link annotations, and the steps on the finished bytes.
#include "pdf/export.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iterator>
#include <map>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "color/output_profile.hpp"
#include "base/parallel.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/language.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/tables/table.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"
#include "pdf/detail/export_util.hpp"
#include "pdf/exporter.hpp"
#include "pdf/forms.hpp"
#include "pdf/links.hpp"
#include "pdf/pdfx.hpp"
#include "pdf/surface.hpp"

namespace qv::pdf {
namespace {

constexpr std::string_view kProduct = "Vantrel Design";
// Crop marks are this long, bleed marks half as long; the mark margin leaves room for both and for
// the page information under them.
constexpr double kCropLength = 18;
constexpr double kBleedLength = 9;
constexpr double kMarkRoom = kCropLength + 6;

// What a sheet drawn ahead found without a glyph, added to what the export found: each face's
// characters stay sorted and once each.
void merge_missing(std::map<std::string, std::vector<char32_t>>& into,
                   const std::map<std::string, std::vector<char32_t>>& found) {
  for (const auto& [face, chars] : found) {
    std::vector<char32_t>& held = into[face];
    std::vector<char32_t> both;
    std::set_union(held.begin(), held.end(), chars.begin(), chars.end(), std::back_inserter(both));
    held = std::move(both);
  }
}

// The bleed in use: the document's four widths, none below 0 (not a number counts as 0), or none.
Margins bleed_in_use(const qv::Document& doc, const PdfOptions& options) {
  if (!options.bleed) return {};
  const Margins& b = doc.settings.bleed;
  return {std::fmax(b.top, 0), std::fmax(b.bottom, 0), std::fmax(b.inside, 0), std::fmax(b.outside, 0)};
}

// The distance of the marks from the trim edge: the offset, but never inside the bleed.
double mark_distance(const PdfOptions& options, const Margins& bleed) {
  return std::fmax(std::fmax(std::fmax(options.marks.offset, 0), std::fmax(bleed.top, bleed.bottom)),
                   std::fmax(bleed.inside, bleed.outside));
}

bool finite(const qv::Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

pdf::Rect to_rect(const qv::Rect& r) { return {to_f32(r.x0), to_f32(r.y0), to_f32(r.x1), to_f32(r.y1)}; }

std::optional<pdf::Rect> page_box(const qv::Rect& r, const qv::Rect& media) {
  const pdf::Rect box = to_rect({r.x0 - media.x0, r.y0 - media.y0, r.x1 - media.x0, r.y1 - media.y0});
  if (!box.valid()) return std::nullopt;
  return box;
}

// Crop and bleed marks as one stroked path.
void draw_marks(Surface& surface, const Sheet& sheet, const PdfOptions& options, const Margins& bleed, bool pdfa) {
  const double d = mark_distance(options, bleed);
  const double l = sheet.trim.x0, t = sheet.trim.y0, r = sheet.trim.x1, b = sheet.trim.y1;
  PathBuilder path;
  auto line = [&](double x0, double y0, double x1, double y1) {
    path.move_to({to_f32(x0), to_f32(y0)});
    path.line_to({to_f32(x1), to_f32(y1)});
  };
  if (options.marks.crop) {
    const double c = kCropLength;
    line(l - d, t, l - d - c, t);
    line(l, t - d, l, t - d - c);
    line(l - d, b, l - d - c, b);
    line(l, b + d, l, b + d + c);
    line(r + d, t, r + d + c, t);
    line(r, t - d, r, t - d - c);
    line(r + d, b, r + d + c, b);
    line(r, b + d, r, b + d + c);
  }
  const qv::Rect& bl = sheet.bleed;
  const bool bleeds = bl.x0 < l || bl.y0 < t || bl.x1 > r || bl.y1 > b;
  if (options.marks.bleed && bleeds) {
    const double c = kBleedLength;
    line(l - d, bl.y0, l - d - c, bl.y0);
    line(bl.x0, t - d, bl.x0, t - d - c);
    line(l - d, bl.y1, l - d - c, bl.y1);
    line(bl.x0, b + d, bl.x0, b + d + c);
    line(r + d, bl.y0, r + d + c, bl.y0);
    line(bl.x1, t - d, bl.x1, t - d - c);
    line(r + d, bl.y1, r + d + c, bl.y1);
    line(bl.x1, b + d, bl.x1, b + d + c);
  }
  const std::optional<Path> marks = path.finish();
  if (!marks) return;
  pdf::Stroke stroke;
  stroke.paint = paint_color(regular(qv::Color::cmyk(1, 1, 1, 1), pdfa));
  stroke.width = std::max(to_f32(options.marks.weight), 0.05f);
  stroke.miter_limit = 4;
  stroke.cap = LineCap::Butt;
  stroke.join = LineJoin::Miter;
  surface.stroke_path(*marks, stroke);
}

// The page-information line in the interface face, below the trim box's bottom left corner beyond the
// marks; left out when the face has no embeddable font.
void draw_page_info(Surface& surface, Exporter& exporter, const Sheet& sheet, const std::string& text, double d) {
  const fonts::FaceRef face = fonts::FontDb::global().scoped(0).face("Source Sans 3", "Regular");
  if (!face) return;
  const std::shared_ptr<const EmbeddedFont> font = exporter.font(*face);
  if (!font) return;
  std::vector<fonts::ShapedGlyph> shaped;
  fonts::shape_with_context(*face, text, [&](const fonts::ShapedGlyph& g) { shaped.push_back(g); });
  std::vector<Glyph> glyphs;
  glyphs.reserve(shaped.size());
  const double upem = face->units_per_em();
  for (std::size_t i = 0; i < shaped.size(); ++i) {
    // A glyph stands for the text from its cluster to the next different one, or to the end when
    // none follows or the next is smaller.
    std::size_t end = text.size();
    for (std::size_t j = i + 1; j < shaped.size(); ++j) {
      if (shaped[j].cluster == shaped[i].cluster) continue;
      if (shaped[j].cluster > shaped[i].cluster) end = shaped[j].cluster;
      break;
    }
    glyphs.push_back({shaped[i].glyph_id, to_f32(shaped[i].x_advance / upem), std::min(shaped[i].cluster, end), end});
  }
  surface.push_transform(Transform::translate(to_f32(sheet.trim.x0 + d + 6), to_f32(sheet.trim.y1 + d + 10)));
  surface.draw_glyphs(*font, 6, glyphs, text, paint_color(regular(qv::Color::cmyk(1, 1, 1, 1), exporter.pdfa)), nullptr);
  surface.pop();
}

// The export time: the option, else now; none when the clock reads before 1970.
std::optional<DateTime> export_date(const PdfOptions& options) {
  std::int64_t t = 0;
  if (options.time) {
    t = *options.time;
  } else {
    t = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (t < 0) return std::nullopt;
  }
  return DateTime::from_unix(t);
}

// A paragraph's text as a title: markers (U+E000 to U+E1FF stand for anchors, notes and the like)
// left out and white space trimmed at both ends.
std::string title_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8::next_code_point(text, pos);
    if (c >= 0xE000 && c <= 0xE1FF) continue;
    utf8::append(out, c);
  }
  auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t a = 0, b = out.size();
  while (a < b && space(static_cast<unsigned char>(out[a]))) ++a;
  while (b > a && space(static_cast<unsigned char>(out[b - 1]))) --b;
  return out.substr(a, b - a);
}

// The structure role of a paragraph's export tag: "h" and one character a heading of that level (a
// digit, limited to 1 to 6; anything else 1), "blockquote" a block quotation, anything else a
// paragraph.
std::string role_of(std::string_view tag) {
  if (tag.size() == 2 && tag[0] == 'h') {
    const int level = tag[1] >= '0' && tag[1] <= '9' ? std::clamp(tag[1] - '0', 1, 6) : 1;
    return "H" + std::to_string(level);
  }
  return tag == "blockquote" ? "BlockQuote" : "P";
}

// A link annotation added to a tagged file, with what its Link element is made of.
struct LinkTag {
  links::SheetLink::Kind kind;
  std::uint64_t source = 0;
  std::optional<StoryId> story;
  std::uint64_t at = 0;
  std::string alt;
  AnnotId annot;
};

// The Table element of a table drawn in a tagged story: header rows in THead as TH cells heading
// their columns, body rows in TBody, footer rows in TFoot, each merged cell once with its spans, every
// cell with the marked content drawn of its text (a cell not drawn, overset say, is an empty cell).
StructElement table_element(const Table* table, const Exporter::TableTag& tag) {
  StructElement out{"Table"};
  const auto content = [&](std::uint64_t row, std::uint64_t col, StructElement& cell) {
    if (const auto it = tag.cells.find({row, col}); it != tag.cells.end()) {
      for (const std::uint32_t m : it->second) cell.children.emplace_back(MarkId{m});
    }
  };
  if (table == nullptr || table->columns.empty()) {
    // No record to read the grid from: a row per row drawn.
    StructElement body{"TBody"};
    std::optional<std::uint64_t> row;
    for (const auto& [slot, marks] : tag.cells) {
      if (!row || *row != slot.first) body.children.emplace_back(StructElement{"TR"});
      row = slot.first;
      StructElement cell{"TD"};
      content(slot.first, slot.second, cell);
      std::get<StructElement>(body.children.back()).children.emplace_back(std::move(cell));
    }
    out.children.emplace_back(std::move(body));
    return out;
  }
  const std::size_t rows = table->grid_rows();
  const std::size_t cols = table->columns.size();
  const std::vector<CellPos> owners = table->owners();
  std::map<std::pair<std::size_t, std::size_t>, CellRegion> merged;
  for (const CellRegion& r : table->regions()) merged.emplace(std::pair{r.row, r.col}, r);
  StructElement head{"THead"}, body{"TBody"}, foot{"TFoot"};
  for (std::size_t r = 0; r < rows && r < table->rows.size(); ++r) {
    const RowKind kind = table->rows[r].kind;
    StructElement tr{"TR"};
    for (std::size_t c = 0; c < cols; ++c) {
      const std::size_t slot = r * cols + c;
      if (slot >= owners.size() || owners[slot] != CellPos{r, c}) continue;
      StructElement cell{kind == RowKind::header ? "TH" : "TD"};
      if (kind == RowKind::header) cell.scope = "Column";
      if (const auto m = merged.find({r, c}); m != merged.end()) {
        cell.row_span = m->second.row_span;
        cell.col_span = m->second.col_span;
      }
      content(r, c, cell);
      tr.children.emplace_back(std::move(cell));
    }
    (kind == RowKind::header ? head : kind == RowKind::footer ? foot : body).children.emplace_back(std::move(tr));
  }
  for (StructElement* part : {&head, &body, &foot}) {
    if (!part->children.empty()) out.children.emplace_back(std::move(*part));
  }
  return out;
}

// The structure tree's children from what the exporter recorded: figures as they are, each story
// as its paragraphs in order, each with the runs drawn of it on any sheet, its notes and its links,
// and after it the tables anchored in it; the endnote story's notes as Note elements. Links not in
// a tagged story's text (buttons, item links) come last.
std::vector<StructElement> structure_of(const qv::Document& doc, Exporter& exporter, const std::vector<LinkTag>& link_tags) {
  // One Link element per hyperlink, button or cross-reference, with all its annotations.
  std::vector<StructElement> loose;
  std::map<std::pair<StoryId, std::size_t>, std::vector<StructElement>> para_links;
  {
    std::map<std::pair<links::SheetLink::Kind, std::uint64_t>, std::pair<bool, std::size_t>> seen;
    std::vector<std::pair<std::optional<std::pair<StoryId, std::size_t>>, StructElement>> made;
    for (const LinkTag& l : link_tags) {
      auto [it, added] = seen.try_emplace({l.kind, l.source}, std::pair<bool, std::size_t>{false, made.size()});
      if (added) {
        std::optional<std::pair<StoryId, std::size_t>> para;
        if (l.story && exporter.story_tags.contains(*l.story)) {
          para = std::pair{*l.story, exporter.paragraph_of(*l.story, static_cast<std::size_t>(l.at))};
        }
        made.emplace_back(para, StructElement{"Link", l.alt});
      }
      made[it->second.second].second.children.emplace_back(l.annot);
    }
    for (auto& [para, e] : made) {
      if (para) {
        para_links[*para].push_back(std::move(e));
      } else {
        loose.push_back(std::move(e));
      }
    }
  }
  std::size_t endnotes = 0;
  for (const Story* holder : doc.endnote_order()) {
    for (const Shared<Footnote>& n : holder->endnotes) endnotes += n ? 1 : 0;
  }

  std::vector<StructElement> out;
  std::size_t note_number = 0;
  for (TagEntry& entry : exporter.tag_entries) {
    if (entry.element) {
      out.push_back(std::move(*entry.element));
      continue;
    }
    if (!entry.story) continue;
    const StoryId sid = *entry.story;
    std::vector<std::size_t> paras = exporter.tag_tree(sid);
    const auto tables_from = exporter.table_tags.lower_bound({sid, 0});
    for (auto it = tables_from; it != exporter.table_tags.end() && it->first.first == sid; ++it) paras.push_back(it->second.para);
    const auto notes_from = exporter.note_tags.lower_bound(Exporter::NoteKey{sid, 0, 0, 0, 0});
    for (auto it = notes_from; it != exporter.note_tags.end() && std::get<0>(it->first) == sid; ++it) {
      paras.push_back(it->second.para);
    }
    for (auto it = para_links.lower_bound({sid, 0}); it != para_links.end() && it->first.first == sid; ++it) {
      paras.push_back(it->first.second);
    }
    std::sort(paras.begin(), paras.end());
    paras.erase(std::unique(paras.begin(), paras.end()), paras.end());
    const Story* story = doc.story(sid);
    const std::vector<TextRange> ranges = story != nullptr ? story->para_ranges() : std::vector<TextRange>{};
    const bool endnote_story = doc.endnote_story && *doc.endnote_story == sid;
    const std::size_t first_endnote = ranges.size() >= endnotes ? ranges.size() - endnotes : ranges.size();
    // Paragraphs of one style take one role: the style's tag is looked up when the style changes.
    static const std::string no_style;
    const std::string* role_style = nullptr;
    std::string style_role;
    for (const std::size_t p : paras) {
      StructElement e;
      if (const auto node = exporter.para_marks.extract({sid, p})) {
        // A child is as large as an element: made in place, never moved about by the vector's growth.
        e.children.reserve(node.mapped().size() + 1);
        for (const std::uint32_t m : node.mapped()) e.children.emplace_back(MarkId{m});
      }
      const bool found = story != nullptr && p < ranges.size();
      const std::string& style = found ? story->para_format(p).style.str() : no_style;
      if (role_style == nullptr || *role_style != style) {
        const styles::ExportTag* tag = doc.styles ? doc.styles->export_tag(style, false) : nullptr;
        style_role = role_of(tag != nullptr ? std::string_view(tag->tag) : std::string_view());
        role_style = &style;
      }
      e.role = style_role;
      if (endnote_story && found && p >= first_endnote) {
        e.role = "Note";
        e.id = "endnote-" + std::to_string(p - first_endnote + 1);
      }
      if (e.role[0] == 'H' && found) {
        const TextRange r = ranges[p];
        const std::size_t end = std::min(r.end, story->text.size());
        e.title = title_text(std::string_view(story->text).substr(std::min(r.start, end), end - std::min(r.start, end)));
      }
      for (auto it = notes_from; it != exporter.note_tags.end() && std::get<0>(it->first) == sid; ++it) {
        if (it->second.para != p) continue;
        StructElement note{"Note"};
        note.id = "note-" + std::to_string(++note_number);
        for (const std::uint32_t m : it->second.marks) note.children.emplace_back(MarkId{m});
        e.children.emplace_back(std::move(note));
      }
      if (const auto l = para_links.find({sid, p}); l != para_links.end()) {
        for (StructElement& link : l->second) e.children.emplace_back(std::move(link));
      }
      if (!e.children.empty()) out.push_back(std::move(e));
      for (auto it = tables_from; it != exporter.table_tags.end() && it->first.first == sid; ++it) {
        if (it->second.para != p) continue;
        const Table* table = nullptr;
        if (story != nullptr) {
          if (const auto t = story->tables.find(it->first.second); t != story->tables.end() && t->second) {
            table = t->second.get();
          }
        }
        out.push_back(table_element(table, it->second));
      }
    }
  }
  for (StructElement& e : loose) out.push_back(std::move(e));
  return out;
}

// The document's language for the file: that of the default paragraph style's text, else "en-US".
std::string document_language(const qv::Document& doc) {
  if (doc.styles) {
    const styles::ResolvedPara base = doc.styles->resolve_para_style(doc.styles->default_paragraph);
    if (const std::optional<std::string> tag = attrs::language_tag(base.chars.language)) return *tag;
  }
  return "en-US";
}

// The page a sheet is written on.
PageSize page_size(const Sheet& sheet) {
  const qv::Rect& media = sheet.media;
  PageSize size;
  size.width = std::max(to_f32(media.x1 - media.x0), 1.0f);
  size.height = std::max(to_f32(media.y1 - media.y0), 1.0f);
  size.trim = page_box(sheet.trim, media);
  size.bleed = page_box(sheet.bleed, media);
  return size;
}

// What every sheet's drawing shares.
struct SheetDrawing {
  const PdfOptions& options;
  Margins bleed;
  std::string title;
  std::optional<DateTime> date;
};

// A sheet's content: its items under the bleed clip, then the marks.
void draw_sheet(Surface& surface, Exporter& exporter, const Sheet& sheet, const SheetDrawing& d) {
  const PdfOptions& options = d.options;
  surface.push_transform(Transform::translate(to_f32(-sheet.media.x0), to_f32(-sheet.media.y0)));
  exporter.cull = sheet.bleed;
  if (const auto clip = Path::from_rect(to_rect(sheet.bleed))) {
    surface.push_clip(*clip, FillRule::NonZero);
    exporter.spread(surface, sheet.spread, sheet.first_page);
    surface.pop();
  }
  // The marks are outside the structure tree.
  const bool marked = options.tagged && (options.marks.crop || options.marks.bleed || options.marks.page_info);
  if (marked) surface.push_marked(Marked::Artifact);
  if (options.marks.crop || options.marks.bleed) draw_marks(surface, sheet, options, d.bleed, exporter.pdfa);
  if (options.marks.page_info) {
    // Shaping the line is the export's own thread's.
    if (exporter.ahead) {
      exporter.missed = true;
    } else {
      draw_page_info(surface, exporter, sheet, page_info_text(d.title, sheet.label, d.date),
                     mark_distance(options, d.bleed));
    }
  }
  if (marked) surface.pop();
  surface.pop();
}

// The most sheets drawn at once, and the most when the options leave it to the cores. Past four
// drawing threads the export takes no less time (the export's own thread, which writes every sheet
// in its turn, sets the pace), while each thread more costs its own start, its own copy of the
// exporter and a heap of its own.
constexpr std::size_t kMostThreads = 8;
constexpr std::size_t kMostThreadsByCores = 4;

std::size_t drawing_threads(const PdfOptions& options) {
  if (options.threads > 0) return std::min(options.threads, kMostThreads);
  return std::min(parallel::usable_cores(), kMostThreadsByCores);
}

// Sheets drawn ahead of their turn on helper threads, each by a copy of the exporter made when it was
// handed out, onto a PageAhead. The export's thread takes each in its turn: a sheet no helper has
// begun it takes back and draws itself, and while a helper still draws the sheet in its turn it
// draws later sheets ahead too, so it never waits for work it could do.
class SheetsAhead {
 public:
  struct Job {
    std::size_t index = 0;
    PageAhead page;
    Exporter exporter;
    std::uint64_t state = 0;  // the writer's drawing state when the job was made
    enum : int { kQueued, kDrawing, kDone, kTakenBack };
    std::atomic<int> step{kQueued};
    bool failed = false;             // the drawing threw
    std::exception_ptr no_memory;  // the drawing's std::bad_alloc, thrown again on the export's thread
  };

  SheetsAhead(const std::vector<Sheet>& sheets, const SheetDrawing& drawing, std::size_t helpers)
      : sheets_(sheets), drawing_(drawing) {
    threads_.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~SheetsAhead() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  SheetsAhead(const SheetsAhead&) = delete;
  SheetsAhead& operator=(const SheetsAhead&) = delete;

  std::size_t helpers() const { return threads_.size(); }

  void hand_out(std::shared_ptr<Job> job) {
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(job);
    }
    queued_.notify_one();
  }

  // Whether the job was drawn ahead (waiting for it to end); false when none had begun it, which it
  // now never will. While a helper still draws it, this thread draws the next jobs no helper has
  // begun, as a helper would, rather than wait idle: with one helper the two threads draw by turns.
  // A drawing that ran out of memory throws its std::bad_alloc here: the export ends as it would
  // have on its own thread, rather than drawing the sheet again.
  bool wait(Job& job) {
    int queued = Job::kQueued;
    if (job.step.compare_exchange_strong(queued, Job::kTakenBack)) return false;
    for (;;) {
      std::shared_ptr<Job> other;
      {
        std::unique_lock lock(mutex_);
        if (job.step.load() == Job::kDone) break;
        other = next_queued();
        if (!other) {
          done_.wait(lock, [&] { return job.step.load() == Job::kDone; });
          break;
        }
      }
      draw(*other);
    }
    if (job.no_memory) std::rethrow_exception(job.no_memory);
    return true;
  }

  // Takes back a job no helper has begun.
  static bool take_back(Job& job) {
    int queued = Job::kQueued;
    return job.step.compare_exchange_strong(queued, Job::kTakenBack);
  }

 private:
  // The helper's arena is left to grow as malloc widens it: drawing a book's sheets takes well under
  // a megabyte in it (0.3-0.7 MB for the distinct book), so a range grown at once and marked for huge
  // pages (heap::reserve_thread_heap) made that a whole 2 MB page of fresh memory for each helper,
  // which on these virtual machines the host often has to supply first (4-5 ms a page, beside
  // 0.1-0.3 ms for the small pages the drawing touches; bench/first_touch_bench).
  void run() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = next_queued();
      }
      if (job) draw(*job);
    }
  }

  // The oldest job no one has begun or taken back, now marked as being drawn; none when there is
  // none. With mutex_ held.
  std::shared_ptr<Job> next_queued() {
    while (!queue_.empty()) {
      std::shared_ptr<Job> job = std::move(queue_.front());
      queue_.pop_front();
      int queued = Job::kQueued;
      if (job->step.compare_exchange_strong(queued, Job::kDrawing)) return job;
    }
    return nullptr;
  }

  // Draws a job next_queued gave, onto its page, on whichever thread took it.
  void draw(Job& job) {
    try {
      job.exporter.writer = &job.page.document();
      draw_sheet(job.page.surface(), job.exporter, sheets_[job.index], drawing_);
      job.page.finish();
    } catch (const std::bad_alloc&) {
      job.no_memory = std::current_exception();
    } catch (...) {
      job.failed = true;  // drawn again in its turn, where what it throws is the caller's
    }
    {
      const std::lock_guard lock(mutex_);
      job.step.store(Job::kDone);
    }
    done_.notify_all();
  }

  const std::vector<Sheet>& sheets_;
  const SheetDrawing& drawing_;
  std::mutex mutex_;
  std::condition_variable queued_, done_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

std::expected<std::vector<Sheet>, PdfError> sheets(const qv::Document& doc, const PdfOptions& options) {
  // Document page position -> (spread, page in spread).
  std::vector<std::pair<std::size_t, std::size_t>> where;
  std::vector<std::uint64_t> first_page(doc.spreads.size(), 0);
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    first_page[s] = where.size();
    if (!doc.spreads[s]) continue;
    for (std::size_t p = 0; p < doc.spreads[s]->pages.size(); ++p) where.emplace_back(s, p);
  }
  const std::uint64_t total = where.size();
  std::vector<std::uint64_t> all;
  if (!options.pages) {
    all.reserve(static_cast<std::size_t>(total));
    for (std::uint64_t i = 0; i < total; ++i) all.push_back(i);
  }
  const std::vector<std::uint64_t>& requested = options.pages ? *options.pages : all;
  if (requested.empty()) return std::unexpected(PdfError::nothing_to_export());
  for (const std::uint64_t e : requested) {
    if (e >= total) return std::unexpected(PdfError::no_such_page(e + 1));
  }

  const Margins bleed = bleed_in_use(doc, options);
  const double margin = mark_distance(options, bleed) + kMarkRoom;
  const bool marks = options.marks.any();
  auto left_bleed = [&](PageSide side) { return side == PageSide::left ? bleed.outside : bleed.inside; };
  auto right_bleed = [&](PageSide side) { return side == PageSide::left ? bleed.inside : bleed.outside; };

  std::vector<Sheet> out;
  std::vector<bool> emitted(doc.spreads.size(), false);
  for (const std::uint64_t e : requested) {
    const auto [s, p] = where[static_cast<std::size_t>(e)];
    const Spread& spread = *doc.spreads[s];
    Sheet sheet;
    sheet.spread = s;
    sheet.first_page = first_page[s];
    double lb = 0, rb = 0;
    if (!options.spreads) {
      const qv::Page& page = spread.pages[p];
      sheet.trim = {page.x, 0, page.x + page.width, page.height};
      sheet.label = doc.page_name(static_cast<std::size_t>(e));
      lb = left_bleed(page.side);
      rb = right_bleed(page.side);
    } else {
      if (emitted[s]) continue;
      emitted[s] = true;
      const qv::Page& first = spread.pages.front();
      sheet.trim = {first.x, 0, first.x + first.width, first.height};
      for (std::size_t i = 0; i < spread.pages.size(); ++i) {
        const qv::Page& page = spread.pages[i];
        sheet.trim.x0 = std::min(sheet.trim.x0, page.x);
        sheet.trim.x1 = std::max(sheet.trim.x1, page.x + page.width);
        sheet.trim.y1 = std::max(sheet.trim.y1, page.height);
        if (i > 0) sheet.label += "\u2013";
        sheet.label += doc.page_name(static_cast<std::size_t>(first_page[s] + i));
      }
      lb = left_bleed(first.side);
      rb = right_bleed(spread.pages.back().side);
    }
    const qv::Rect& t = sheet.trim;
    sheet.bleed = {t.x0 - lb, -bleed.top, t.x1 + rb, t.y1 + bleed.bottom};
    sheet.media = marks ? qv::Rect{t.x0 - margin, -margin, t.x1 + margin, t.y1 + margin} : sheet.bleed;
    // A page whose size is not a number has no sheet to draw on: the file would claim a size it
    // does not have.
    if (!finite(sheet.trim) || !finite(sheet.bleed) || !finite(sheet.media) ||
        !std::isfinite(to_f32(sheet.media.x1 - sheet.media.x0)) ||
        !std::isfinite(to_f32(sheet.media.y1 - sheet.media.y0))) {
      return std::unexpected(PdfError::writer("page " + std::to_string(e + 1) + " has no finite size"));
    }
    // From a page or from marks set far off it.
    if (sheet.media.x1 - sheet.media.x0 > detail::kMostPageUnits ||
        sheet.media.y1 - sheet.media.y0 > detail::kMostPageUnits) {
      return std::unexpected(PdfError::writer(detail::too_large_text(e + 1)));
    }
    out.push_back(std::move(sheet));
  }
  return out;
}

std::vector<std::size_t> sheet_spreads(const qv::Document& doc, const PdfOptions& options) {
  std::vector<std::size_t> out;
  if (const auto list = sheets(doc, options)) {
    for (const Sheet& s : *list) out.push_back(s.spread);
  }
  return out;
}

std::string page_info_text(std::string_view title, std::string_view label, const std::optional<DateTime>& date) {
  std::string text = std::string(title) + "    Page " + std::string(label);
  if (date) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "    %04d-%02d-%02d %02d:%02d UTC", date->year, date->month, date->day, date->hour,
                  date->minute);
    text += buf;
  }
  return text;
}

std::expected<ExportReport, PdfError> export_pdf_with_report(const qv::Document& doc, compose::cache::Cache& cache,
                                                             const PdfOptions& options) {
  auto chosen = sheets(doc, options);
  if (!chosen) return std::unexpected(chosen.error());
  const std::vector<Sheet>& list = *chosen;
  const bool x4 = options.standard == Standard::PdfX4;
  const bool a2b = options.standard == Standard::PdfA2b;

  Settings settings;
  settings.version = x4 ? Version::Pdf16 : Version::Pdf17;
  settings.compress = options.compress_streams;
  settings.pdfa = a2b;
  settings.tagged = options.tagged;
  if (a2b) settings.srgb_profile = cms::icc_out::srgb_icc();
  pdf::Document writer(std::move(settings));

  const std::optional<DateTime> date = export_date(options);
  const std::string title = options.title ? *options.title : doc.title;
  Metadata meta;
  meta.title = title;
  if (options.author) meta.authors.push_back(*options.author);
  meta.creator = kProduct;
  meta.producer = kProduct;
  meta.date = date;
  meta.lang = document_language(doc);
  writer.set_metadata(std::move(meta));

  Exporter exporter(doc, cache, options, x4 ? PdfVersion::Pdf16 : PdfVersion::Pdf17);
  exporter.writer = &writer;
  if (a2b) exporter.warn("PDF/A: CMYK colours were converted to RGB (no CMYK output intent profile is available yet)");
  if (auto outline = links::outline(doc, list)) writer.set_outline(std::move(*outline));
  const links::Plan links(doc, cache, list);
  const links::Warn warn = [&](std::string text) { exporter.warn(text); };
  std::vector<LinkTag> link_tags;

  const SheetDrawing drawing{options, bleed_in_use(doc, options), title, date};
  // Up to twice as many sheets as there are threads drawing (the helpers and this one) are handed out
  // past the one in its turn, so that a helper done with its sheet finds another while this thread
  // draws one ahead too. A job
  // made before the fonts' drawing state changed is made again, as its page would be refused; drawing
  // ahead ends once most sheets drawn ahead could not be taken for what they draw (pictures, say).
  const std::size_t threads = options.tagged || list.size() < 3 ? 1 : drawing_threads(options);
  std::optional<SheetsAhead> ahead;
  if (threads > 1) ahead.emplace(list, drawing, threads - 1);
  writer.set_drawing_threads(ahead ? ahead->helpers() + 1 : 1);
  const std::size_t window = ahead ? 2 * (ahead->helpers() + 1) : 0;
  std::deque<std::shared_ptr<SheetsAhead::Job>> pending;  // by sheet, in order
  std::size_t handed = 1;  // the next sheet to hand out (the first is drawn here)
  std::size_t taken = 0, refused = 0;
  auto make_job = [&](std::size_t index) {
    exporter.ask_compositions(list[index].spread, list[index].first_page);
    auto job = std::shared_ptr<SheetsAhead::Job>(new SheetsAhead::Job{
        index, PageAhead(writer, page_size(list[index]), static_cast<std::uint32_t>(index)), exporter,
        writer.drawing_state()});
    job->exporter.warnings.clear();
    job->exporter.ahead = true;
    job->exporter.missed = false;
    job->exporter.writer = nullptr;  // its page's document, set where it is drawn
    return job;
  };
  for (std::size_t index = 0; index < list.size(); ++index) {
    if (options.stop != nullptr && options.stop->load(std::memory_order_relaxed)) return std::unexpected(PdfError::stopped());
    const Sheet& sheet = list[index];
    // From the second sheet: the first asks for the compositions and fonts most sheets need.
    const bool drawing_ahead = window > 0 && index > 0 && !(refused >= 8 && refused > taken);
    while (drawing_ahead && handed < list.size() && handed <= index + window) {
      pending.push_back(make_job(handed++));
      ahead->hand_out(pending.back());
    }
    pdf::Page page = writer.start_page(page_size(sheet));
    bool drawn = false;
    if (!pending.empty() && pending.front()->index == index) {
      const std::shared_ptr<SheetsAhead::Job> job = std::move(pending.front());
      pending.pop_front();
      if (ahead->wait(*job)) {
        const bool spoiled = job->failed || job->exporter.missed || job->page.spoiled();
        drawn = !spoiled && page.take(job->page);
        if (drawn) {
          ++taken;
          for (const std::string& w : job->exporter.warnings) exporter.warn(w);
          merge_missing(exporter.missing_glyphs, job->exporter.missing_glyphs);
          merge_missing(exporter.missing_outlined, job->exporter.missing_outlined);
        } else if (spoiled) {
          ++refused;
        }
      }
    }
    if (!drawn) draw_sheet(page.surface(), exporter, sheet, drawing);
    for (links::SheetLink& l : links.sheet_links(index, warn)) {
      std::string alt = options.tagged ? l.link.alt : std::string();
      if (const std::optional<AnnotId> id = page.add_link(std::move(l.link))) {
        link_tags.push_back({l.kind, l.source, l.story, l.at, std::move(alt), *id});
      }
    }
    page.finish();
    // Jobs made before this page changed the fonts' drawing state are made again from it.
    const std::uint64_t state = writer.drawing_state();
    for (std::shared_ptr<SheetsAhead::Job>& job : pending) {
      if (job->state == state || !SheetsAhead::take_back(*job)) continue;
      job = make_job(job->index);
      ahead->hand_out(job);
    }
  }
  ahead.reset();

  exporter.warn_missing_glyphs();
  if (options.tagged) writer.set_structure(structure_of(doc, exporter, link_tags));
  if (auto placed = exporter.check_placed_versions(); !placed) return std::unexpected(placed.error());
  auto finished = std::move(writer).finish();
  if (!finished) return std::unexpected(PdfError::writer(finished.error().message));
  std::vector<std::uint8_t> bytes = std::move(*finished);

  if (!a2b && (x4 || doc.settings.blend_space == BlendSpace::cmyk)) pdfx::cmyk_group_spaces(bytes);

  std::vector<std::string> after;
  const std::vector<forms::Field> fields = forms::collect(doc, list);
  const std::vector<forms::Media> media = options.media ? forms::collect_media(doc, list) : std::vector<forms::Media>{};
  if (!fields.empty() || !media.empty()) {
    // Both standards forbid what fields and media need, so a file claiming one leaves them out.
    if (x4) {
      after.emplace_back("PDF/X-4: form fields and media were left out");
    } else if (a2b) {
      after.emplace_back("PDF/A: form fields and media were left out");
    } else if (auto added = forms::add_fields(bytes, fields, media)) {
      bytes = std::move(*added);
    } else {
      after.emplace_back("form fields and media couldn't be added to this PDF");
    }
  }
  if (x4) {
    if (auto converted = pdfx::make_pdfx4(bytes, title)) {
      bytes = std::move(*converted);
    } else {
      after.emplace_back("PDF/X-4: the output intent couldn't be added");
    }
    for (const std::string& problem : pdfx::check_pdfx4(bytes)) after.push_back("PDF/X-4: " + problem);
  }

  ExportReport report;
  report.bytes = std::move(bytes);
  report.pages = list.size();
  report.pages_ahead = taken;
  for (std::string& w : exporter.warnings) report.warnings.push_back(std::move(w));
  for (std::string& w : after) {
    if (report.warnings.empty() || report.warnings.back() != w) report.warnings.push_back(std::move(w));
  }
  return report;
}

std::expected<std::vector<std::uint8_t>, PdfError> export_pdf(const qv::Document& doc, compose::cache::Cache& cache,
                                                              const PdfOptions& options) {
  auto report = export_pdf_with_report(doc, cache, options);
  if (!report) return std::unexpected(report.error());
  return std::move(report->bytes);
}

}  // namespace qv::pdf
