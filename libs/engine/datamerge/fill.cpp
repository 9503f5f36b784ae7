// Filling records into a merged document: text, typed markers, hyperlinks, image and QR frames, the
// copies of template items each record after the first gets, and the two layouts.
#include "engine/datamerge/fill.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/asset.hpp"
#include "doc/ids.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "engine/datamerge/parse.hpp"
#include "engine/file/commands.hpp"
#include "engine/object/creation.hpp"
#include "geom/qr.hpp"
#include "images/kinds.hpp"
#include "render/pdf_pages.hpp"

namespace qv::cmd::datamerge {
namespace fs = std::filesystem;

namespace {

// Opens a warning with its place in the data: record 3 and field Photo give "Record 3, field
// Photo: ", and the caller adds the sentence. Records are counted from 1, as fill_at passes the
// row index plus one.
std::string record_field(std::uint32_t record, std::string_view field) {
  return "Record " + std::to_string(record) + ", field " + std::string(field) + ": ";
}

// A queued replacement of the bytes from `start` up to `end` of a story. The offsets are those of
// the text before any replacement is made, so a whole row's reps must go to apply_reps in one
// call.
struct Rep {
  std::string text;
  StoryId story;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// A hyperlink held back until the row's texts are in place. Its range still counts bytes of the
// unfilled text, and adjust_range can move it only once the replacements made are known.
struct PendingLink {
  PlaceholderAnchor anchor;  // in target ids
  HyperlinkDest dest;
  std::string field;
};

// Looks a field up by exact name, the first of equal names winning. `found` tells an unknown field
// from an empty cell, since both give an empty view. The view points into `row`, which must
// outlive it.
std::string_view value_of(std::span<const DataField> fields, std::span<const std::string> row, std::string_view name,
                          bool& found) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name != name) continue;
    found = true;
    // A row with fewer cells than there are fields counts as having empty cells at its end; the
    // field is still found.
    return i < row.size() ? std::string_view(row[i]) : std::string_view();
  }
  found = false;
  return {};
}

// A find that only moves forwards: asked for positions that never decrease, it searches each byte of
// the text at most once, so a scan asking at every position stays linear.
class ForwardFind {
 public:
  ForwardFind(std::string_view text, std::string_view what, bool any_of) : text_(text), what_(what), any_of_(any_of) {}
  std::size_t at_or_after(std::size_t from) {
    // A hit at or past `from` is still the first one, and a remembered npos holds for all later
    // starts, so neither case searches again.
    if (!valid_ || (hit_ != std::string_view::npos && hit_ < from)) {
      hit_ = any_of_ ? text_.find_first_of(what_, from) : text_.find(what_, from);
      valid_ = true;
    }
    return hit_;
  }

 private:
  std::string_view text_, what_;
  bool any_of_;
  bool valid_ = false;
  std::size_t hit_ = std::string_view::npos;
};

// The "<<name>>" markers typed into a text, in text order: a name not empty, without a line feed,
// "<" or ">".
struct Marker {
  // Byte offsets that take in the angle brackets; `name` is a view into the scanned text and ends
  // with it.
  std::uint64_t start = 0, end = 0;
  std::string_view name;
};
// In "a<<x>>b" the scan finds the opening at 1 and the closing at 4, giving the marker 1 to 6 with
// the name "x". Both finders are asked at i + 2, which never goes down, as ForwardFind requires.
std::vector<Marker> typed_markers(std::string_view text) {
  std::vector<Marker> out;
  ForwardFind close(text, ">>", false);
  ForwardFind stop(text, "<>\n", true);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "<<") == 0) {
      const std::size_t c = close.at_or_after(i + 2);
      if (c == std::string_view::npos) break;  // no marker can close past here
      // The first "<", ">" or line feed after the opening must be the closing itself. In
      // "<<a<<b>>" the opening at 0 fails because "<" at 3 comes before the closing at 6; the scan
      // goes on and takes "b" from the opening at 3. "<<>>" fails for its empty name.
      if (c > i + 2 && stop.at_or_after(i + 2) == c) {
        out.push_back({i, c + 2, text.substr(i + 2, c - i - 2)});
        i = c + 2;
        continue;
      }
    }
    utf8::next_code_point(text, i);
  }
  return out;
}

