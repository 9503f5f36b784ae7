#include "pdf/document.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <variant>

#include "base/utf8.hpp"
#include "pdf/detail/doc_state.hpp"
#include "pdf/surface.hpp"

namespace qv::pdf {

namespace detail {

struct PageState {
  // Shared, so a page finished after its document (a misuse) writes into a state nothing reads.
  std::shared_ptr<DocState> doc;
  std::size_t index = 0;
  float width = 1;
  float height = 1;
  std::optional<Rect> trim;
  std::optional<Rect> bleed;
  Surface surface;
  std::optional<Content> taken;  // a page drawn ahead in place of the surface's content
  bool finished = false;

  PageState(std::shared_ptr<DocState> d, std::size_t i, float w, float h)
      : doc(std::move(d)), index(i), width(w), height(h), surface(make_page_surface(*doc, h, static_cast<std::uint32_t>(i))) {}
};

// Hands a page's content to the file: its stream (or an equal one written before), its dictionary.
void finish_page(PageState& p, Content content);

}  // namespace detail

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Text as both the information dictionary and the XMP packet carry it: malformed UTF-8 becomes
// U+FFFD, and characters XML 1.0 cannot hold (controls other than tab, line feed and carriage
// return, U+FFFE, U+FFFF) are dropped, so the two stay equal.
std::string clean_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8::next_code_point(text, pos);
    if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF) continue;
    utf8::append(out, c);
  }
  return out;
}

// XML character data. Line breaks go as character references, so no document text puts a line
// that could read as an object header into the file, and "endobj" is broken the same way.
void append_xml(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default:
        if (completes_endobj(text, i)) {
          out += "&#106;";
        } else {
          out.push_back(c);
        }
    }
  }
}

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string four(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d", v);
  return buf;
}

std::string pdf_date(const DateTime& t) {
  return "D:" + four(t.year) + two(t.month) + two(t.day) + two(t.hour) + two(t.minute) + two(t.second) + "+00'00'";
}

std::string xmp_date(const DateTime& t) {
  return four(t.year) + "-" + two(t.month) + "-" + two(t.day) + "T" + two(t.hour) + ":" + two(t.minute) + ":" +
         two(t.second) + "+00:00";
}

std::string joined_authors(const Metadata& m) {
  std::string s;
  for (const std::string& a : m.authors) {
    if (a.empty()) continue;
    if (!s.empty()) s += ", ";
    s += a;
  }
  return s;
}

std::string box_text(std::string_view key, const Rect& r, float height) {
  std::string s;
  write_name(s, key);
  s += "[";
  write_real(s, r.x0);
  write_real(s, height - r.y1);
  write_real(s, r.x1);
  write_real(s, height - r.y0);
  s += "]";
  return s;
}

std::string uuid(const unsigned char* h) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string s = "uuid:";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(hex[h[i] >> 4]);
    s.push_back(hex[h[i] & 15]);
  }
  return s;
}

bool rgb_icc_profile(const std::vector<std::uint8_t>& p) {
  auto at = [&](std::size_t i, std::string_view tag) {
    return p.size() >= i + 4 && std::string_view(reinterpret_cast<const char*>(p.data() + i), 4) == tag;
  };
  return p.size() >= 128 && at(36, "acsp") && at(16, "RGB ");
}

std::string xmp_packet(const Metadata& m, const std::string& id, bool pdfa) {
  std::string x = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  x += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  x += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
  x += " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"";
  x += " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"";
  if (pdfa) x += " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"";
  x += ">\n<dc:format>application/pdf</dc:format>\n";
  if (!m.title.empty()) {
    x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">";
    append_xml(x, m.title);
    x += "</rdf:li></rdf:Alt></dc:title>\n";
  }
  const std::string authors = joined_authors(m);
  if (!authors.empty()) {
    x += "<dc:creator><rdf:Seq><rdf:li>";
    append_xml(x, authors);
    x += "</rdf:li></rdf:Seq></dc:creator>\n";
  }
  if (!m.creator.empty()) {
    x += "<xmp:CreatorTool>";
    append_xml(x, m.creator);
    x += "</xmp:CreatorTool>\n";
  }
  if (m.date) {
    const std::string d = xmp_date(*m.date);
    x += "<xmp:CreateDate>" + d + "</xmp:CreateDate>\n<xmp:ModifyDate>" + d + "</xmp:ModifyDate>\n";
    x += "<xmp:MetadataDate>" + d + "</xmp:MetadataDate>\n";
  }
  if (!m.producer.empty()) {
    x += "<pdf:Producer>";
    append_xml(x, m.producer);
    x += "</pdf:Producer>\n";
  }
  x += "<xmpMM:DocumentID>" + id + "</xmpMM:DocumentID>\n<xmpMM:InstanceID>" + id + "</xmpMM:InstanceID>\n";
  if (pdfa) x += "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n";
  x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return x;
}

