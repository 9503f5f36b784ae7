// Form fields and media: the item walk and the two collectors over the document, and the update that
// writes widgets, embedded media, the changed pages and the catalog after a finished file.
#include "pdf/forms.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "pdf/detail/export_util.hpp"
#include "pdf/detail/update.hpp"
#include "pdf/object.hpp"
#include "pdf/transitions.hpp"

namespace qv::pdf::forms {

namespace {

using detail::as_text;
using detail::is_space;
using detail::put;
using detail::trim;

// A number with `decimals` digits after the point; a value that rounds to zero is written without a
// sign ("-0.00" would be a valid but odd number in the file).
std::string fixed(double v, int decimals) {
  // The largest double has 309 digits before the point, so with a sign, the point and two decimals
  // it takes 313 characters, which the buffer holds.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // The search looks for any character other than a minus, a zero or the point. "-0.00" has none
  // and loses its sign, while "-0.01" has a 1 and keeps it.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}
std::string two(double v) { return fixed(v, 2); }

// Every reference names generation 0, which matches the "0 obj" headers that Update writes.
std::string ref(std::uint64_t n) { return std::to_string(n) + " 0 R"; }

// The rectangle rule: the box on the sheet in page coordinates, or none when it has no area there or
// is not a number.
std::optional<qv::Rect> page_rect(const Item& item, const Affine& m, const Sheet& sheet) {
  // The item's bounds are in its parent's coordinates, and `m` takes them to the spread, where the
  // sheet's bleed and media boxes also lie.
  const qv::Rect b = detail::map_box(m, item.bounds());
  const qv::Rect& clip = sheet.bleed;
  // The item's value has to come first: std::max and std::min return their first argument when the
  // comparison is false, so a NaN gets through to the test below instead of being replaced by the
  // clip edge.
  const double x0 = std::max(b.x0, clip.x0), y0 = std::max(b.y0, clip.y0);
  const double x1 = std::min(b.x1, clip.x1), y1 = std::min(b.y1, clip.y1);
  // Written as a negated "greater than" so that NaN fails too; x1 <= x0 would let it pass.
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  // Spread y runs down and PDF y runs up, so the edges swap: with the media box from y 0 to 800, a
  // box from 100 to 150 becomes 650 to 700. Subtracting the media box's corner puts the page's
  // origin at its bottom left.
  const qv::Rect out{x0 - sheet.media.x0, sheet.media.y1 - y1, x1 - sheet.media.x0, sheet.media.y1 - y0};
  // Checked again because the subtraction can overflow to infinity, or round two close edges onto
  // the same value when the sheet lies far from the origin.
  if (!std::isfinite(out.x0) || !std::isfinite(out.y0) || !std::isfinite(out.x1) || !std::isfinite(out.y1) ||
      !(out.x1 > out.x0) || !(out.y1 > out.y0)) {
    return std::nullopt;
  }
  return out;
}

std::string rect_text(const qv::Rect& r) {
  return "[" + two(r.x0) + " " + two(r.y0) + " " + two(r.x1) + " " + two(r.y1) + "]";
}

// The items of every sheet's spread that `keep` turns into records.
template <class Record, class Keep>
std::vector<Record> gather(const qv::Document& doc, const std::vector<Sheet>& sheets, Keep&& keep) {
  std::vector<Record> out;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const Sheet& sheet = sheets[i];
    // A sheet whose spread index is past the list, or whose spread is null, gives no records. It
    // still uses up its position `i`, so later records keep the number of their own sheet.
    if (sheet.spread >= doc.spreads.size() || !doc.spreads[sheet.spread]) continue;
    visit(*doc.spreads[sheet.spread], [&](const Item& item, const Affine& m) { keep(out, i, sheet, item, m); });
  }
  return out;
}

// The objects of one update: appended to `out` as they are made, their offsets recorded.
struct Update {
  // A reference to the caller's buffer, which already holds the finished file. The buffer's size
  // before a write is therefore the new object's offset in the final file.
  std::vector<std::uint8_t>& out;
  // Object number and byte offset of each object in writing order; add_fields sorts them before
  // the update is finished.
  std::vector<std::pair<std::uint64_t, std::size_t>> written;