// Replaces the reps of each story, last in the text first, keeping queue order among equal starts.
// A rep overlapping one already made in its story is passed over: its bytes are no longer the ones
// it was queued for. Gives the reps made, in the same order.
std::vector<Rep> apply_reps(Document& doc, std::vector<Rep> reps) {
  // Working from the end of a story to its start keeps the offsets of the reps still to come
  // valid, because a replacement moves only the bytes behind it. The sort is stable so that of two
  // reps for the same non-empty range the one queued first is made.
  std::stable_sort(reps.begin(), reps.end(), [](const Rep& a, const Rep& b) {
    if (a.story != b.story) return a.story < b.story;
    return a.start > b.start;
  });
  std::vector<Rep> made;
  for (std::size_t i = 0; i < reps.size();) {
    std::size_t j = i;
    while (j < reps.size() && reps[j].story == reps[i].story) ++j;
    if (Story* story = doc.story(reps[i].story) ? doc.story_mut(reps[i].story) : nullptr) {
      std::uint64_t floor = std::numeric_limits<std::uint64_t>::max();  // start of the last rep made
      for (std::size_t k = i; k < j; ++k) {
        Rep& r = reps[k];
        const std::size_t len = story->text.size();
        // With 15 to 25 and 10 to 20 queued, the first is made and sets the floor to 15; the
        // second ends at 20, past the floor, and is passed over. Reversed ranges and ranges past
        // the end of the text are passed over too.
        if (r.start > r.end || r.end > len || r.end > floor) continue;
        story->replace(r.start, r.end, r.text);
        floor = r.start;
        made.push_back(std::move(r));
      }
    }
    i = j;
  }
  return made;
}

// A text link's range moved over the replacements made in its story.
std::pair<std::uint64_t, std::uint64_t> adjust_range(const StoryTextPlace& link, std::span<const Rep> made) {
  // Only reps that were really made count; one passed over by apply_reps changed no bytes and must
  // not move the link.
  std::vector<const Rep*> reps;
  for (const Rep& r : made) {
    if (r.story == link.story) reps.push_back(&r);
  }
  std::stable_sort(reps.begin(), reps.end(), [](const Rep* a, const Rep* b) { return a->start < b->start; });
  // The cases below compare with the link's unmoved offsets, as those of the reps are unmoved too,
  // while `s` and `e` gather the shifts. For a link at 10 to 20, a rep of 2 to 6 with ten bytes
  // adds six to both ends.
  std::uint64_t s = link.start, e = link.end;
  for (const Rep* r : reps) {
    const std::uint64_t old_len = r->end >= r->start ? r->end - r->start : 0;
    const auto delta = static_cast<std::int64_t>(r->text.size()) - static_cast<std::int64_t>(old_len);
    if (r->end <= link.start) {
      s = shifted(s, delta);
      e = shifted(e, delta);
    } else if (r->start == link.start && r->end == link.end) {
      // The rep covers exactly the link, so the link takes in the whole new text: ten bytes
      // replaced by four give an end four past `s`. Going by ascending start means the shifts from
      // earlier text are already in `s`.
      e = shifted(s, static_cast<std::int64_t>(r->text.size()));
    } else if (r->end <= link.end && r->start < link.end) {
      // A rep ending inside the link changes its length and moves only the end. Reps behind the
      // link, or crossing its end, leave the range alone.
      e = shifted(e, delta);
    }
  }
  return {s, e};
}

// Measures the item's path alone, without applying item.xf; a path without bounds gives a default
// Rect.
Rect frame_rect(const Item& item) { return item.path.bounds().value_or(Rect{}); }

// Any name not listed, an unknown one included, falls back to proportional fitting.
Fitting fitting_of(std::string_view name) {
  if (name == "none") return Fitting::none;
  if (name == "fillProportionally") return Fitting::fillProportionally;
  if (name == "fitContentToFrame") return Fitting::fitContentToFrame;
  return Fitting::fitProportionally;
}

// The bytes of the first candidate that is a regular, non-empty file of at most 256 MiB.
std::optional<std::pair<fs::path, std::vector<std::uint8_t>>> read_candidate(std::span<const fs::path> candidates) {
  for (const fs::path& p : candidates) {
    struct stat st {};
    // Type and size are checked before the file is opened, so a folder or a pipe is never read. A
    // candidate that fails a check only gives way to the next one.
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_size <= 0 || static_cast<std::uint64_t>(st.st_size) > fill::kLargestImage) continue;
    auto bytes = cmd::file::read_file(p);
    // The size is checked again on the bytes read, since the file can change between the stat and
    // the read.
    if (!bytes || bytes->empty() || bytes->size() > fill::kLargestImage) continue;
    return std::pair{p, std::move(*bytes)};
  }
  return std::nullopt;
}

