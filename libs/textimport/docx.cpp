// The Word reader's walk over the document body. The story is built at its end only, through the
// readers' story builder, so a 300-page document is read in time linear in its size.
#include "textimport/docx.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "base/utf8.hpp"
#include "doc/selection.hpp"
#include "doc/shared.hpp"
#include "doc/story/markers.hpp"
#include "doc/tables/table.hpp"
#include "textimport/detail/link_field.hpp"
#include "textimport/detail/scripts.hpp"
#include "textimport/detail/story_builder.hpp"
#include "textimport/detail/table_grid.hpp"

namespace qv::textimport::docx {
namespace {

using detail::StoryBuilder;

std::string zip_message(const zip::Error& e) { return e.message; }

void key_of(std::string& key, const std::optional<double>& v) {
  key += v ? '+' : '-';
  if (v) key.append(reinterpret_cast<const char*>(&*v), sizeof(double));
}

// The set under `key`, made once: the first of its kind past the limit marks the import refused, and
// from then on nothing new is kept.
template <class Set>
Set interned(std::unordered_map<std::string, Set>& sets, std::string key, Set made,
             std::optional<std::string_view>& over, std::string_view kind) {
  if (const auto it = sets.find(key); it != sets.end()) return it->second;
  if (over) return Set();
  if (sets.size() >= kMaxDistinctFormats) {
    over = kind;
    return Set();
  }
  return sets.emplace(std::move(key), std::move(made)).first->second;
}

// A table's borders, edge by edge: top, left, bottom, right and the lines between rows and columns.
using BorderEdges = std::array<std::optional<El>, 6>;

// Puts the edges `borders` gives over those in `edges`. Word names the side edges start and end as
// well as left and right.
void overlay_edges(BorderEdges& edges, const El& borders) {
  const auto put = [&](std::size_t at, std::string_view name, std::string_view other) {
    if (auto e = borders.child(name)) {
      edges[at] = std::move(e);
    } else if (auto o = other.empty() ? std::nullopt : borders.child(other)) {
      edges[at] = std::move(o);
    }
  };
  put(0, "top", "");
  put(1, "left", "start");
  put(2, "bottom", "");
  put(3, "right", "end");
  put(4, "insideH", "");
  put(5, "insideV", "");
}

struct Ctx {
  std::vector<std::string> warnings;
  std::map<std::string, std::string, std::less<>> para_style_names;
  std::map<std::string, std::string, std::less<>> char_style_names;
  std::map<std::string, El, std::less<>> footnotes;
  std::map<std::string, El, std::less<>> endnotes;
  std::map<std::string, TableStyle, std::less<>> table_styles;  // by table style id
  std::uint64_t tables = 0;
  std::size_t cells_left = kMaxTableCells;  // for all tables together
  // Grid slots that table merges may still look at, for all tables together.
  std::size_t merge_work = kMaxMergeWork;
  // Footnote bytes that may still be copied: a note referenced again and again is copied each time,
  // so the copies are held to a multiple of the parts' size.
  std::size_t note_budget = 0;

  // A table cell's text is being read: the tables and notes inside it, which a cell here does not
  // hold, are left out (named once for the cell).
  bool in_cell_ = false;

  // Equal formatting shares one attribute set; styles and body alike.
  FormatSets sets;

  // Each warning once, however many tables, drawings or notes give it.
  std::unordered_set<std::string> warned;
  void warn(std::string text) {
    if (warned.insert(text).second) warnings.push_back(std::move(text));
  }

  std::string clean(std::string s) {
    if (detail::replace_markers(s)) warn(std::string(kMarkerWarning));
    return s;
  }