// The structure tree: its elements, the parent tree and the root, whose number is given. Elements
// are numbered in reading order (a walk with a stack of its own, so no depth of elements runs out of
// the call stack); each section is claimed by the first element naming it, and the parent tree
// gives, for each page or form with structure content, the element of each of its MCIDs.
//
// Link annotations named by Link elements (`link_nums`: the object number of each page's links, taken
// before the tree so its object references can name them) are claimed the same way; each claimed one
// gets a parent-tree key of its own after the pages' keys, its /StructParent, in `annot_keys`.
std::uint32_t write_structure(detail::DocState& doc, const std::vector<std::vector<std::uint32_t>>& link_nums,
                              std::vector<std::optional<std::uint32_t>>& annot_keys) {
  const std::uint32_t root = doc.alloc();
  StructElement document{"Document", {}, {}, {}};
  for (StructElement& e : doc.structure) document.children.emplace_back(std::move(e));
  doc.structure.clear();

  struct Placed {
    const StructElement* element;
    std::uint32_t num;
    std::uint32_t parent;
  };
  std::vector<Placed> order;
  std::unordered_map<const StructElement*, std::uint32_t> nums;
  nums.reserve(doc.marks.size() + doc.annots.size() + 1);  // about as many elements as sections
  std::vector<std::uint32_t> owner(doc.marks.size(), 0);
  std::vector<std::uint32_t> annot_owner(doc.annots.size(), 0);
  std::vector<std::pair<const StructElement*, std::uint32_t>> stack{{&document, root}};
  while (!stack.empty()) {
    const auto [e, parent] = stack.back();
    stack.pop_back();
    const std::uint32_t num = doc.alloc();
    order.push_back({e, num, parent});
    nums.emplace(e, num);
    for (const auto& child : e->children) {
      if (const MarkId* m = std::get_if<MarkId>(&child); m && m->value < owner.size() && owner[m->value] == 0) {
        owner[m->value] = num;
      } else if (const AnnotId* a = std::get_if<AnnotId>(&child);
                 a && a->value < annot_owner.size() && annot_owner[a->value] == 0) {
        annot_owner[a->value] = num;
      }
    }
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) {
      if (const auto* kid = std::get_if<StructElement>(&*it)) stack.emplace_back(kid, num);
    }
  }

  annot_keys.assign(doc.annots.size(), std::nullopt);
  std::uint32_t next_key = static_cast<std::uint32_t>(doc.struct_parents.size());
  for (std::size_t a = 0; a < annot_owner.size(); ++a) {
    if (annot_owner[a] != 0) annot_keys[a] = next_key++;
  }
  std::vector<std::pair<std::string, std::uint32_t>> ids;  // element identifiers, for the ID tree

  std::string body;  // one buffer for every element's text
  for (const Placed& p : order) {
    const StructElement& e = *p.element;
    std::optional<std::uint32_t> page;
    for (const auto& child : e.children) {
      const MarkId* m = std::get_if<MarkId>(&child);
      if (m && m->value < owner.size() && owner[m->value] == p.num) {
        page = doc.marks[m->value].page;
        break;
      }
    }
    if (!page) {
      for (const auto& child : e.children) {
        const AnnotId* a = std::get_if<AnnotId>(&child);
        if (a && a->value < annot_owner.size() && annot_owner[a->value] == p.num) {
          page = doc.annots[a->value].first;
          break;
        }
      }
    }
    body.assign("<</Type/StructElem/S");
    write_name(body, e.role.empty() ? std::string_view("Div") : std::string_view(e.role));
    body += "/P";
    write_ref(body, Ref{p.parent});
    if (page) {
      body += "/Pg";
      write_ref(body, Ref{doc.pages[*page].num});
    }
    if (const std::string alt = clean_text(e.alt); !alt.empty()) {
      body += "/Alt";
      write_string(body, text_string(alt));
    }
    if (const std::string title = clean_text(e.title); !title.empty()) {
      body += "/T";
      write_string(body, text_string(title));
    }
    if (e.row_span > 1 || e.col_span > 1 || !e.scope.empty()) {
      body += "/A<</O/Table";
      if (e.row_span > 1) {
        body += "/RowSpan";
        write_int(body, e.row_span);
      }
      if (e.col_span > 1) {
        body += "/ColSpan";
        write_int(body, e.col_span);
      }
      if (!e.scope.empty()) {
        body += "/Scope";
        write_name(body, e.scope);
      }
      body += ">>";
    }
    if (!e.id.empty()) {
      body += "/ID";
      write_string(body, String{e.id});
      ids.emplace_back(e.id, p.num);
    }
    body += "/K[";
    for (const auto& child : e.children) {
      if (const auto* kid = std::get_if<StructElement>(&child)) {
        write_ref(body, Ref{nums.at(kid)});
        continue;
      }
      if (const auto* a = std::get_if<AnnotId>(&child)) {
        if (a->value >= annot_owner.size() || annot_owner[a->value] != p.num) continue;
        const auto [on, at] = doc.annots[a->value];
        body += "<</Type/OBJR/Obj";
        write_ref(body, Ref{link_nums[on][at]});
        body += "/Pg";
        write_ref(body, Ref{doc.pages[on].num});
        body += ">>";
        continue;
      }
      const MarkId m = std::get<MarkId>(child);
      if (m.value >= owner.size() || owner[m.value] != p.num) continue;
      const detail::MarkRecord& r = doc.marks[m.value];
      if (r.form == 0 && page && r.page == *page) {
        write_int(body, r.mcid);
        continue;
      }
      body += "<</Type/MCR/Pg";
      write_ref(body, Ref{doc.pages[r.page].num});
      if (r.form != 0) {
        body += "/Stm";
        write_ref(body, Ref{r.form});
      }
      body += "/MCID";
      write_int(body, r.mcid);
      body += ">>";
    }
    body += "]>>";
    doc.write_object(p.num, body);
  }

  std::string nums_text = "<</Nums[";
  for (std::size_t key = 0; key < doc.struct_parents.size(); ++key) {
    write_int(nums_text, static_cast<std::int64_t>(key));
    nums_text += "[";
    for (const std::uint32_t m : doc.struct_parents[key]) {
      if (owner[m] != 0) {
        write_ref(nums_text, Ref{owner[m]});
      } else {
        nums_text += nums_text.back() == '[' ? "null" : " null";
      }
    }
    nums_text += "]";
  }
  for (std::size_t a = 0; a < annot_keys.size(); ++a) {
    if (!annot_keys[a]) continue;
    write_int(nums_text, *annot_keys[a]);
    write_ref(nums_text, Ref{annot_owner[a]});
  }
  nums_text += "]>>";
  const std::uint32_t parent_tree = doc.alloc();
  doc.write_object(parent_tree, nums_text);

  std::string r = "<</Type/StructTreeRoot/K";
  write_ref(r, Ref{order.front().num});
  r += "/ParentTree";
  write_ref(r, Ref{parent_tree});
  r += "/ParentTreeNextKey";
  write_int(r, next_key);
  if (!ids.empty()) {
    // A name tree of one node: its keys sorted as byte strings, a repeated one kept once.
    std::sort(ids.begin(), ids.end());
    r += "/IDTree<</Names[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i > 0 && ids[i].first == ids[i - 1].first) continue;
      write_string(r, String{ids[i].first});
      write_ref(r, Ref{ids[i].second});
    }
    r += "]>>";
  }
  r += ">>";
  doc.write_object(root, r);
  return root;
}