// Turns a cell into a picture in the frame: the first readable candidate is measured, stored as an
// asset, then fitted and perhaps centred. All failures go through `missing`, which adds both an
// entry to the missing list and a warning, and the merge goes on.
void image_step(Document& doc, ItemId frame, std::string_view value, std::string_view field, std::uint32_t record,
                const MergeOptions& options, const std::optional<fs::path>& source_folder,
                const std::optional<fs::path>& document_folder, fill::FillResult& out) {
  // `empty_frame` is true when the picture is at fault, so the template's own picture does not
  // stay in the record's copy; it is false when there is no frame to empty.
  const auto missing = [&](bool empty_frame) {
    if (empty_frame) {
      if (Item* it = doc.item(frame) ? doc.item_mut(frame) : nullptr) it->content = Content(Content::Unassigned{});
    }
    out.missing.push_back({record, std::string(field), std::string(value)});
    out.warnings.push_back(record_field(record, field) + "missing image " + std::string(value) + ".");
  };
  const std::vector<fs::path> candidates = parse::image_candidates(value, source_folder, document_folder);
  auto file = read_candidate(candidates);
  if (!file) return missing(true);
  const std::optional<ImagePixels> size = image_size(file->second);
  // A file that was read but whose size image_size cannot tell is treated like one not found.
  if (!size) return missing(true);
  const Item* item = doc.item(frame);
  if (!item) return missing(false);
  const Rect r = frame_rect(*item);
  const Fitting fitting = fitting_of(options.fitting);
  const AssetId id{ids::take(doc.next_id)};
  Asset asset;
  asset.id = id;
  const fs::path name = file->first.filename();
  asset.name = name.empty() ? std::string(field) : utf8::lossy(name.string());
  // The bytes are stored in the asset either way; the option only adds the path they came from.
  // Names and paths that are not valid UTF-8 are converted with loss.
  if (options.link_images) asset.link = utf8::lossy(file->first.string());
  // The type is taken from the bytes, not the file's extension, and must be read before the bytes
  // are moved into the asset below.
  asset.mime = std::string(images::mime(file->second));
  asset.pixels = std::pair{size->width, size->height};
  asset.bytes = share(std::move(file->second));
  const AssetId stored = assets::insert_asset(doc.assets, std::move(asset));
  Graphic g;
  // Uses the id insert_asset hands back, not the one taken above, so the graphic points at what is
  // really stored.
  g.asset = stored;
  g.size = {double(size->width), double(size->height)};
  // The starting placement is one unit per pixel from the frame's x0, y0 corner. It stays when
  // `fitted` gives no transform.
  g.xf = Affine{1, 0, 0, 1, r.x0, r.y0};
  g.fit_align = 0;
  g.auto_fit = fitting;
  if (const auto fitted = g.fitted(r, fitting)) g.xf = *fitted;
  if (options.center && size->width != 0 && size->height != 0) {
    // All four corners are transformed and boxed, so centring also holds for a transform that
    // turns or flips the picture. A frame from 0 to 100 and a picture box from 0 to 60 have
    // centres 50 and 30, so the picture moves by 20.
    const Point corners[] = {g.xf.apply({0, 0}), g.xf.apply({g.size.width, 0}), g.xf.apply({0, g.size.height}),
                             g.xf.apply({g.size.width, g.size.height})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    g.xf.e += (r.x0 + r.x1) / 2 - (x0 + x1) / 2;
    g.xf.f += (r.y0 + r.y1) / 2 - (y0 + y1) / 2;
  }
  doc.item_mut(frame)->content = Content(std::move(g));
}

// Unlike a missing image, a QR cell that is empty or does not fit leaves the frame's content as it
// was and adds only a warning, with no entry in the missing list.
void qr_step(Document& doc, ItemId frame, std::string_view value, std::string_view field, std::uint32_t record,
             fill::FillResult& out) {
  if (value.empty()) {
    out.warnings.push_back(record_field(record, field) + "the QR cell is empty.");
    return;
  }
  const std::string no_fit = record_field(record, field) + "the QR content does not fit.";
  const Item* item = doc.item(frame);
  if (!item) return out.warnings.push_back(no_fit);
  std::optional<PathData> code = qv::qr::qr_path(value, frame_rect(*item));
  if (!code) return out.warnings.push_back(no_fit);
  const LayerId layer = item->layer;
  // The code becomes an item of its own, on the frame's layer and with a new id, and replaces the
  // frame's content as a group of one.
  Item qr_item(ItemId{ids::take(doc.next_id)}, layer, Shape::path, std::move(*code));
  qr_item.fill = Fill::with_swatch("[Black]");
  qr_item.alt_text = "QR code: " + std::string(value);
  doc.item_mut(frame)->content = Content(Content::Group({share(std::move(qr_item))}));
}

// The ids of an item and its members, each group before its members, members in order.
void preorder_ids(const Item& item, std::vector<ItemId>& out) {
  // An explicit stack takes the place of recursion, so deep nesting does not use up the call
  // stack. Members are pushed last first to come off in order. copy_item pairs two of these lists
  // by position, so the order must depend on structure alone.
  std::vector<const Item*> stack{&item};
  while (!stack.empty()) {
    const Item* it = stack.back();
    stack.pop_back();
    out.push_back(it->id);
    if (const Content::Group* g = it->content.group()) {
      for (auto m = g->items.rbegin(); m != g->items.rend(); ++m) {
        if (*m) stack.push_back(m->get());
      }
    }
  }
}

// The document spread holding document page `index`, and the page's place in it.
std::optional<std::pair<std::size_t, std::size_t>> locate_page(const Document& doc, std::size_t index) {
  // Takes each spread's page count off `index` until it falls inside one. With spreads of 1, 2 and
  // 2 pages, index 2 becomes 1 in the second spread and gives {1, 1}. Null spreads count as no
  // pages, and an index past the last page gives none.
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    const std::size_t n = doc.spreads[s] ? doc.spreads[s]->pages.size() : 0;
    if (index < n) return std::pair{s, index};
    index -= n;
  }
  return std::nullopt;
}