  void blocks(const El& container, StoryBuilder& story, bool notes_allowed, bool& placed);
  void inline_(const El& element, StoryBuilder& story, bool notes_allowed);
  void run(const El& run, StoryBuilder& story, bool notes_allowed);
  void table(const El& tbl, StoryBuilder& story, bool& placed);
  // A footnote or endnote reference: the note of that id, read as the body is, at the story's end.
  void note(const El& reference, const std::map<std::string, El, std::less<>>& notes, StoryBuilder& story,
            bool endnote);
  // The border a table's edges take, each from the first that gives it: the table's own borders,
  // then its table style's, then those of the styles that one is based on. A chain that comes back
  // on itself ends where it would visit a style again.
  BorderEdges border_edges(const El& tblPr);
  // The edges a table style gives with those of the styles it is based on, each style's worked out
  // once (style_edges): a file's tables may all name the end of one long chain of styles, and
  // walking the chain for each table would cost the tables times the styles.
  const BorderEdges& table_style_edges(std::string_view id);
  std::map<std::string, BorderEdges, std::less<>> style_edges;
  // What the walk does not read of a paragraph's or a section's properties, named.
  void unread_properties(const El& pPr);
};

// The wrappers whose runs are text of the paragraph they stand in.
bool text_wrapper(std::string_view name) {
  return name == "ins" || name == "moveTo" || name == "smartTag" || name == "hyperlink" || name == "fldSimple" ||
         name == "customXml" || name == "dir" || name == "bdo";
}

// A field instruction that makes a link.
bool is_link(std::optional<std::string_view> instruction) {
  return instruction && detail::is_link_instruction(*instruction, " \t");
}

std::string looked_up(const std::map<std::string, std::string, std::less<>>& names,
                      std::optional<std::string_view> id, std::string_view fallback) {
  if (id) {
    if (const auto it = names.find(*id); it != names.end()) return it->second;
  }
  return std::string(fallback);
}

void Ctx::blocks(const El& container, StoryBuilder& story, bool notes_allowed, bool& placed) {
  for (const El& e : container.els()) {
    const std::string_view name = e.name();
    if (name == "p") {
      if (placed) story.new_paragraph();
      placed = true;
      const auto pPr = e.child("pPr");
      ParaFormat f;
      f.style = looked_up(para_style_names, pPr ? pPr->val("pStyle") : std::nullopt, "[Basic Paragraph]");
      f.para = sets.para_of(pPr);
      const LineSpacing lines = line_spacing(pPr);
      if (lines.exact) f.chars = sets.char_of(std::nullopt, lines.exact);
      if (lines.at_least) warn(std::string(kLineSpacingWarning));
      if (pPr) unread_properties(*pPr);
      story.set_format(std::move(f));
      inline_(e, story, notes_allowed);
    } else if (name == "tbl") {
      if (!in_cell_) table(e, story, placed);
    } else if (name == "sdt") {
      if (const auto content = e.child("sdtContent")) blocks(*content, story, notes_allowed, placed);
    } else if (name == "sectPr") {
      unread_properties(e);
    }
  }
}

const BorderEdges& Ctx::table_style_edges(std::string_view id) {
  static const BorderEdges kNone;
  if (const auto known = style_edges.find(id); known != style_edges.end()) return known->second;
  // The styles from `id` on that are not worked out yet, up to the first that is, one the file lacks
  // or one met before (a chain that comes back on itself).
  std::vector<std::pair<std::string_view, const TableStyle*>> chain;
  std::map<std::string_view, std::size_t> at;
  const BorderEdges* below = &kNone;
  std::optional<std::size_t> loop;  // where the chain comes back to
  for (std::optional<std::string_view> next = id; next;) {
    if (const auto known = style_edges.find(*next); known != style_edges.end()) {
      below = &known->second;
      break;
    }
    if (const auto met = at.find(*next); met != at.end()) {
      loop = met->second;
      break;
    }
    const auto it = table_styles.find(*next);
    if (it == table_styles.end()) break;
    at.emplace(it->first, chain.size());
    chain.emplace_back(it->first, &it->second);
    next = it->second.based_on ? std::optional<std::string_view>(*it->second.based_on) : std::nullopt;
  }
  if (chain.empty()) return kNone;
  BorderEdges edges = *below;
  const auto over = [&](std::size_t i) {
    if (const auto& borders = chain[i].second->borders) overlay_edges(edges, *borders);
  };
  std::size_t end = chain.size();
  if (loop) {
    // Each style of the loop takes its edges from itself and then the styles after it round the
    // loop: once round from the loop's end gathers those of its first style, and a second round
    // gives each the edges of the ones after it, its own over them.
    for (std::size_t i = end; i-- > *loop;) over(i);
    for (std::size_t i = end; i-- > *loop;) {
      over(i);
      style_edges.emplace(std::string(chain[i].first), edges);
    }
    end = *loop;
  }
  for (std::size_t i = end; i-- > 0;) {
    over(i);
    style_edges.emplace(std::string(chain[i].first), edges);
  }
  return style_edges.find(id)->second;
}

BorderEdges Ctx::border_edges(const El& tblPr) {
  BorderEdges edges;
  if (const auto id = tblPr.val("tblStyle")) edges = table_style_edges(*id);
  if (const auto own = tblPr.child("tblBorders")) overlay_edges(edges, *own);
  return edges;
}

void Ctx::unread_properties(const El& props) {
  if (const auto numbering = props.child("numPr")) {
    const auto id = numbering->val("numId");
    if (!id || *id != "0") warn(std::string(kNumberingWarning));
  }
  const auto section = props.name() == "sectPr" ? std::optional<El>(props) : props.child("sectPr");
  if (section && (section->child("headerReference") || section->child("footerReference")))
    warn(std::string(kHeadersWarning));
}

namespace {

// A Word cell at its place in the table's grid: a cell starts where the one before it in its row
// ended (past the row's gridBefore) and is gridSpan grid columns wide.
struct WordCell {
  El tc;
  std::size_t col = 0;
  std::size_t span = 1;
  detail::GridCell::Down down = detail::GridCell::Down::none;
};

// A count Word writes for a row or a cell: at least `least`, at most `most`; `least` when absent or
// not a whole number.
std::size_t count_of(const std::optional<El>& props, std::string_view name, std::size_t least, std::size_t most) {
  if (!props) return least;
  const auto v = props->val(name);
  if (!v) return least;
  const auto n = read_integer(*v);
  if (!n || *n < static_cast<std::int64_t>(least)) return least;
  return static_cast<std::size_t>(std::min<std::int64_t>(*n, static_cast<std::int64_t>(most)));
}

std::vector<WordCell> grid_cells(const El& tr) {
  std::vector<WordCell> out;
  const auto trPr = tr.child("trPr");
  std::size_t col = count_of(trPr, "gridBefore", 0, kMaxTableColumns);
  for (const El& tc : tr.els()) {
    if (tc.name() != "tc") continue;
    const auto tcPr = tc.child("tcPr");
    WordCell cell{tc, col, count_of(tcPr, "gridSpan", 1, kMaxTableColumns)};
    if (const auto merge = tcPr ? tcPr->val("vMerge") : std::nullopt) {
      cell.down = *merge == "restart" ? detail::GridCell::Down::restart : detail::GridCell::Down::cont;
    }
    col += cell.span;
    out.push_back(std::move(cell));
    if (col >= kMaxTableColumns + 1) break;  // the rest lies past any column kept
  }
  return out;
}

// The leading rows Word repeats on each page (tblHeader) are the table's header rows.
bool header_row(const El& tr) {
  const auto trPr = tr.child("trPr");
  const auto v = trPr ? trPr->val("tblHeader") : std::nullopt;
  return v && !is_off(*v);
}

// The widest a border is drawn: Word's own limit, 12 points (sz 96).
constexpr double kWidestBorder = 12;

// What the reader makes of one border element (w:top, w:left, …): its line, or none, and whether its
// colour or its kind of line had to be left out.
struct Border {
  CellStroke stroke;
  bool colour_lost = false;
  bool style_lost = false;
};
std::optional<Border> border_of(const std::optional<El>& e) {
  if (!e) return std::nullopt;
  const auto val = e->attr("val");
  if (!val) return std::nullopt;
  Border b;
  if (*val == "nil" || *val == "none") {
    b.stroke = CellStroke::none();
    return b;
  }
  // sz is in eighths of a point; Word draws a line it leaves out at its thinnest, a quarter point.
  const auto sz = e->attr("sz");
  const auto eighths = sz ? read_number(*sz) : std::nullopt;
  b.stroke.weight = eighths && *eighths > 0 ? std::min(*eighths / 8, kWidestBorder) : 0.25;
  using Kind = StrokeType::Kind;
  if (*val == "double") {
    b.stroke.kind = StrokeType::of(Kind::thinThin);
  } else if (*val == "dotted") {
    b.stroke.kind = StrokeType::of(Kind::dotted);
  } else if (*val == "thickThinSmallGap" || *val == "thickThinMediumGap" || *val == "thickThinLargeGap") {
    b.stroke.kind = StrokeType::of(Kind::thickThin);
  } else if (*val == "thinThickSmallGap" || *val == "thinThickMediumGap" || *val == "thinThickLargeGap") {
    b.stroke.kind = StrokeType::of(Kind::thinThick);
  } else if (*val == "thinThickThinSmallGap" || *val == "thinThickThinMediumGap" || *val == "thinThickThinLargeGap") {
    b.stroke.kind = StrokeType::of(Kind::thinThickThin);
  } else if (*val == "wave") {
    b.stroke.kind = StrokeType::of(Kind::wavy);
  } else if (*val != "single" && *val != "thick") {
    b.style_lost = true;  // dashes, art borders and the rest: drawn solid
  }
  // The automatic colour and black are the document's black; any other colour has no swatch here.
  const auto color = e->attr("color");
  if (color && *color != "auto" && *color != "000000") b.colour_lost = true;
  return b;
}

// A cell's insets (tcMar, or the table's tblCellMar for every cell), top, left, bottom, right, in
// points: an edge given in twentieths of a point ("dxa", the default), or "nil" for none; the other
// units are left to the table's default.
std::array<std::optional<double>, 4> insets_of(const std::optional<El>& margins) {
  std::array<std::optional<double>, 4> out;
  if (!margins) return out;
  const std::pair<std::string_view, std::string_view> kEdges[] = {
      {"top", ""}, {"left", "start"}, {"bottom", ""}, {"right", "end"}};
  for (std::size_t e = 0; e < 4; ++e) {
    auto edge = margins->child(kEdges[e].first);
    if (!edge && !kEdges[e].second.empty()) edge = margins->child(kEdges[e].second);
    if (!edge) continue;
    const std::string_view type = edge->attr("type").value_or("dxa");
    if (type == "nil") {
      out[e] = 0.0;
    } else if (type == "dxa") {
      const auto w = edge->attr("w");
      if (const auto n = w ? read_number(*w) : std::nullopt; n && *n >= 0) out[e] = *n / 20;
    }
  }
  return out;
}

}  // namespace

void Ctx::table(const El& tbl, StoryBuilder& story, bool& placed) {
  std::vector<El> rows;
  std::vector<std::vector<WordCell>> grid;
  std::size_t columns = 0;
  // The grid's column widths, in twentieths of a point: a width that does not read stays unknown.
  std::vector<std::optional<double>> grid_widths;
  if (const auto grid_def = tbl.child("tblGrid")) {
    for (const El& col : grid_def->els()) {
      if (col.name() != "gridCol") continue;
      ++columns;
      if (grid_widths.size() < kMaxTableColumns) {
        const auto w = col.attr("w");
        const auto n = w ? read_number(*w) : std::nullopt;
        grid_widths.push_back(n && *n > 0 ? std::optional<double>(*n / 20) : std::nullopt);
      }
    }
  }
  for (const El& tr : tbl.els()) {
    if (tr.name() != "tr") continue;
    rows.push_back(tr);
    std::vector<WordCell>& cells = grid.emplace_back(grid_cells(tr));
    if (!cells.empty()) columns = std::max(columns, cells.back().col + cells.back().span);
  }
  if (rows.empty()) return;
  const std::size_t kept_columns = std::min(columns, kMaxTableColumns);
  if (columns > kMaxTableColumns) {
    warn("only the first " + std::to_string(kMaxTableColumns) + " columns were placed");
  }
  // A cell costs about a kilobyte however little XML it takes, so the cap holds for all the tables of
  // a document together: past it a table keeps only the rows that still fit, or none.
  const std::size_t per_column = std::max<std::size_t>(kept_columns, 1);
  const std::size_t row_cap = std::min(std::max<std::size_t>(1, kMaxTableCells / per_column), cells_left / per_column);
  if (rows.size() > row_cap) {
    warn("only the first " + std::to_string(row_cap) + " rows were placed");
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row_cap), rows.end());
    grid.erase(grid.begin() + static_cast<std::ptrdiff_t>(row_cap), grid.end());
  }
  if (rows.empty()) return;
  cells_left -= rows.size() * per_column;