// A destination showing page `page` with its top left corner at the window's, at the current zoom.
void write_dest(std::string& out, const detail::DocState& doc, std::uint32_t page) {
  out += "[";
  write_ref(out, Ref{doc.pages[page].num});
  out += "/XYZ 0";
  write_real(out, doc.pages[page].height);
  out += " null]";
}

// The link annotations of every page, each its own object, numbered here and listed by the page's
// direct /Annots array (the form the form-field update extends). Gives each page's array text.
//
// `link_nums` holds the numbers taken for them before (a tagged file's tree names them) or is empty,
// and `keys` the parent-tree key of each link by page and place, when a Link element claimed it.
std::vector<std::string> write_links(detail::DocState& doc, const std::vector<std::vector<std::uint32_t>>& link_nums,
                                     const std::vector<std::vector<std::optional<std::uint32_t>>>& keys) {
  std::vector<std::string> annots(doc.pages.size());
  for (std::size_t p = 0; p < doc.pages.size(); ++p) {
    const detail::PageRecord& page = doc.pages[p];
    if (page.links.empty()) continue;
    std::string list = "/Annots[";
    for (std::size_t i = 0; i < page.links.size(); ++i) {
      const Link& link = page.links[i];
      std::string body = "<</Type/Annot/Subtype/Link" + box_text("Rect", link.rect, page.height) + "/Border[0 0 0]/F 4/P";
      write_ref(body, Ref{page.num});
      if (p < keys.size() && i < keys[p].size() && keys[p][i]) {
        body += "/StructParent";
        write_int(body, *keys[p][i]);
      }
      if (const auto* uri = std::get_if<UriTarget>(&link.target)) {
        body += "/A<</S/URI/URI";
        write_string(body, String{uri->uri});
        body += ">>";
      } else {
        const std::uint32_t target = std::get<PageTarget>(link.target).page;
        if (target >= doc.pages.size()) {
          doc.fail("a link leads to page " + std::to_string(target + 1u) + ", which the file does not have");
          continue;
        }
        body += "/Dest";
        write_dest(body, doc, target);
      }
      if (const std::string alt = clean_text(link.alt); !alt.empty()) {
        body += "/Contents";
        write_string(body, text_string(alt));
      }
      body += ">>";
      const std::uint32_t num = p < link_nums.size() ? link_nums[p][i] : doc.alloc();
      doc.write_object(num, body);
      write_ref(list, Ref{num});
    }
    list += "]";
    annots[p] = std::move(list);
  }
  return annots;
}