  void object(std::uint64_t num, std::string_view body) {
    written.emplace_back(num, out.size());
    put(out, std::to_string(num) + " 0 obj\n");
    put(out, body);
    put(out, "\nendobj\n");
  }
  // The room for the whole object is made before any of it is written: a stream inserted into a
  // file grown only to fit it was copied whole again by the "endstream" after it (an embedded video
  // of 100 MB, twice). Its bytes are copied with memcpy, which under AddressSanitizer is the C
  // library's, where a vector's insert comes to its memmove, a byte at a time.
  void stream(std::uint64_t num, std::string_view dict_entries, std::span<const std::uint8_t> data) {
    constexpr std::string_view tail = "\nendstream\nendobj\n";
    const std::string head = std::to_string(num) + " 0 obj\n<<" + std::string(dict_entries) + "/Length " +
                             std::to_string(data.size()) + ">>\nstream\n";
    const std::size_t needed = out.size() + head.size() + data.size() + tail.size();
    // Growing to at least twice the old capacity keeps many small streams from each causing a full
    // copy of the file, which reserving exactly `needed` would do.
    if (needed > out.capacity()) out.reserve(std::max(needed, out.capacity() * 2));
    written.emplace_back(num, out.size());
    put(out, head);
    const std::size_t at = out.size();
    out.resize(at + data.size());
    // The guard matters for an empty stream, whose data pointer may be null; memcpy must not be
    // given a null pointer even for zero bytes.
    if (!data.empty()) std::memcpy(out.data() + at, data.data(), data.size());
    put(out, tail);
  }
};

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Where each wanted object's body starts, found kMaxWanted at a time in one pass from the end of the
// file each: a search of the whole file per page would make a long document's update quadratic.
std::optional<std::unordered_map<std::uint64_t, std::optional<std::size_t>>> starts_of(
    std::span<const std::uint8_t> file, const std::vector<std::uint64_t>& wanted) {
  std::unordered_map<std::uint64_t, std::optional<std::size_t>> starts;
  // Two and a half times kMaxWanted numbers take three passes, the last with the remaining half
  // batch. An empty list takes no pass and gives an empty map, not a failure.
  for (std::size_t at = 0; at < wanted.size(); at += transitions::kMaxWanted) {
    const std::size_t n = std::min(transitions::kMaxWanted, wanted.size() - at);
    const auto batch = transitions::object_starts(file, std::span(wanted).subspan(at, n));
    // A failed batch fails the whole lookup. A number that was merely not found is different: it
    // has an empty position in the map, and body_at turns that into none.
    if (!batch) return std::nullopt;
    starts.insert(batch->begin(), batch->end());
  }
  return starts;
}

// The body of an object whose start was found, up to its "endobj".
std::optional<std::string_view> body_at(std::span<const std::uint8_t> file,
                                        const std::unordered_map<std::uint64_t, std::optional<std::size_t>>& starts,
                                        std::uint64_t num) {
  const auto it = starts.find(num);
  if (it == starts.end() || !it->second) return std::nullopt;
  const auto end = transitions::find(file, "endobj", *it->second);
  if (!end) return std::nullopt;
  // The result is a view into `file`, so it lives only as long as those bytes do.
  return as_text(file).substr(*it->second, *end - *it->second);
}

// Writes four objects with consecutive numbers that the caller has set aside: the embedded file at
// n, its file specification at n + 1, the rendition at n + 2 and the screen annotation at n + 3.
// The page must list the last one in its /Annots for the media to appear.
std::string media_objects(Update& w, const Media& m, std::uint64_t n, std::uint64_t page) {
  std::string subtype;
  if (!m.mime.empty()) {
    subtype = "/Subtype";
    write_name(subtype, m.mime);
  }
  // A record without bytes still gets its stream, with length 0, so the references to `n` stay
  // valid.
  const std::span<const std::uint8_t> data = m.bytes ? std::span<const std::uint8_t>(*m.bytes) : std::span<const std::uint8_t>();
  w.stream(n, "/Type/EmbeddedFile" + subtype, data);
  const std::string name = pdf_string(m.name);
  w.object(n + 1, "<</Type/Filespec/F" + name + "/UF" + name + "/EF<</F " + ref(n) + ">>>>");
  // In a media play parameters dictionary a repeat count of 0 means play without end and 1 means
  // play once, hence the apparent reversal for `loop`.
  const std::string play = std::string("<</BE<</C ") + (m.options.controls ? "true" : "false") + "/RC " +
                           (m.options.loop ? "0" : "1") + ">>>>";
  w.object(n + 2, "<</Type/Rendition/S/MR/N" + name + "/C<</Type/MediaClip/S/MCD/N" + name + "/CT" +
                      pdf_string(m.mime) + "/D " + ref(n + 1) + "/P<</TF(TEMPACCESS)>>>>/P" + play + ">>");
  // The action names the annotation that holds it, and the annotation holds the action. This works
  // because both go by number, and the numbers are known before either is written.
  const std::string action = "<</S/Rendition/OP 0/AN " + ref(n + 3) + "/R " + ref(n + 2) + ">>";
  // /PO fires when the page is opened. The same action also stands under /A, so a click starts the
  // media whether or not it plays on load.
  const std::string aa = m.options.play_on_page_load ? "/AA<</PO" + action + ">>" : std::string();
  w.object(n + 3, "<</Type/Annot/Subtype/Screen/Rect" + rect_text(m.rect) + "/P " + ref(page) + "/F 4/T" + name +
                      "/A" + action + aa + ">>");
  return name;
}

// A check box's two appearances at `a` (On) and a + 1 (Off).
void check_box_appearances(Update& w, std::uint64_t a, double width, double height) {
  // The border is one unit wide and stroked along its centre, so it is inset by half a unit to
  // stay inside the /BBox. A 10 by 10 box gets a rectangle of 9 by 9 at 0.5, 0.5; a box narrower
  // than 1 gets width 0, not a negative one.
  const std::string off = "0.45 G 1 w 0.5 0.5 " + two(std::max(width - 1, 0.0)) + " " + two(std::max(height - 1, 0.0)) + " re S";
  // The tick's width follows the shorter side but never falls below 0.8, so it stays visible in
  // small boxes: a side of 10 gives 1.2, a side of 5 gives 0.8.
  const double lw = std::max(0.12 * std::min(width, height), 0.8);
  // On is the Off drawing with the tick over it, so the border does not shift when the state
  // changes. In a 10 by 10 box the tick runs from 2.2, 5.2 down to 4.2, 2.8 and up to 7.8, 7.6.
  const std::string on = off + " 0 g " + two(lw) + " w 1 J 1 j " + two(0.22 * width) + " " + two(0.52 * height) + " m " +
                         two(0.42 * width) + " " + two(0.28 * height) + " l " + two(0.78 * width) + " " +
                         two(0.76 * height) + " l S";
  const std::string dict = "/Type/XObject/Subtype/Form/BBox[0 0 " + two(width) + " " + two(height) + "]";
  w.stream(a, dict, bytes_of(on));
  w.stream(a + 1, dict, bytes_of(off));
}

// Merges the field and its widget into one dictionary: `common` holds the annotation's part, and
// each case adds the field type, flags and value. `appearances` and `checked` are used for check
// boxes only.
std::string field_dict(const FormField& f, const std::string& common, std::uint64_t appearances, bool checked) {
  // The required flag has the value 2 in every /Ff here and is added to the flags of the kind: a
  // required multi-line text field gets 4096 + 2 = 4098, a required combo box 131072 + 2 = 131074.
  const int required = f.required ? 2 : 0;
  auto options = [&] {
    std::string s = "/Opt[";
    for (std::size_t i = 0; i < f.options.size(); ++i) {
      if (i > 0) s += ' ';
      s += pdf_string(f.options[i]);
    }
    return s + "]";
  };
  switch (f.kind) {
    case FieldKind::textField:
      return "<<" + common + "/FT/Tx/Ff " + std::to_string((f.multiline ? 4096 : 0) + required) + "/V" +
             pdf_string(f.value) + "/DV" + pdf_string(f.value) + ">>";
    case FieldKind::checkBox: {
      // The state names must equal the keys under /AP /N below, since /AS picks the appearance by
      // that name.
      const std::string state = checked ? "On" : "Off";
      return "<<" + common + "/FT/Btn/Ff " + std::to_string(required) + "/V/" + state + "/AS/" + state +
             "/AP<</N<</On " + ref(appearances) + "/Off " + ref(appearances + 1) + ">>>>>>";
    }
    case FieldKind::comboBox:
      return "<<" + common + "/FT/Ch/Ff " + std::to_string(131072 + required) + options() + "/V" +
             pdf_string(f.value) + ">>";
    case FieldKind::listBox:
      return "<<" + common + "/FT/Ch/Ff " + std::to_string(required) + options() + "/V" + pdf_string(f.value) + ">>";
    case FieldKind::signature: return "<<" + common + "/FT/Sig>>";
  }
  return "<<" + common + ">>";
}

}  // namespace

void visit(const Spread& spread, const std::function<void(const Item&, const Affine&)>& f) {
  std::vector<std::pair<const Item*, Affine>> stack;
  stack.reserve(spread.items.size());
  // The items are pushed in list order and popped from the end, so the last in the list is visited
  // first.
  for (const auto& it : spread.items) {
    if (it) stack.emplace_back(it.get(), Affine::identity());
  }
  while (!stack.empty()) {
    // A copy, not a reference: the entry is popped at once, and the pushes below may move the
    // stack's storage.
    const auto [it, m] = stack.back();
    stack.pop_back();
    if (const Content::Group* group = it->content.group()) {
      // Members lie in the group's own coordinates, so its transform is applied before the one
      // inherited from outside.
      const Affine inner = m * it->xf;
      if (!it->states.empty()) {
        // An active state past the end of the list, or a null one, shows no member; the group
        // itself is still visited.
        if (it->active_state < group->items.size() && group->items[it->active_state]) {
          stack.emplace_back(group->items[it->active_state].get(), inner);
        }
      } else {
        for (const auto& member : group->items) {
          if (member) stack.emplace_back(member.get(), inner);
        }
      }
    }
    // The members are already on the stack here, but none is taken off until the next round, so
    // the group comes before them. `m` leaves out the item's own transform.
    if (!it->hidden) f(*it, m);
  }
}

std::vector<Field> collect(const qv::Document& doc, const std::vector<Sheet>& sheets) {
  return gather<Field>(doc, sheets, [](std::vector<Field>& out, std::size_t i, const Sheet& sheet, const Item& item,
                                       const Affine& m) {
    if (!item.form_field) return;
    if (const auto rect = page_rect(item, m, sheet)) out.push_back({i, *rect, *item.form_field});
  });
}

std::vector<Media> collect_media(const qv::Document& doc, const std::vector<Sheet>& sheets) {
  return gather<Media>(doc, sheets, [&doc](std::vector<Media>& out, std::size_t i, const Sheet& sheet, const Item& item,
                                           const Affine& m) {
    if (!item.media) return;
    const Graphic* graphic = item.content.graphic();
    if (graphic == nullptr) return;
    const Shared<Asset>* asset = doc.assets.get(graphic->asset);
    // The tests go from the outside in: no asset under that id, an empty handle, no byte buffer,
    // then an empty buffer. Any of them drops the record.
    if (asset == nullptr || !*asset || !(*asset)->bytes || (*asset)->bytes->empty()) return;
    const auto rect = page_rect(item, m, sheet);
    if (!rect) return;
    // The byte buffer is shared with the asset, so a large video is not copied here.
    out.push_back({i, *rect, (*asset)->name, (*asset)->mime, (*asset)->bytes, *item.media});
  });
}

std::string pdf_string(std::string_view text) {
  // Bytes below 0x80 mean the same in PDFDocEncoding for printable text, so such a string needs no
  // byte-order mark. An empty text also goes this way and becomes "()".
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out = "(";
    out.reserve(text.size() + 2);
    for (const char c : text) {
      if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out + ")";
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::u16string units = utf8::to_utf16(text);
  std::string out = "<FEFF";
  out.reserve(units.size() * 4 + 6);
  for (const char16_t u : units) {
    // Four hex digits for each UTF-16 unit, highest first: "é" is the unit 00E9 and gives
    // "<FEFF00E9>". A character outside the basic plane is two units and gives eight digits.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 15]);
  }
  return out + ">";
}

std::optional<std::vector<std::uint8_t>> add_fields(const std::vector<std::uint8_t>& bytes,
                                                   const std::vector<Field>& fields, const std::vector<Media>& media) {
  if (fields.empty() && media.empty()) return bytes;
  // Everything read from the old file is a view of `bytes`, never of `out`, whose storage moves as
  // objects are added.
  const std::span<const std::uint8_t> file(bytes);
  const auto trailer = detail::newest_trailer(file);
  if (!trailer) return std::nullopt;
  const auto catalog = transitions::object(file, trailer->root);
  if (!catalog) return std::nullopt;
  const auto kids = transitions::page_objects(file);
  if (!kids) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + 4096);
  out.assign(bytes.begin(), bytes.end());
  // The first new object must start on a line of its own, even when the file ends right after its
  // end marker.
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  Update w{out, {}};
  // The trailer's size is one above the highest number in use, so new objects count up from it and
  // do not meet an existing one.
  std::uint64_t next = trailer->size;
  std::vector<std::string> annots(kids->size());  // the references text each page gains

  for (const Media& m : media) {
    // Skipped before any number is taken, so a record left out leaves no gap in the numbering.
    if (m.sheet >= kids->size()) continue;
    const std::uint64_t n = next;
    next += 4;
    media_objects(w, m, n, (*kids)[m.sheet]);
    // Each reference begins with a space so that the text can be put straight after the last entry
    // of an existing array.
    annots[m.sheet] += " " + ref(n + 3);
  }

  std::vector<std::uint64_t> field_refs;
  std::uint64_t font = 0;
  if (!fields.empty()) {
    font = next++;
    w.object(font, "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
    for (const Field& f : fields) {
      if (f.sheet >= kids->size()) continue;
      const std::uint64_t page = (*kids)[f.sheet];
      const double width = f.rect.x1 - f.rect.x0, height = f.rect.y1 - f.rect.y0;
      // A size that is not a number counts as automatic, as one of 0 or below does.
      const double size = std::isfinite(f.field.font_size) && f.field.font_size > 0 ? f.field.font_size : 0;
      const std::string common = "/Type/Annot/Subtype/Widget/T" + pdf_string(f.field.name) + "/Rect" + rect_text(f.rect) +
                                 "/F 4/P " + ref(page) + "/MK<</BC[0.45 0.45 0.45]/BG[1 1 1]>>/DA(/Helv " +
                                 fixed(size, 1) + " Tf 0 g)";
      std::uint64_t appearances = 0;
      const bool checked = !f.field.value.empty() && f.field.value != "Off";
      if (f.field.kind == FieldKind::checkBox) {
        // A check box takes three numbers: with `next` at 20 its appearances are 20 and 21 and its
        // widget is 22. Any other field takes one.
        appearances = next;
        next += 2;
        check_box_appearances(w, appearances, width, height);
      }
      const std::uint64_t num = next++;
      w.object(num, field_dict(f.field, common, appearances, checked));
      annots[f.sheet] += " " + ref(num);
      field_refs.push_back(num);
    }
  }

  // The pages that gain annotations, and then the indirect /Annots arrays they name.
  std::vector<std::uint64_t> pages;
  for (std::size_t i = 0; i < kids->size(); ++i) {
    if (!annots[i].empty()) pages.push_back((*kids)[i]);
  }
  const auto page_starts = starts_of(file, pages);
  if (!page_starts) return std::nullopt;
  // An /Annots array kept as an object of its own, with the references that one page adds to it.
  struct Indirect {
    std::uint64_t array;
    std::string refs;
  };
  std::vector<Indirect> indirect;
  for (std::size_t i = 0; i < kids->size(); ++i) {
    if (annots[i].empty()) continue;
    const std::uint64_t num = (*kids)[i];
    const auto body = body_at(file, *page_starts, num);
    if (!body) return std::nullopt;
    const std::string_view text = *body;
    std::string page;
    if (const std::size_t key = text.find("/Annots"); key != std::string_view::npos) {
      std::size_t p = key + 7;
      while (p < text.size() && is_space(text[p])) ++p;
      if (p < text.size() && text[p] == '[') {
        const std::size_t close = text.find(']', p);
        if (close == std::string_view::npos) return std::nullopt;
        page = std::string(text.substr(0, close)) + annots[i] + std::string(text.substr(close));
      } else if (const auto array = transitions::int_after(text.substr(key), "/Annots")) {
        // Only the array object has to change; the page goes on naming it by number and is not
        // written again.
        indirect.push_back({*array, annots[i]});
        continue;
      } else {
        return std::nullopt;
      }
    } else {
      // The last ">>" closes the page dictionary itself, as those of nested dictionaries come
      // before it.
      const std::size_t close = text.rfind(">>");
      if (close == std::string_view::npos) return std::nullopt;
      page = std::string(text.substr(0, close)) + "/Annots[" + std::string(trim(annots[i])) + "]" +
             std::string(text.substr(close));
    }
    // The page keeps its number: in an incremental update the later object replaces the earlier
    // one, so references to the page stay valid.
    w.object(num, trim(page));
  }
  if (!indirect.empty()) {
    // Two pages naming one array get both their references in it, written once.
    std::vector<std::uint64_t> arrays;
    std::unordered_map<std::uint64_t, std::string> refs;
    for (const Indirect& a : indirect) {
      if (!refs.contains(a.array)) arrays.push_back(a.array);
      // With pages adding " 30 0 R" and " 31 0 R" to the same array, it gains " 30 0 R 31 0 R" in
      // one write.
      refs[a.array] += a.refs;
    }
    const auto array_starts = starts_of(file, arrays);
    if (!array_starts) return std::nullopt;
    for (const std::uint64_t num : arrays) {
      const auto body = body_at(file, *array_starts, num);
      if (!body) return std::nullopt;
      const std::size_t close = body->rfind(']');
      if (close == std::string_view::npos) return std::nullopt;
      const std::string text = std::string(trim(body->substr(0, close))) + refs[num] + std::string(body->substr(close));
      w.object(num, trim(text));
    }
  }

  // The catalog is written again only when a widget was made; media need no entry in it.
  if (!field_refs.empty()) {
    const std::string_view dict = as_text(file).substr(catalog->start, catalog->end - catalog->start);
    const std::size_t close = dict.rfind(">>");
    if (close == std::string_view::npos) return std::nullopt;
    std::string form = "/AcroForm<</Fields[";
    for (std::size_t i = 0; i < field_refs.size(); ++i) {
      if (i > 0) form += ' ';
      form += ref(field_refs[i]);
    }
    // The font resource must be called /Helv, the name each widget's /DA selects.
    form += "]/NeedAppearances true/DA(/Helv 0 Tf 0 g)/DR<</Font<</Helv " + ref(font) + ">>>>>>";
    const std::string text = std::string(trim(dict.substr(0, close))) + form + std::string(dict.substr(close));
    w.object(trailer->root, trim(text));
  }

  // Sorting by number puts equal numbers side by side, which the search for duplicates below
  // depends on.
  std::sort(w.written.begin(), w.written.end());
  // A file whose catalog, pages or arrays share numbers would get one object written twice.
  if (std::adjacent_find(w.written.begin(), w.written.end(),
                         [](const auto& a, const auto& b) { return a.first == b.first; }) != w.written.end()) {
    return std::nullopt;
  }
  detail::Trailer t = *trailer;
  // `next` is one above the last number handed out, which is what a trailer's /Size must state.
  t.size = next;
  detail::finish_update(out, t, w.written);
  return out;
}

}  // namespace qv::pdf::forms