  bool border_colours = false, border_styles = false;
  const auto line = [&](const std::optional<El>& e) -> std::optional<CellStroke> {
    const auto b = border_of(e);
    if (!b) return std::nullopt;
    border_colours |= b->colour_lost;
    border_styles |= b->style_lost;
    return b->stroke;
  };
  const auto edges_of = [&](const BorderEdges& edges) {
    detail::EdgeStrokes out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = line(edges[i]);
    return out;
  };

  detail::GridTable made;
  made.columns = per_column;
  // The grid's widths when it gives every column one; else the columns share the width evenly.
  if (grid_widths.size() == per_column &&
      std::all_of(grid_widths.begin(), grid_widths.end(), [](const auto& w) { return w.has_value(); })) {
    for (const auto& w : grid_widths) made.widths.push_back(*w);
  }
  std::array<std::optional<double>, 4> table_insets;
  if (const auto tblPr = tbl.child("tblPr")) {
    table_insets = insets_of(tblPr->child("tblCellMar"));
    const BorderEdges edges = border_edges(*tblPr);
    made.borders = edges_of(edges);
    made.inside_rows = line(edges[4]);
    made.inside_cols = line(edges[5]);
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    detail::GridRow& row = made.rows.emplace_back();
    row.header = header_row(rows[r]);
    // trHeight in twentieths of a point: at least that high unless its rule says exact; "auto" and
    // a height of nothing leave the row to its text.
    if (const auto trPr = rows[r].child("trPr")) {
      if (const auto height = trPr->child("trHeight")) {
        const auto v = height->attr("val");
        const auto twips = v ? read_number(*v) : std::nullopt;
        const auto rule = height->attr("hRule");
        if (twips && *twips > 0 && rule != "auto") {
          row.height = *twips / 20;
          row.exact = rule == "exact";
        }
      }
    }
    for (const WordCell& g : grid[r]) {
      if (g.col >= kept_columns) break;
      const El& tc = g.tc;
      // What a cell's text here does not hold: notes, pictures, tables inside it.
      constexpr std::string_view kLost[] = {"footnoteReference", "endnoteReference", "drawing", "pict", "object",
                                            "tbl"};
      const std::uint64_t lost = tc.names_inside(kLost);
      if (lost & 0b000011) warn(std::string(kCellNotesWarning));
      if (lost & 0b011100) warn(std::string(kDrawingWarning));
      if (lost & 0b100000) warn(std::string(kNestedTablesWarning));
      detail::GridCell& cell = row.cells.emplace_back();
      cell.col = g.col;
      cell.span = g.span;
      cell.down = g.down;
      cell.insets = table_insets;
      if (const auto tcPr = tc.child("tcPr")) {
        const auto own = insets_of(tcPr->child("tcMar"));
        for (std::size_t e = 0; e < 4; ++e) {
          if (own[e]) cell.insets[e] = own[e];
        }
        if (const auto shd = tcPr->child("shd")) {
          const auto fill = shd->attr("fill");
          if (fill && *fill != "auto") warn(std::string(kCellFillsWarning));
        }
        if (const auto borders = tcPr->child("tcBorders")) {
          BorderEdges edges;
          overlay_edges(edges, *borders);
          cell.edges = edges_of(edges);
        }
        if (const auto v = tcPr->val("vAlign")) {
          using VJ = VerticalJustification;
          cell.align = *v == "center" ? VJ::center : *v == "bottom" ? VJ::bottom : *v == "both" ? VJ::justify : VJ::top;
        }
      }
      // The cell's paragraphs are read as the body's, in their styles and formats.
      StoryBuilder text(false);
      bool cell_placed = false;
      in_cell_ = true;
      blocks(tc, text, false, cell_placed);
      in_cell_ = false;
      cell.story = std::move(text).finish();
    }
  }
  if (border_colours) warn(std::string(kBorderColoursWarning));
  if (border_styles) warn(std::string(kBorderStylesWarning));