// The outline from its flat list: each entry's parent, neighbours and children found with a stack of
// open ancestors, so a chain of any depth costs no call depth. Every entry is open, so each /Count is
// the number of its descendants. Gives the root's number, or 0 when there is no outline.
std::uint32_t write_outline(detail::DocState& doc) {
  if (!doc.outline) return 0;
  const std::vector<OutlineItem>& items = *doc.outline;
  const std::uint32_t root = doc.alloc();
  const std::size_t n = items.size();
  constexpr std::size_t kNone = SIZE_MAX;
  struct Links {
    std::size_t parent = kNone, prev = kNone, next = kNone, first = kNone, last = kNone;
    std::uint64_t count = 0;
  };
  std::vector<Links> at(n);
  std::vector<std::uint32_t> nums(n);
  std::size_t first = kNone, last = kNone;
  std::vector<std::size_t> open;  // the ancestors of the entry being placed, outermost first
  for (std::size_t i = 0; i < n; ++i) {
    nums[i] = doc.alloc();
    while (open.size() > items[i].level) open.pop_back();
    const std::size_t parent = open.empty() ? kNone : open.back();
    at[i].parent = parent;
    std::size_t& head = parent == kNone ? first : at[parent].first;
    std::size_t& tail = parent == kNone ? last : at[parent].last;
    if (head == kNone) head = i;
    if (tail != kNone) {
      at[tail].next = i;
      at[i].prev = tail;
    }
    tail = i;
    for (const std::size_t a : open) ++at[a].count;
    open.push_back(i);
  }
  auto ref = [&](std::string& body, std::string_view key, std::size_t i) {
    if (i == kNone) return;
    write_name(body, key);
    write_ref(body, Ref{nums[i]});
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::string body = "<</Title";
    write_string(body, text_string(clean_text(items[i].title)));
    body += "/Parent";
    write_ref(body, Ref{at[i].parent == kNone ? root : nums[at[i].parent]});
    ref(body, "Prev", at[i].prev);
    ref(body, "Next", at[i].next);
    ref(body, "First", at[i].first);
    ref(body, "Last", at[i].last);
    if (at[i].count > 0) {
      body += "/Count";
      write_int(body, static_cast<std::int64_t>(at[i].count));
    }
    if (items[i].page < doc.pages.size()) {
      body += "/Dest";
      write_dest(body, doc, items[i].page);
    } else {
      doc.fail("an outline entry leads to page " + std::to_string(items[i].page + 1u) + ", which the file does not have");
    }
    body += ">>";
    doc.write_object(nums[i], body);
  }
  std::string body = "<</Type/Outlines";
  ref(body, "First", first);
  ref(body, "Last", last);
  body += "/Count";
  write_int(body, static_cast<std::int64_t>(n));
  body += ">>";
  doc.write_object(root, body);
  return root;
}

}  // namespace