// The first page in document order, past null and empty spreads. The pointer leads into `doc` and
// holds only while its spreads are unchanged.
const Page* first_page(const Document& doc) {
  for (const auto& s : doc.spreads) {
    if (s && !s->pages.empty()) return &s->pages.front();
  }
  return nullptr;
}

}  // namespace

namespace fill {

// Maps for the record filled in place, where the items still have the template's ids, so each id
// leads to itself. Groups are entered, so nested frames and their stories count. Only document
// spreads are walked: items on parent pages stay unmapped, which is how fill_row comes to report
// them.
Maps identity_map(const Document& doc) {
  Maps maps;
  std::vector<const Item*> stack;
  for (const auto& spread : doc.spreads) {
    if (!spread) continue;
    for (const auto& item : spread->items) {
      if (item) stack.push_back(item.get());
    }
  }
  while (!stack.empty()) {
    const Item* it = stack.back();
    stack.pop_back();
    maps.items.emplace(it->id, it->id);
    if (const TextFrame* t = it->content.text()) maps.stories.emplace(t->story, t->story);
    if (const Content::Group* g = it->content.group()) {
      for (const auto& m : g->items) {
        if (m) stack.push_back(m.get());
      }
    }
  }
  return maps;
}

// Sorts a cell into a web link, an e-mail link or nothing. White space around it is dropped; an
// empty cell gives none. fill_row makes no link and gives no warning for none.
std::optional<HyperlinkDest> classify_link(std::string_view raw) {
  const std::string_view text = utf8::trim_white_space(raw);
  if (text.empty()) return std::nullopt;
  const HyperlinkDest url{HyperlinkDest::Url{std::string(text)}};
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos && colon > 0) {
    const std::string_view scheme = text.substr(0, colon);
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // A scheme starts with a letter and goes on with letters, digits, "+", "-" or ".". For "1a:b"
    // the part before the colon is no scheme, so the text goes on to the checks below and ends as
    // a URL.
    const bool is_scheme = letter(scheme.front()) && std::all_of(scheme.begin(), scheme.end(), [&](char c) {
                             return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
                           });
    if (is_scheme) {
      const std::string lower = ascii::to_lower(scheme);
      if (lower == "http" || lower == "https" || lower == "ftp" || lower == "mailto") return url;
      // A well-formed scheme outside the four accepted ones, such as "tel:5", makes no link at
      // all.
      return std::nullopt;
    }
  }
  bool white = false;
  // Looks at code points, not bytes, so white space outside ASCII counts too. Text with white
  // space inside stays a URL even when it holds an "@".
  for (std::size_t i = 0; i < text.size() && !white;) white = utf8::is_white_space(utf8::next_code_point(text, i));
  if (text.find("://") != std::string_view::npos || white) return url;
  if (std::count(text.begin(), text.end(), '@') == 1 && text.find(':') == std::string_view::npos) {
    return HyperlinkDest{HyperlinkDest::Email{std::string(text)}};
  }
  return url;
}

// Tells whether a placeholder left unmapped sits on a parent page, which the merge does not fill.
// A text anchor counts only when all frames of its story are on parent spreads.
bool anchor_is_parent(const Document& doc, const PlaceholderAnchor& anchor) {
  const auto on_parent = [&](ItemId id) {
    const std::optional<ItemLocation> at = doc.find(id);
    return at && at->spread.kind == SpreadRef::Kind::parent;
  };
  if (const auto* item = std::get_if<ItemPlace>(&anchor.value)) return on_parent(item->id);
  const auto& text = std::get<StoryTextPlace>(anchor.value);
  const Story* story = doc.story(text.story);
  // Without this check a story without frames would pass, since all_of is true for an empty range.
  if (!story || story->frames.empty()) return false;
  return std::all_of(story->frames.begin(), story->frames.end(), on_parent);
}