  ++tables;
  bool merges_left = false;
  Table t = detail::make_table(tables, std::move(made), merge_work, merges_left);
  if (merges_left) warn(std::string(kMergesWarning));
  story.append_table(std::move(t));
  placed = true;
}

void Ctx::inline_(const El& element, StoryBuilder& story, bool notes_allowed) {
  for (const El& e : element.els()) {
    const std::string_view name = e.name();
    if (name == "r") {
      run(e, story, notes_allowed);
    } else if (text_wrapper(name)) {
      if (name == "hyperlink" ? e.attr("id") || e.attr("anchor") : name == "fldSimple" && is_link(e.attr("instr"))) {
        warn(std::string(kLinksWarning));
      }
      inline_(e, story, notes_allowed);
    } else if (name == "sdt") {
      // A content control inside the paragraph (a form field, a citation): its runs are text of it.
      if (const auto content = e.child("sdtContent")) inline_(*content, story, notes_allowed);
    } else if (name == "oMath" || name == "oMathPara") {
      warn(std::string(kEquationsWarning));
    } else if (name != "del" && name != "moveFrom" && name != "pPr" && !e.text().empty()) {
      // Deleted and moved-away text is meant to go; any other text is named, not dropped unsaid.
      warn("Text inside the Word file's \"" + std::string(name) + "\" elements was not imported.");
    }
  }
}