std::optional<DateTime> DateTime::from_unix(std::int64_t seconds) {
  constexpr std::int64_t kMin = -62167219200;  // 0000-01-01 00:00:00
  constexpr std::int64_t kMax = 253402300799;  // 9999-12-31 23:59:59
  if (seconds < kMin || seconds > kMax) return std::nullopt;
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
  DateTime t;
  t.year = static_cast<int>(y);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

bool DateTime::valid() const {
  if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return false;
  }
  const std::int64_t start = days_from_civil(year, unsigned(month), 1);
  const std::int64_t next = month == 12 ? days_from_civil(year + 1, 1, 1) : days_from_civil(year, unsigned(month + 1), 1);
  return day <= next - start;
}

Document::Document(Settings settings) : state_(std::make_shared<detail::DocState>(std::move(settings))) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

void Document::set_metadata(Metadata m) {
  m.title = clean_text(m.title);
  for (std::string& a : m.authors) a = clean_text(a);
  m.creator = clean_text(m.creator);
  m.producer = clean_text(m.producer);
  // A language tag is letters, digits and hyphens; anything else would not name one.
  if (!std::all_of(m.lang.begin(), m.lang.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      })) {
    m.lang.clear();
  }
  if (m.date && !m.date->valid()) m.date.reset();
  state_->metadata = std::move(m);
}

std::uint64_t Document::drawing_state() const {
  std::uint64_t sum = state_->fonts.size();
  for (const auto& font : state_->fonts) sum += font->changes;
  return sum;
}

void Document::set_drawing_threads(std::size_t threads) { state_->packer.set_drawing_threads(threads); }

Page Document::start_page(const PageSize& size) {
  detail::DocState& doc = *state_;
  float w = size.width;
  float h = size.height;
  if (!(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0)) {
    doc.fail("a page size must be finite and above 0");
    w = h = 1;
  }
  detail::PageRecord record;
  record.num = doc.alloc();
  record.height = h;
  doc.pages.push_back(std::move(record));
  auto page = std::make_unique<detail::PageState>(state_, doc.pages.size() - 1, w, h);
  if (size.trim && size.trim->valid()) page->trim = size.trim;
  if (size.bleed && size.bleed->valid()) page->bleed = size.bleed;
  return Page(std::move(page));
}

std::expected<EmbeddedFont, Error> Document::add_font(const FontProgram& program) {
  detail::DocState& doc = *state_;
  if (doc.ahead) {
    doc.spoiled = true;
    return std::unexpected(Error{"a page drawn ahead takes no font"});
  }
  auto font = detail::load_font(program);
  if (!font) return std::unexpected(Error{std::move(font.error())});
  (*font)->type0 = doc.alloc();
  const EmbeddedFont out{static_cast<std::uint32_t>(doc.fonts.size()), (*font)->units_per_em};
  doc.fonts.push_back(std::move(*font));
  return out;
}

void Document::set_structure(std::vector<StructElement> children) { state_->structure = std::move(children); }

void Document::set_outline(std::vector<OutlineItem> items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::uint32_t most = i == 0 ? 0 : items[i - 1].level + 1;
    if (items[i].level > most) {
      state_->fail("an outline entry is more than one level below the entry before it");
      return;
    }
  }
  state_->outline = std::move(items);
}

Page::Page(std::unique_ptr<detail::PageState> state) : state_(std::move(state)) {}
Page::~Page() { finish(); }
Page::Page(Page&&) noexcept = default;
Page& Page::operator=(Page&& other) noexcept {
  if (this != &other) {
    finish();
    state_ = std::move(other.state_);
  }
  return *this;
}

Surface& Page::surface() { return state_->surface; }

std::optional<AnnotId> Page::add_link(Link link) {
  if (!state_ || state_->finished) return std::nullopt;
  const Rect& r = link.rect;
  if (!(std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1)) || !r.valid()) {
    return std::nullopt;
  }
  detail::DocState& doc = *state_->doc;
  std::vector<Link>& links = doc.pages[state_->index].links;
  links.push_back(std::move(link));
  if (!doc.settings.tagged) return std::nullopt;
  doc.annots.emplace_back(static_cast<std::uint32_t>(state_->index), static_cast<std::uint32_t>(links.size() - 1));
  return AnnotId{static_cast<std::uint32_t>(doc.annots.size() - 1)};
}

void Page::finish() {
  if (!state_ || state_->finished) return;
  detail::PageState& p = *state_;
  p.finished = true;
  detail::finish_page(p, p.taken ? std::move(*p.taken) : detail::finish_page_surface(p.surface));
}