// Fills one row into the items and stories that `maps` names. Images and QR codes are set at once,
// while texts are queued and links held back. Typed markers join the queue, then all texts are
// replaced together, and the links are made last on the moved ranges.
FillResult fill_row(Document& doc, std::span<const DataField> fields, std::span<const std::string> row,
                    std::uint32_t record, const MergeOptions& options, const Maps& maps,
                    const std::optional<fs::path>& source_folder, const std::optional<fs::path>& document_folder) {
  FillResult out;
  // A copy, so the loops below do not depend on `doc`, which the image and QR steps change.
  const std::vector<Placeholder> placeholders = doc.data_merge.placeholders;
  std::vector<Rep> reps;
  std::vector<PendingLink> links;
  bool parent = false;
  if (!placeholders.empty() && !fields.empty()) {
    for (const Placeholder& p : placeholders) {
      bool found = false;
      const std::string_view value = value_of(fields, row, p.field, found);
      // A placeholder whose field is not in the data is left alone without a warning, and its text
      // stays.
      if (!found) continue;
      // Anchors hold template ids; only the id is swapped for that of this record's copy. The text
      // offsets carry over as they are, because the story has not been filled yet.
      PlaceholderAnchor target = p.anchor;
      bool mapped = false;
      if (auto* item = std::get_if<ItemPlace>(&target.value)) {
        if (const auto it = maps.items.find(item->id); it != maps.items.end()) item->id = it->second, mapped = true;
      } else {
        auto& text = std::get<StoryTextPlace>(target.value);
        if (const auto it = maps.stories.find(text.story); it != maps.stories.end()) {
          text.story = it->second, mapped = true;
        }
      }
      if (!mapped) {
        // Remembers that a parent-page placeholder was met, so the row gives one warning however
        // many there are. Other unmapped anchors are passed over silently.
        parent = parent || anchor_is_parent(doc, p.anchor);
        continue;
      }
      const auto* item = std::get_if<ItemPlace>(&target.value);
      switch (p.role) {
        case PlaceholderRole::text:
          // A text placeholder anchored to an item does nothing here, just as the image and QR
          // roles need an item and skip text anchors.
          if (!item) {
            const auto& t = std::get<StoryTextPlace>(target.value);
            reps.push_back({std::string(value), t.story, t.start, t.end});
          }
          break;
        case PlaceholderRole::image:
          if (item) image_step(doc, item->id, value, p.field, record, options, source_folder, document_folder, out);
          break;
        case PlaceholderRole::qr:
          if (item) qr_step(doc, item->id, value, p.field, record, out);
          break;
        case PlaceholderRole::hyperlink:
          if (auto dest = classify_link(value)) links.push_back({target, std::move(*dest), p.field});
          break;
      }
    }
  }

  // Markers typed without a placeholder, in the mapped stories.
  std::vector<std::pair<StoryId, StoryId>> pairs(maps.stories.begin(), maps.stories.end());
  // Sorted so that stories are handled in a fixed order, whatever order the map gives.
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  for (const auto& [from, to] : pairs) {
    const Story* story = doc.story(to);
    if (!story) continue;
    // Ranges already covered by text placeholders, looked up under the template's story id since
    // the anchors still hold it. Those with an unknown field are included, so their markers are
    // left alone too.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> registered;
    for (const Placeholder& p : placeholders) {
      const auto* t = std::get_if<StoryTextPlace>(&p.anchor.value);
      if (p.role == PlaceholderRole::text && t && t->story == from) registered.emplace_back(t->start, t->end);
    }
    // The markers are views into the story's text. They stay valid because no text changes until
    // apply_reps, and each value is copied into its rep.
    for (const Marker& m : typed_markers(std::string_view(story->text))) {
      // The ends are exclusive, so a marker at 5 to 12 does not overlap a placeholder at 12 to 20.
      // Without the test a marker with a placeholder would be queued twice.
      const bool overlaps = std::any_of(registered.begin(), registered.end(),
                                        [&](const auto& r) { return m.start < r.second && m.end > r.first; });
      if (overlaps) continue;
      bool found = false;
      const std::string_view value = value_of(fields, row, m.name, found);
      if (found) reps.push_back({std::string(value), to, m.start, m.end});
    }
  }

  const std::vector<Rep> made = apply_reps(doc, std::move(reps));

  for (PendingLink& link : links) {
    std::optional<HyperlinkSource> source;
    if (const auto* item = std::get_if<ItemPlace>(&link.anchor.value)) {
      if (doc.item(item->id)) source = link.anchor;
    } else {
      const auto& t = std::get<StoryTextPlace>(link.anchor.value);
      const auto [s, e] = adjust_range(t, made);
      const Story* story = doc.story(t.story);
      // A range that no longer lies within the filled text gives no source, and the link ends as a
      // warning instead of an anchor past the text's end.
      if (story && s <= e && e <= story->text.size()) source = HyperlinkSource(StoryTextPlace{t.story, s, e});
    }
    if (!source) {
      out.warnings.push_back("Record " + std::to_string(record) + ", field " + link.field +
                             ": the hyperlink could not be created.");
      continue;
    }
    Hyperlink h;
    h.id = ids::take(doc.next_id);
    std::visit([&](const auto& d) {
      // Names the link after its destination where that kind has a text value; other kinds keep
      // the default name. This must come before the destination is moved into the link.
      if constexpr (requires { d.value.size(); }) h.name = d.value;
    }, link.dest.value);
    h.source = *source;
    h.dest = std::move(link.dest);
    doc.hyperlinks.push_back(std::move(h));
  }
  if (parent) out.warnings.emplace_back(kParentWarning);
  return out;
}