void Ctx::run(const El& r, StoryBuilder& story, bool notes_allowed) {
  const auto rPr = r.child("rPr");
  CharFormat format;
  format.style = looked_up(char_style_names, rPr ? rPr->val("rStyle") : std::nullopt, "[None]");
  format.over = sets.char_of(rPr);
  if (coloured(rPr)) warn(std::string(kColoursWarning));
  for (const El& e : r.els()) {
    const std::string_view name = e.name();
    if (name == "t") {
      if (!east_asian_font_differs(rPr)) {
        story.append(clean(e.text()), format);
        continue;
      }
      // East Asian characters in the run's eastAsia font, the others in its own.
      CharFormat east = format;
      east.over = sets.char_of(rPr, std::nullopt, true);
      detail::split_east_asian(clean(e.text()), [&](std::string_view piece, bool is_east) {
        story.append(piece, is_east ? east : format);
      });
    } else if (name == "br") {
      const std::string_view type = e.attr("type").value_or("");
      story.append_break(type == "column" ? story::COLUMN_BREAK
                         : type == "page" ? story::PAGE_BREAK
                                          : story::LINE_SEPARATOR,
                         format);
    } else if (name == "tab") {
      story.append("\t", format);
    } else if (name == "softHyphen") {
      story.append("\xC2\xAD", format);
    } else if (name == "noBreakHyphen") {
      story.append("\xE2\x80\x91", format);
    } else if (name == "pict" || name == "object" || name == "drawing" || name == "AlternateContent") {
      warn(std::string(kDrawingWarning));
    } else if (name == "ruby") {
      // The base text is the text; the reading above it is named.
      if (const auto base = e.child("rubyBase"))
        for (const El& base_run : base->els())
          if (base_run.name() == "r") run(base_run, story, notes_allowed);
      warn(std::string(kRubyWarning));
    } else if (name == "sym") {
      warn(std::string(kSymbolsWarning));
    } else if (name == "footnoteReference" || name == "endnoteReference") {
      if (in_cell_) {
        // Named with the cell.
      } else if (notes_allowed) {
        note(e, name == "endnoteReference" ? endnotes : footnotes, story, name == "endnoteReference");
      } else {
        warn(std::string(kNestedNotesWarning));
      }
    } else if (name == "commentReference") {
      warn(std::string(kCommentsWarning));
    } else if (name == "instrText" && is_link(e.text())) {
      warn(std::string(kLinksWarning));
    } else if (name != "rPr" && name != "instrText" && name != "delText" && name != "delInstrText" && !e.text().empty()) {
      warn("Text inside the Word file's \"" + std::string(name) + "\" elements was not imported.");
    }
  }
}