bool Page::take(PageAhead& ahead) {
  if (!state_ || state_->finished || state_->taken || !ahead.content_ || !ahead.doc_) return false;
  detail::PageState& p = *state_;
  detail::DocState& doc = *p.doc;
  detail::DocState& drawn = *ahead.doc_->state_;
  if (drawn.spoiled || p.index != ahead.index_ || p.width != ahead.width_ || p.height != ahead.height_ ||
      p.trim != ahead.trim_ || p.bleed != ahead.bleed_ || ahead.fonts_.size() > doc.fonts.size()) {
    return false;
  }
  // A font changed since the page was made is no matter when drawing the page changed nothing of
  // it: every glyph it drew had its code, its first text and its place among the glyphs used then,
  // and a glyph keeps those once it has them, so the page draws as it would draw now. A font both
  // changed and changed again by the page's drawing could have given the page's new glyphs other
  // codes.
  for (std::size_t i = 0; i < ahead.fonts_.size(); ++i) {
    if (!doc.fonts[i]) return false;
    const bool moved = doc.fonts[i]->changes != ahead.fonts_[i]->changes;
    const bool added = i < drawn.fonts.size() && drawn.fonts[i]->changes != ahead.fonts_[i]->changes;
    if (moved && added) return false;
  }
  for (std::size_t i = 0; i < ahead.fonts_.size() && i < drawn.fonts.size(); ++i) {
    if (drawn.fonts[i]->changes != ahead.fonts_[i]->changes) detail::adopt_drawing(*doc.fonts[i], std::move(*drawn.fonts[i]));
  }
  if (drawn.uses_cmyk) doc.uses_cmyk = true;
  p.taken = std::move(*ahead.content_);
  ahead.content_.reset();
  return true;
}

PageAhead::PageAhead(Document& from, const PageSize& size, std::uint32_t index)
    : doc_(std::make_unique<Document>(from.state_->settings)), index_(index) {
  detail::DocState& doc = *from.state_;
  detail::DocState& own = *doc_->state_;
  own.ahead = true;
  float w = size.width;
  float h = size.height;
  // Structure content is numbered across the document; a page size start_page refuses records an
  // error: both are drawn in their turn.
  if (own.settings.tagged || !(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0)) {
    own.spoiled = true;
    w = h = 1;
  }
  width_ = w;
  height_ = h;
  if (size.trim && size.trim->valid()) trim_ = size.trim;
  if (size.bleed && size.bleed->valid()) bleed_ = size.bleed;
  doc.frozen_fonts.resize(doc.fonts.size());
  fonts_.reserve(doc.fonts.size());
  for (std::size_t i = 0; i < doc.fonts.size(); ++i) {
    std::shared_ptr<const detail::FontState>& frozen = doc.frozen_fonts[i];
    if (!frozen || frozen->changes != doc.fonts[i]->changes) frozen = detail::drawing_copy(*doc.fonts[i]);
    fonts_.push_back(frozen);
  }
  page_ = std::make_unique<detail::PageState>(doc_->state_, index, w, h);
}

PageAhead::~PageAhead() = default;
PageAhead::PageAhead(PageAhead&&) noexcept = default;
PageAhead& PageAhead::operator=(PageAhead&&) noexcept = default;

void PageAhead::ready() {
  if (ready_) return;
  ready_ = true;
  detail::DocState& own = *doc_->state_;
  for (const auto& font : fonts_) own.fonts.push_back(detail::drawing_copy(*font));
}

Document& PageAhead::document() {
  ready();
  return *doc_;
}

Surface& PageAhead::surface() {
  ready();
  return page_->surface;
}

void PageAhead::finish() {
  if (content_) return;
  ready();
  content_ = std::make_unique<detail::Content>(detail::finish_page_surface(page_->surface));
}

bool PageAhead::spoiled() const { return doc_->state_->spoiled; }