// Copies one template item into a spread, moved by dx and dy, and adds its new ids to `maps`. Call
// it for all items of a record with the same `maps` before fill_row uses them, since a placeholder
// may be anchored to any of them.
EngineResult<void> copy_item(Document& doc, const Document& template_doc, const Item& item, SpreadRef spread,
                             double dx, double dy, Maps& maps) {
  Item copy = item;
  copy.xf.e += dx;
  copy.xf.f += dy;
  object::StoryMap stories;
  // Seeds the renumbering with the stories this record has already copied, so frames threaded
  // through one story end up sharing one copy instead of getting one each.
  stories.stories.insert(maps.stories.begin(), maps.stories.end());
  object::renumber(doc, template_doc, copy, stories);
  for (const auto& [from, to] : stories.stories) maps.stories.emplace(from, to);
  std::vector<ItemId> before, after;
  preorder_ids(item, before);
  preorder_ids(copy, after);
  // Pairs old and new ids by position, which relies on renumber keeping the group structure. It
  // must run before `copy` is moved into the document.
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) maps.items.insert_or_assign(before[i], after[i]);
  const bool layer_exists =
      std::any_of(doc.layers.begin(), doc.layers.end(), [&](const Layer& l) { return l.id == copy.layer; });
  // An item whose layer is not in the merged document goes to the first layer, or gets layer id 0
  // when there are none.
  if (!layer_exists) copy.layer = doc.layers.empty() ? LayerId{0} : doc.layers.front().id;
  if (auto inserted = doc.insert_item(spread, std::move(copy)); !inserted) {
    return std::unexpected(EngineError::from(inserted.error()));
  }
  return {};
}

}  // namespace fill

void fill_at(Document& doc, const parse::Table& table, std::size_t index, const MergeOptions& options,
             const fill::Maps& maps, const std::optional<fs::path>& source_folder,
             const std::optional<fs::path>& document_folder, std::vector<std::string>& warnings,
             std::vector<fill::MissingImage>& missing, bool& parent_warned) {
  // A record index past the table's rows fills nothing and reports nothing.
  if (index >= table.rows.size()) return;
  std::uint32_t number = static_cast<std::uint32_t>(index + 1);
  // The record number stops at the largest 32-bit value instead of wrapping: index 4294967295
  // would otherwise become record 0.
  if (number == 0 || index + 1 > std::numeric_limits<std::uint32_t>::max()) number = std::numeric_limits<std::uint32_t>::max();
  fill::FillResult r = fill::fill_row(doc, table.fields, table.rows[index], number, options, maps, source_folder,
                                      document_folder);
  for (std::string& w : r.warnings) {
    // The parent-page warning is the same for each record, so it is kept once per merge; the
    // caller holds the flag across its calls.
    if (w == fill::kParentWarning) {
      if (parent_warned) continue;
      parent_warned = true;
    }
    warnings.push_back(std::move(w));
  }
  for (fill::MissingImage& m : r.missing) missing.push_back(std::move(m));
}


// Adds a signed shift and stops at either end of the range instead of wrapping, so 3 moved by -5
// gives 0.
std::uint64_t shifted(std::uint64_t v, std::int64_t delta) {
  if (delta >= 0) {
    const auto d = static_cast<std::uint64_t>(delta);
    return v > std::numeric_limits<std::uint64_t>::max() - d ? std::numeric_limits<std::uint64_t>::max() : v + d;
  }
  // The smallest int64 has no positive counterpart, and negating it would overflow, so its size is
  // written out as 2^63.
  const std::uint64_t d = delta == std::numeric_limits<std::int64_t>::min()
                              ? std::uint64_t{1} << 63
                              : static_cast<std::uint64_t>(-delta);
  return v < d ? 0 : v - d;
}

// Gives the page at document index `index` the guides, parent, margins, columns and size of a
// template page. An index past the last page changes nothing.
void assign_page(std::vector<Shared<Spread>>& spreads, std::size_t index, const Page& template_page) {
  for (Shared<Spread>& shared : spreads) {
    const std::size_t n = shared ? shared->pages.size() : 0;
    if (index >= n) {
      index -= n;
      continue;
    }
    // make_mut gives a spread that may be written to without changing others that share it.
    Spread& spread = make_mut(shared);
    Page& page = spread.pages[index];
    const bool resized = std::abs(page.width - template_page.width) > 0.01 ||
                         std::abs(page.height - template_page.height) > 0.01;
    page.guides = template_page.guides;
    page.parent = template_page.parent;
    page.margins = template_page.margins;
    page.columns = template_page.columns;
    page.width = template_page.width;
    page.height = template_page.height;
    // A new width can leave gaps or overlaps between the pages of a spread, so their x is laid out
    // again; within 0.01 of the old size it is kept.
    if (resized) {
      auto& pages = spread.pages;
      // A pair stored right page first must still have its left page at x 0. With two pages 300
      // wide, the second in the list goes to 0 and the first to 300. Other spreads are laid out
      // from 0 in list order.
      if (pages.size() == 2 && pages[0].side == PageSide::right && pages[1].side == PageSide::left) {
        pages[1].x = 0;
        pages[0].x = pages[1].width;
      } else {
        double x = 0;
        for (Page& p : pages) p.x = x, x += p.width;
      }
    }
    return;
  }
}