void Ctx::note(const El& reference, const std::map<std::string, El, std::less<>>& notes, StoryBuilder& story,
               bool endnote) {
  const auto id = reference.attr("id");
  if (!id) return;
  const auto it = notes.find(*id);
  if (it == notes.end()) return;
  const std::size_t cost = std::max<std::size_t>(it->second.source_size(), 1);
  if (cost > note_budget) {
    warn(std::string(kFootnoteBudgetWarning));
    return;
  }
  note_budget -= cost;
  StoryBuilder text(false);
  bool placed = false;
  blocks(it->second, text, false, placed);
  if (endnote) {
    story.append_endnote(std::move(text).finish());
  } else {
    story.append_note(std::move(text).finish());
  }
}


}  // namespace

// The keys name every attribute para_attrs and run_attrs set: one they come to set must join its key
// here, or two sets differing in it would be taken for one.
attrs::ParaAttrs FormatSets::para_of(const std::optional<El>& pPr) {
  attrs::ParaAttrs a = para_attrs(pPr);
  if (a.is_empty()) return a;
  const attrs::ParaAttrFields& f = *a;
  std::string key;
  for (const auto& v : {f.space_before, f.space_after, f.left_indent, f.right_indent, f.first_line_indent}) {
    key_of(key, v);
  }
  key_of(key, f.auto_leading);
  key += f.align ? static_cast<char>(static_cast<int>(*f.align) + 1) : '\0';
  key += f.direction ? static_cast<char>(static_cast<int>(*f.direction) + 1) : '\0';
  return interned(para_, std::move(key), std::move(a), over_, "paragraph");
}