namespace detail {

void finish_page(PageState& p, Content content) {
  DocState& doc = *p.doc;
  // Pages that draw the same (a placed page repeated, each page's /X0 its own resource) share one
  // content stream, found by an XXH3-128 hash of the operators and their length; pages with
  // structure content keep their own, as their sections are numbered per page.
  std::uint32_t contents = 0;
  std::optional<HashKey> key;
  if (content.marks.empty()) {
    key = hash_key(content.ops);
    if (const std::uint32_t* found = doc.page_contents.find(*key)) contents = *found;
  }
  if (contents == 0) {
    contents = doc.alloc();
    if (key) doc.page_contents.insert(*key, contents);
    doc.write_page_stream(contents, std::move(content.ops));
  }
  std::string e = box_text("MediaBox", Rect{0, 0, p.width, p.height}, p.height);
  if (p.trim) e += box_text("TrimBox", *p.trim, p.height);
  if (p.bleed) e += box_text("BleedBox", *p.bleed, p.height);
  write_name(e, "Resources");
  e += content.resources;
  write_name(e, "Contents");
  write_ref(e, Ref{contents});
  detail::PageRecord& record = doc.pages[p.index];
  if (!content.marks.empty()) {
    record.struct_parents = static_cast<std::uint32_t>(doc.struct_parents.size());
    doc.struct_parents.push_back(std::move(content.marks));
  }
  record.entries = std::move(e);
  record.done = true;
}

}  // namespace detail