// The first record is filled into the pages already there; each later one gets a new run of
// template pages at the end, copies of the template's items, and then its fill. Items are copied
// from run.template_doc, not `doc`, whose first pages have already lost their markers.
EngineResult<void> copy_records(Document& doc, const MergeRun& run) {
  bool parent_warned = false;
  if (run.records.empty()) return {};
  fill_at(doc, run.table, run.records.front(), run.options, fill::identity_map(doc), run.source_folder,
          run.document_folder, run.warnings, run.missing, parent_warned);
  const Document& tpl = run.template_doc;
  const Page* tpl_first = first_page(tpl);
  const std::optional<SpreadId> parent = tpl_first ? tpl_first->parent : std::nullopt;
  const std::size_t tpl_pages = std::max<std::size_t>(page_count(tpl), 1);
  // The pages of every record, checked before the first is added: a merge past the document's page
  // limit is refused whole rather than stopped at the record that reaches it.
  const std::size_t room = limits::MAX_PAGES - std::min(limits::MAX_PAGES, page_count(doc));
  // Divides instead of multiplying, so a huge record count cannot overflow. With room for 10 pages
  // and a template of 3, three more records fit and a fourth is refused.
  if ((run.records.size() - 1) > room / tpl_pages) return std::unexpected(EngineError::from(DocError::other(limits::kMaxPagesMessage)));
  for (std::size_t r = 1; r < run.records.size(); ++r) {
    const std::size_t start = page_count(doc);
    if (auto made = doc.insert_pages(start == 0 ? 0 : start - 1, tpl_pages, parent); !made) {
      return std::unexpected(EngineError::from(made.error()));
    }
    for (std::size_t i = 0; i < tpl_pages; ++i) {
      // insert_pages takes one parent for all new pages, so each page then gets the setup of its
      // own template page.
      if (const auto at = locate_page(tpl, i)) assign_page(doc.spreads.mut(), start + i, tpl.spreads[at->first]->pages[at->second]);
    }
    // New maps for each record, so its frames get their own stories and its placeholders lead to
    // its own copies.
    fill::Maps maps;
    std::size_t before = 0;  // template pages of the spreads before this one
    for (const auto& spread : tpl.spreads) {
      if (!spread) continue;
      for (const auto& item : spread->items) {
        if (!item) continue;
        const Rect b = item->bounds();
        // An item belongs to the page under its horizontal centre, or to the spread's first page
        // when its centre is over none.
        const std::size_t local = spread->page_at_x((b.x0 + b.x1) / 2).value_or(0);
        const std::size_t p = before + local;
        const auto target = locate_page(doc, start + p);
        if (!target) continue;
        const double tx = doc.spreads[target->first]->pages[target->second].x;
        const auto source = locate_page(tpl, p);
        const double sx = source ? tpl.spreads[source->first]->pages[source->second].x : 0;
        // A page may sit at another x in its new spread: an item from a page at 0 whose copy sits
        // at 300 moves by 300. Vertical places do not change.
        if (auto copied = fill::copy_item(doc, tpl, *item, SpreadRef::doc(target->first), tx - sx, 0, maps); !copied) {
          return copied;
        }
      }
      before += spread->pages.size();
    }
    fill_at(doc, run.table, run.records[r], run.options, maps, run.source_folder, run.document_folder, run.warnings,
            run.missing, parent_warned);
  }
  return {};
}

namespace parse {

// Places `count` copies of the block from its own position, rightwards and downwards, and starts a
// page when neither direction has room. Hits are offsets from the block's place, so the first is
// always 0, 0.
TileLayout tile(const Rect& block, double page_width, double page_height, const std::array<double, 4>& insets,
                double column_spacing, double row_spacing, std::uint64_t count, bool rows_first) {
  TileLayout out;
  if (count == 0) return out;
  const double px = block.x1 - block.x0 + column_spacing;
  const double py = block.y1 - block.y0 + row_spacing;
  // The 0.01 allowance keeps a tile that ends exactly on the inset from being lost to rounding.
  const double right = page_width - insets[1] + 0.01;
  const double bottom = page_height - insets[2] + 0.01;
  // A step this small or negative, as from an empty block or a negative spacing, would never move
  // on across the page, so that direction is not used.
  const bool x_usable = px > 0.01, y_usable = py > 0.01;
  // A block from 0 to 100 with a spacing of 10 steps by 110. On a page 340 wide without an inset,
  // column 2 ends at 320 and fits while column 3 ends at 430, so there are three columns.
  const auto col_fits = [&](double c) { return x_usable && block.x1 + c * px <= right; };
  const auto row_fits = [&](double w) { return y_usable && block.y1 + w * py <= bottom; };
  const bool several = col_fits(1) || row_fits(1);
  // A layout holds one hit per record; the caller bounds the count by its records.
  out.hits.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 20)));
  // With no room for a second tile, each record has a page of its own at the block's own place,
  // and `overflow` lets the caller warn. A single record is no overflow.
  if (count > 1 && !several) {
    for (std::uint64_t i = 0; i < count; ++i) out.hits.push_back({i, i, 0, 0, 0, 0});
    out.pages = count;
    out.overflow = true;
    return out;
  }
  constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int32_t>::max();
  const auto next = [&](std::uint32_t v) { return v >= kMaxCount ? kMaxCount : v + 1; };
  std::uint64_t page = 0;
  std::uint32_t col = 0, row = 0;
  out.hits.push_back({0, 0, 0, 0, 0, 0});
  for (std::uint64_t i = 1; i < count; ++i) {
    const auto new_page = [&] {
      if (page < std::numeric_limits<std::uint64_t>::max()) ++page;
      col = 0, row = 0;
    };
    // With three columns and two rows, records 0 to 2 fill row 0, 3 to 5 fill row 1, and record 6
    // opens page 1. The other order goes down a column first, and only across when rows cannot be
    // used.
    if (rows_first) {
      if (col_fits(next(col))) {
        col = next(col);
      } else if (row_fits(next(row))) {
        col = 0, row = next(row);
      } else {
        new_page();
      }
    } else if (y_usable) {
      if (row_fits(next(row))) {
        row = next(row);
      } else if (col_fits(next(col))) {
        row = 0, col = next(col);
      } else {
        new_page();
      }
    } else if (col_fits(next(col))) {
      col = next(col);
    } else {
      new_page();
    }
    out.hits.push_back({i, page, col * px, y_usable ? row * py : 0, col, row});
  }
  out.pages = page + 1;
  return out;
}

}  // namespace parse