attrs::CharAttrs FormatSets::char_of(const std::optional<El>& rPr, std::optional<double> leading, bool east_asian) {
  attrs::CharAttrs a = run_attrs(rPr, east_asian);
  if (leading) {
    attrs::CharAttrFields with = *a;
    with.leading = attrs::Leading::points(*leading);
    a = attrs::CharAttrs(std::move(with));
  }
  if (a.is_empty()) return a;
  const attrs::CharAttrFields& f = *a;
  std::string key;
  key_of(key, f.size);
  key_of(key, f.leading ? std::optional<double>(f.leading->value) : std::nullopt);
  for (const auto* v : {&f.font_style, &f.font_family}) {
    if (*v) {
      key += std::to_string((*v)->size()) + ':';
      key += **v;
    } else {
      key += '-';
    }
  }
  key += f.underline ? (*f.underline ? '1' : '0') : '-';
  key += f.strikethrough ? (*f.strikethrough ? '1' : '0') : '-';
  key += f.capitalization ? static_cast<char>(static_cast<int>(*f.capitalization) + 1) : '\0';
  key += f.position ? static_cast<char>(static_cast<int>(*f.position) + 1) : '\0';
  return interned(char_, std::move(key), std::move(a), over_, "character");
}

std::string formats_message(std::string_view kind) {
  const std::string limit = std::to_string(kMaxDistinctFormats);
  return "the Word file has more than " + limit + " distinct " + std::string(kind) + " formats; the limit is " + limit;
}