std::expected<std::vector<std::uint8_t>, Error> Document::finish() && {
  detail::DocState& doc = *state_;
  for (const detail::PageRecord& p : doc.pages) {
    if (!p.done) {
      doc.fail("a page was still open when the document was finished");
      break;
    }
  }
  if (doc.settings.pdfa) {
    if (doc.uses_cmyk) doc.fail("PDF/A-2b allows no CMYK colour (the output intent is RGB)");
    if (!rgb_icc_profile(doc.settings.srgb_profile)) doc.fail("PDF/A-2b needs an RGB ICC profile for its output intent");
  }
  doc.write_pending();
  if (doc.error) return std::unexpected(*doc.error);

  // Streams first, then every object the edits of a written file look up by number.
  for (const auto& font : doc.fonts) {
    if (auto written = detail::write_font(doc, *font); !written) {
      doc.fail(written.error());
      return std::unexpected(*doc.error);
    }
  }
  doc.fonts.clear();
  std::uint32_t intent = 0;
  if (doc.settings.pdfa) {
    const std::uint32_t profile = doc.alloc();
    const auto& p = doc.settings.srgb_profile;
    doc.write_stream(profile, "/N 3", std::string_view(reinterpret_cast<const char*>(p.data()), p.size()),
                     doc.settings.compress);
    intent = doc.alloc();
    std::string body = "<</Type/OutputIntent/S/GTS_PDFA1/OutputConditionIdentifier(sRGB IEC61966-2.1)";
    body += "/Info(sRGB IEC61966-2.1)/DestOutputProfile";
    write_ref(body, Ref{profile});
    body += ">>";
    doc.write_object(intent, body);
  }

  // A tagged file's links are numbered before its tree, which names them; an untagged file's after
  // the outline, as they always were.
  std::vector<std::vector<std::uint32_t>> link_nums;
  std::vector<std::vector<std::optional<std::uint32_t>>> link_keys;
  std::uint32_t struct_root = 0;
  if (doc.settings.tagged) {
    link_nums.resize(doc.pages.size());
    link_keys.resize(doc.pages.size());
    for (std::size_t p = 0; p < doc.pages.size(); ++p) {
      for (std::size_t i = 0; i < doc.pages[p].links.size(); ++i) link_nums[p].push_back(doc.alloc());
      link_keys[p].resize(doc.pages[p].links.size());
    }
    std::vector<std::optional<std::uint32_t>> annot_keys;
    struct_root = write_structure(doc, link_nums, annot_keys);
    for (std::size_t a = 0; a < annot_keys.size(); ++a) link_keys[doc.annots[a].first][doc.annots[a].second] = annot_keys[a];
  }
  const std::uint32_t outline = write_outline(doc);
  const std::vector<std::string> annots = write_links(doc, link_nums, link_keys);

  std::string kids;
  std::string body;  // each page's dictionary in turn, in one buffer
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    const detail::PageRecord& p = doc.pages[i];
    body.assign("<</Type/Page/Parent");
    write_ref(body, Ref{doc.page_tree});
    body += p.entries;
    body += annots[i];
    if (struct_root != 0 && p.struct_parents) {
      body += "/StructParents";
      write_int(body, *p.struct_parents);
    }
    body += ">>";
    doc.write_object(p.num, body);
    write_ref(kids, Ref{p.num});
  }
  std::string tree = "<</Type/Pages/Kids[" + kids + "]/Count";
  write_int(tree, static_cast<std::int64_t>(doc.pages.size()));
  tree += ">>";
  doc.write_object(doc.page_tree, tree);

  const Metadata& m = doc.metadata;
  Dict info;
  if (!m.title.empty()) info.set("Title", text_string(m.title));
  if (const std::string a = joined_authors(m); !a.empty()) info.set("Author", text_string(a));
  if (!m.creator.empty()) info.set("Creator", text_string(m.creator));
  if (!m.producer.empty()) info.set("Producer", text_string(m.producer));
  if (m.date) {
    info.set("CreationDate", String{pdf_date(*m.date)});
    info.set("ModDate", String{pdf_date(*m.date)});
  }
  const std::uint32_t info_num = doc.alloc();
  doc.write_object(info_num, to_text(info));

  // The file's identifier: a hash of everything written so far, so the same input and time give the
  // same bytes.
  const XXH128_hash_t h = XXH3_128bits(doc.out.data(), doc.out.size());
  unsigned char id[16];
  for (int i = 0; i < 8; ++i) {
    id[i] = static_cast<unsigned char>(h.high64 >> (56 - 8 * i));
    id[8 + i] = static_cast<unsigned char>(h.low64 >> (56 - 8 * i));
  }
  const std::string xmp = xmp_packet(m, uuid(id), doc.settings.pdfa);
  const std::uint32_t metadata = doc.alloc();
  std::string xmp_head = "<</Type/Metadata/Subtype/XML/Length";
  write_int(xmp_head, static_cast<std::int64_t>(xmp.size()));
  xmp_head += ">>\nstream\n";
  doc.write_object(metadata, xmp_head + xmp + "\nendstream");

  std::string catalog = "<</Type/Catalog/Pages";
  write_ref(catalog, Ref{doc.page_tree});
  catalog += "/Metadata";
  write_ref(catalog, Ref{metadata});
  if (struct_root != 0) {
    catalog += "/MarkInfo<</Marked true>>/StructTreeRoot";
    write_ref(catalog, Ref{struct_root});
  }
  if (!m.lang.empty()) {
    catalog += "/Lang";
    write_string(catalog, String{m.lang});
  }
  if (outline != 0) {
    catalog += "/Outlines";
    write_ref(catalog, Ref{outline});
  }
  if (intent != 0) {
    catalog += "/OutputIntents[";
    write_ref(catalog, Ref{intent});
    catalog += "]";
  }
  if (!doc.layers.empty()) {
    // Placed pages' layers, shown as their files or the placing chose.
    std::string order, off;
    for (const auto& [num, hidden] : doc.layers) {
      write_ref(order, Ref{num});
      if (hidden) write_ref(off, Ref{num});
    }
    catalog += "/OCProperties<</OCGs[" + order + "]/D<</Order[" + order + "]/OFF[" + off + "]>>>>";
  }
  catalog += ">>";
  doc.write_object(doc.catalog, catalog);

  for (std::size_t n = 1; n < doc.offsets.size(); ++n) {
    if (doc.offsets[n] == 0) {
      doc.fail("an object was numbered and never written");
      break;
    }
  }
  if (doc.error) return std::unexpected(*doc.error);

  doc.out.push_back('\n');
  const std::size_t xref = doc.out.size();
  const std::size_t count = doc.offsets.size();
  std::string out = "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f\r\n";
  // Every entry is twenty bytes, its offset's ten digits set in place rather than through a format
  // read anew for each of them (a file of 100,000 pages has 266,000 entries).
  out.reserve(out.size() + 20 * count + 256);
  char line[32];
  for (std::size_t n = 1; n < count; ++n) {
    std::uint64_t v = doc.offsets[n];
    if (v >= 10'000'000'000u) {
      std::snprintf(line, sizeof line, "%010llu 00000 n\r\n", static_cast<unsigned long long>(v));
      out += line;
      continue;
    }
    for (int d = 9; d >= 0; --d, v /= 10) line[d] = static_cast<char>('0' + v % 10);
    std::memcpy(line + 10, " 00000 n\r\n", 10);
    out.append(line, 20);
  }
  std::string id_hex;
  write_string(id_hex, String{std::string(reinterpret_cast<const char*>(id), 16), true});
  out += "trailer\n<</Size " + std::to_string(count);
  out += "/Root";
  write_ref(out, Ref{doc.catalog});
  out += "/Info";
  write_ref(out, Ref{info_num});
  out += "/ID[" + id_hex + id_hex + "]>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  doc.put(out);

  std::vector<std::uint8_t> bytes = std::move(doc.out);
  state_.reset();
  return bytes;
}

}  // namespace qv::pdf