// Boxes the template items on the first page into one block and repeats it as parse::tile lays
// out. The first tile is the items already in `doc`; later ones are copied from the unfilled
// template, then filled.
EngineResult<void> tile_records(Document& doc, const MergeRun& run) {
  const Document& tpl = run.template_doc;
  const Page* first = first_page(tpl);
  const Rect page_rect = first ? Rect{first->x, 0, first->x + first->width, first->height} : Rect{};
  std::vector<ItemId> block_ids;
  std::optional<Rect> block;
  if (first) {
    for (const auto& spread : tpl.spreads) {
      if (!spread) continue;
      for (const auto& item : spread->items) {
        if (!item) continue;
        const Rect b = item->bounds();
        // The comparisons are strict, so an item that only touches the page's edge stays out of
        // the block and is not repeated.
        if (!(b.x0 < page_rect.x1 && b.x1 > page_rect.x0 && b.y0 < page_rect.y1 && b.y1 > 0)) continue;
        block_ids.push_back(item->id);
        block = block ? Rect{std::min(block->x0, b.x0), std::min(block->y0, b.y0), std::max(block->x1, b.x1),
                             std::max(block->y1, b.y1)}
                      : b;
      }
    }
  }
  const double width = first ? first->width : 612, height = first ? first->height : 792;
  const parse::TileLayout layout =
      parse::tile(block.value_or(Rect{}), width, height, run.options.insets, run.options.column_spacing,
                  run.options.row_spacing, run.records.size(), run.options.arrange != "columns");
  if (layout.overflow) run.warnings.emplace_back("Only one record fits on the page, so each record has its own page.");
  if (layout.pages >= 2) {
    // The document already has its first page, so one page fewer than the layout needs is added,
    // and each then gets the first page's setup.
    if (auto made = doc.insert_pages(0, layout.pages - 1, first ? first->parent : std::nullopt); !made) {
      return std::unexpected(EngineError::from(made.error()));
    }
    if (first) {
      for (std::uint64_t j = 1; j < layout.pages; ++j) assign_page(doc.spreads.mut(), j, *first);
    }
  }
  bool parent_warned = false;
  for (const parse::TileHit& hit : layout.hits) {
    // hit.record counts the chosen records, while fill_at wants the row in the table: with records
    // 4 and 9 chosen, hit 1 means row 9.
    const std::size_t r = run.records[hit.record];
    if (hit.record == 0 && hit.page == 0 && hit.col == 0 && hit.row == 0) {
      fill_at(doc, run.table, r, run.options, fill::identity_map(doc), run.source_folder, run.document_folder,
              run.warnings, run.missing, parent_warned);
      continue;
    }
    const auto at = locate_page(doc, hit.page);
    if (!at) continue;
    fill::Maps maps;
    for (const ItemId id : block_ids) {
      // Looks the item up in the template, since its namesake in `doc` was filled with the first
      // record.
      const std::optional<ItemLocation> loc = tpl.find(id);
      const Item* item = loc ? tpl.item_at(*loc) : nullptr;
      if (!item) continue;
      if (auto copied = fill::copy_item(doc, tpl, *item, SpreadRef::doc(at->first), hit.dx, hit.dy, maps); !copied) {
        return copied;
      }
    }
    fill_at(doc, run.table, r, run.options, maps, run.source_folder, run.document_folder, run.warnings, run.missing,
            parent_warned);
  }
  return {};
}

}  // namespace qv::cmd::datamerge