std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes) {
  auto archive = zip::Archive::open(bytes);
  if (!archive) return std::unexpected(ImportError::unreadable(zip_message(archive.error())));

  auto document = parsed_part(*archive, "word/document.xml");
  if (!document) return std::unexpected(std::move(document.error()));
  if (!*document) return std::unexpected(ImportError::unreadable("no word/document.xml (not a Word document)"));
  std::size_t parts_size = (*document)->size();

  Ctx ctx;
  StyleTable styles;
  auto styles_xml = parsed_part(*archive, "word/styles.xml");
  if (!styles_xml) return std::unexpected(std::move(styles_xml.error()));
  if (*styles_xml) {
    parts_size += (*styles_xml)->size();
    styles = style_table((*styles_xml)->root(), ctx.sets);
    if (const auto kind = ctx.sets.over()) return std::unexpected(ImportError::unreadable(formats_message(*kind)));
    ctx.para_style_names = std::move(styles.para_style_names);
    ctx.char_style_names = std::move(styles.char_style_names);
    // The styles part stays parsed while the body is read: the table styles' borders are elements
    // of its tree.
    ctx.table_styles = std::move(styles.table_styles);
  }

  // The notes parts stay parsed while the body is read: the notes are elements of their trees.
  auto notes_xml = parsed_part(*archive, "word/footnotes.xml");
  if (!notes_xml) return std::unexpected(std::move(notes_xml.error()));
  auto endnotes_xml = parsed_part(*archive, "word/endnotes.xml");
  if (!endnotes_xml) return std::unexpected(std::move(endnotes_xml.error()));
  for (auto [part, kind, notes] : {std::tuple(&*notes_xml, "footnote", &ctx.footnotes),
                                   std::tuple(&*endnotes_xml, "endnote", &ctx.endnotes)}) {
    if (!*part) continue;
    parts_size += (*part)->size();
    for (const El& note : (*part)->root().els()) {
      if (note.name() != kind) continue;
      const auto id = note.attr("id");
      if (!id) continue;
      if (const auto n = read_integer(*id); n && *n >= 1) notes->insert_or_assign(std::string(*id), note);
    }
  }
  ctx.note_budget = 4 * parts_size;

  const auto body = (*document)->root().child("body");
  if (!body) return std::unexpected(ImportError::unreadable("no document body"));

  StoryBuilder builder(true);
  bool placed = false;
  ctx.blocks(*body, builder, true, placed);
  if (const auto kind = ctx.sets.over()) return std::unexpected(ImportError::unreadable(formats_message(*kind)));

  Imported out;
  out.story = std::move(builder).finish();
  std::vector<std::string_view> para_used, char_used;
  detail::styles_used(out.story, para_used, char_used);
  out.para_styles = keep_used(std::move(styles.para_styles), std::move(para_used));
  out.char_styles = keep_used(std::move(styles.char_styles), std::move(char_used));
  // A style kept whose colour is left out is named, as a run's is.
  for (const auto* list : {&out.para_styles, &out.char_styles}) {
    for (const ImportedStyle& s : *list) {
      if (styles.coloured.contains(s.name)) ctx.warn(std::string(kColoursWarning));
      if (styles.at_least.contains(s.name)) ctx.warn(std::string(kLineSpacingWarning));
    }
  }
  out.warnings = std::move(ctx.warnings);
  return out;
}

}  // namespace qv::textimport::docx
