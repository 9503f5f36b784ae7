// The IDML package: the parts built in the order the shared lists need, the document map that lists
// them, and the ZIP archive with the MIME type stored first.
#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_set>

#include "base/deflate.hpp"
#include "base/zip.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/variable_marks.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/export.hpp"
#include "idml/names.hpp"

namespace qv::idml {
namespace out {
namespace {

using names::num;

constexpr std::string_view kMimeType = "application/vnd.adobe.indesign-idml-package";

constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "\t<rootfiles>\n"
    "\t\t<rootfile full-path=\"designmap.xml\" media-type=\"text/xml\"/>\n"
    "\t</rootfiles>\n"
    "</container>\n";

constexpr std::string_view kDesignmapPi =
    "<?aid style=\"50\" type=\"document\" readerVersion=\"6.0\" featureSet=\"257\" product=\"16.0(1)\" ?>";

// Takes the child by value and moves it into the parent, so callers hand over finished elements
// with std::move. An element changed after this call would no longer change what the parent holds.
void add_child(xml::El& parent, xml::El child) { parent.children.push_back(xml::Node{std::move(child)}); }

xml::El part_ref(std::string_view kind, std::string_view src) {
  return xml::El("idPkg:" + std::string(kind)).attr("src", src);
}

// Styles without a case of their own fall to Arabic, so a numbering style added to the enum later
// is written as Arabic until it gets a line here.
std::string_view page_number_style_out(attrs::NumberStyle s) {
  using N = attrs::NumberStyle;
  switch (s) {
    case N::upperRoman: return "UpperRoman";
    case N::lowerRoman: return "LowerRoman";
    case N::upperLetters: return "UpperLetters";
    case N::lowerLetters: return "LowerLetters";
    case N::symbols: return "Symbols";
    default: return "Arabic";
  }
}

}  // namespace

// Runs each part writer once and keeps the texts until the end, because the order of writing is
// not the order of the package. Stories and styles come first, so that whatever they add to the
// shared lists is there when fonts_part writes out `fonts` and designmap writes out
// `xref_sources`. The designmap is written last, since it also names the paths of the masters,
// spreads and stories built here. Moving one of these calls changes which entries the later ones
// see, and which ids take_id hands out.
std::vector<Part> Ex::build() {
  std::vector<Part> stories;
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    stories.emplace_back("Stories/Story_" + uid(id.value) + ".xml", story_part(*story));
  }
  std::string styles = styles_part();

  std::vector<Part> masters;
  for (const Shared<Spread>& s : doc.parents) {
    if (!s) continue;
    // Parent spreads share spread_common with ordinary ones and are told apart by the flag; the
    // element is then renamed. They pass 0 as first page because they take no part in the
    // document's page count.
    xml::El el = spread_common(*s, true, 0);
    el.name = "MasterSpread";
    xml::El root = pkg_root("MasterSpread");
    add_child(root, std::move(el));
    masters.emplace_back("MasterSpreads/MasterSpread_" + uid(s->id.value) + ".xml", part_text(root));
  }
  std::vector<Part> spreads;
  // Index of the spread's first page, counted over the whole document. Spreads of 1, 2 and 2 pages
  // get 0, 1 and 3. Null spreads add nothing, the same rule by which designmap builds its page
  // list, so the two counts agree.
  std::size_t first_page = 0;
  for (const Shared<Spread>& s : doc.spreads) {
    if (!s) continue;
    xml::El el = spread_common(*s, false, first_page);
    first_page += s->pages.size();
    xml::El root = pkg_root("Spread");
    add_child(root, std::move(el));
    spreads.emplace_back("Spreads/Spread_" + uid(s->id.value) + ".xml", part_text(root));
  }
  std::string graphic = graphic_part();
  std::string fonts = fonts_part();
  std::string preferences = preferences_part();
  std::string designmap_text = designmap(masters, spreads, stories);

  std::vector<Part> out;
  // Six is the number of fixed parts added below; a new fixed part should raise it. The mimetype
  // entry is not one of them, since export_idml_with writes that itself.
  out.reserve(6 + masters.size() + spreads.size() + stories.size());
  out.emplace_back("META-INF/container.xml", std::string(kContainer));
  out.emplace_back("designmap.xml", std::move(designmap_text));
  out.emplace_back("Resources/Graphic.xml", std::move(graphic));
  out.emplace_back("Resources/Fonts.xml", std::move(fonts));
  out.emplace_back("Resources/Styles.xml", std::move(styles));
  out.emplace_back("Resources/Preferences.xml", std::move(preferences));
  // The parts may be moved out here only because designmap has already read their paths from the
  // same three lists.
  for (auto* list : {&masters, &spreads, &stories}) {
    for (Part& p : *list) out.push_back(std::move(p));
  }
  return out;
}

// Builds the root element from top to bottom, so the order of the statements is the order of the
// elements in the file. It takes new ids for the sections and the root colour group, and reads
// `xref_sources`, so it is meant to run once, after the stories are written.
std::string Ex::designmap(const std::vector<Part>& masters, const std::vector<Part>& spreads,
                          const std::vector<Part>& stories) {
  xml::El el("Document");
  el.set("xmlns:idPkg", kPackageNs);
  el.set("DOMVersion", kDomVersion);
  el.set("Self", "d");
  std::string list;
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    if (!list.empty()) list += ' ';
    list += uid(id.value);
  }
  el.set("StoryList", list);
  el.set("Name", doc.title + ".indd");
  el.set("ZeroPoint", "0 0");
  // The document keeps its layers front to back, so the first is the frontmost. A document without
  // layers gets "n" in place of an id.
  el.set("ActiveLayer", doc.layers.empty() ? std::string("n") : uid(doc.layers.front().id.value));

  add_child(el, xml::El("Language")
                    .attr("Self", "Language/$ID/[No Language]")
                    .attr("Name", "$ID/[No Language]")
                    .attr("SingleQuotes", "''")
                    .attr("DoubleQuotes", "\"\"")
                    .attr("PrimaryLanguageName", "$ID/[No Language]")
                    .attr("SublanguageName", "$ID/[No Language]")
                    .attr("Id", "0")
                    .attr("HyphenationVendor", "$ID/")
                    .attr("SpellingVendor", "$ID/"));
  add_child(el, xml::El("Language")
                    .attr("Self", "Language/$ID/English%3a USA")
                    .attr("Name", "$ID/English: USA")
                    .attr("SingleQuotes", "\u2018\u2019")
                    .attr("DoubleQuotes", "\u201C\u201D")
                    .attr("PrimaryLanguageName", "$ID/English")
                    .attr("SublanguageName", "$ID/USA")
                    .attr("Id", "269")
                    .attr("HyphenationVendor", "Hunspell")
                    .attr("SpellingVendor", "Hunspell"));
  // Kinsoku sets in use, by name: styles first, then story paragraphs; the last one met wins.
  const styles::Styles& st = doc.styles_or_default();
  // Keyed by name, so a set used by a hundred paragraphs is written once, and in name order
  // whatever the order of use. The values point into the document, which stays unchanged while
  // this runs.
  std::map<std::string, const attrs::Kinsoku*> kinsoku;
  const auto note_kinsoku = [&](const attrs::ParaAttrs& para) {
    // Two tests are needed before the name can be read: the attribute may be unset, and a set
    // attribute may still hold no kinsoku set. A set without a name is passed over too, since its
    // name is both the key and the end of its Self.
    const auto& k = para->kinsoku;
    if (k && *k && !(*k)->name.empty()) kinsoku.insert_or_assign((*k)->name, &**k);
  };
  for (const styles::ParagraphStyle& ps : st.paragraph) note_kinsoku(ps.para);
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    for (const ParaFormat& f : story->paras.get()) note_kinsoku(f.para);
  }
  for (const auto& [name, set] : kinsoku) {
    add_child(el, xml::El("KinsokuTable")
                      .attr("Self", "KinsokuTable/" + escape_self(name))
                      .attr("Name", name)
                      .attr("CantBeginLineChars", set->no_start)
                      .attr("CantEndLineChars", set->no_end)
                      .attr("CantBeSeparatedChars", set->inseparable)
                      .attr("HangingPunctuationChars", set->hanging));
  }
  for (const attrs::MojikumiTable& table : st.mojikumi_tables) {
    xml::El m("MojikumiTable");
    m.set("Self", "MojikumiTable/" + escape_self(table.name));
    m.set("Name", table.name);
    if (!table.based_on.empty()) m.set("BasedOnMojikumiSet", table.based_on);
    std::vector<xml::El> props;
    // A table without overrides gets no list element at all, rather than an empty one; with_props
    // is then called with an empty list of properties.
    if (!table.overrides.empty()) {
      xml::El akis("OverrideMojikumiAkiList");
      for (const attrs::MojikumiAki& a : table.overrides) {
        add_child(akis, xml::El("OverrideMojikumiAkiType")
                            .attr("TargetMojikumiClass", a.target_class)
                            .attr("SideMojikumiClass", a.side_class)
                            .attr("SideIsAfterTarget", a.after)
                            .attr("Minimum", num(a.minimum))
                            .attr("Desired", num(a.desired))
                            .attr("Maximum", num(a.maximum))
                            .attr("CompressionPriority", a.priority)
                            .attr("AkiDoesNotFloat", a.does_not_float));
      }
      props.push_back(std::move(akis));
    }
    add_child(el, with_props(std::move(m), std::move(props)));
  }

  add_child(el, part_ref("Graphic", "Resources/Graphic.xml"));
  add_child(el, part_ref("Fonts", "Resources/Fonts.xml"));
  add_child(el, part_ref("Styles", "Resources/Styles.xml"));
  add_child(el, xml::El("NumberingList")
                    .attr("Self", "NumberingList/$ID/[Default]")
                    .attr("Name", "$ID/[Default]")
                    .attr("ContinueNumbersAcrossStories", false)
                    .attr("ContinueNumbersAcrossDocuments", false));
  add_child(el, part_ref("Preferences", "Resources/Preferences.xml"));

  for (const Condition& c : doc.conditions) {
    add_child(el, xml::El("Condition")
                      .attr("Self", "Condition/" + escape_self(c.name))
                      .attr("Name", c.name)
                      .attr("IndicatorColor", std::to_string(c.color[0]) + " " + std::to_string(c.color[1]) + " " +
                                                  std::to_string(c.color[2]))
                      .attr("IndicatorMethod", "UseUnderline")
                      .attr("UnderlineIndicatorAppearance", "Solid")
                      .attr("Visible", c.visible));
  }

  for (const char* name : {"XRefChapterNumber", "XRefPageNumber"}) {
    const std::string var = "<?AID 001b?>TV " + std::string(name);
    // The name is wrapped in a string_view so that the characters are compared; two plain char
    // pointers would be compared by address.
    add_child(el, xml::El("TextVariable")
                      .attr("Self", "dTextVariablen" + var)
                      .attr("Name", var)
                      .attr("VariableType", std::string_view(name) == "XRefChapterNumber" ? "XrefChapterNumberType"
                                                                                         : "XrefPageNumberType"));
  }

  // IDML lists layers back to front.
  for (auto l = doc.layers.rbegin(); l != doc.layers.rend(); ++l) {
    xml::El layer("Layer");
    layer.set("Self", uid(l->id.value));
    layer.set("Name", l->name);
    layer.set("Visible", l->visible);
    layer.set("Locked", l->locked);
    layer.set("IgnoreWrap", l->suppress_wrap_when_hidden);
    layer.set("ShowGuides", l->show_guides);
    layer.set("LockGuides", false);
    layer.set("UI", true);
    layer.set("Expendable", true);
    layer.set("Printable", l->printable);
    xml::El color("LayerColor");
    // A colour that has a name is written as that name with the type "enumeration". Any other is
    // written as a list of its components, each in a ListItem of its own, so the type attribute
    // and the content must change together.
    if (const auto named = names::layer_color_out(l->color)) {
      color.set("type", "enumeration");
      color.children.push_back(xml::Node{xml::Text{*named}});
    } else {
      color.set("type", "list");
      for (std::uint8_t c : l->color) color.children.push_back(xml::Node{typed_prop("ListItem", "double", num(c))});
    }
    std::vector<xml::El> props;
    props.push_back(std::move(color));
    add_child(el, with_props(std::move(layer), std::move(props)));
  }

  for (const Part& p : masters) add_child(el, part_ref("MasterSpread", p.first));
  for (const Part& p : spreads) add_child(el, part_ref("Spread", p.first));

  // Sections: sorted by start (stable), a default one in front when none starts at page 0; those
  // past the last page are left out.
  std::vector<Section> sections = doc.sections;
  // The loop below takes each section's end from the start of its neighbour, which only works on a
  // sorted list. The sort is done on a copy, as the document is const.
  std::stable_sort(sections.begin(), sections.end(), [](const Section& a, const Section& b) { return a.start < b.start; });
  // The start number of 1 makes the added section begin its own numbering instead of continuing an
  // earlier one.
  if (sections.empty() || sections.front().start != 0) {
    Section first;
    first.start_number = 1;
    sections.insert(sections.begin(), std::move(first));
  }
  // Flat list of the pages in reading order, so that a section's start can serve as an index
  // across spreads.
  std::vector<const Page*> pages;
  for (const Shared<Spread>& s : doc.spreads) {
    if (!s) continue;
    for (const Page& p : s->pages) pages.push_back(&p);
  }
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const Section& s = sections[k];
    // In a document without pages even a section at 0 stops here, so pages[s.start] below is never
    // reached with an index out of range.
    if (s.start >= pages.size()) continue;
    // A section runs to the start of the next one, or to the last page. With 12 pages and sections
    // at 4 and 10, the added one covers 0 to 3 with length 4, and the others get lengths 6 and 2.
    // A next section that starts past the end is cut back to the page count. Two sections with one
    // start would give the first a length of 0, and 1 is written instead.
    const std::size_t end = k + 1 < sections.size() ? std::min(sections[k + 1].start, pages.size()) : pages.size();
    const std::size_t length = end > s.start ? end - s.start : 1;
    xml::El section("Section");
    section.set("Self", uid(take_id()));
    section.set("Length", length);
    section.set("Name", s.prefix);
    // Exactly one of the two holds: a section either continues the numbering or carries a
    // PageNumberStart.
    section.set("ContinueNumbering", !s.start_number.has_value());
    section.set("IncludeSectionPrefix", s.include_prefix);
    if (s.start_number) section.set("PageNumberStart", *s.start_number);
    section.set("Marker", s.marker);
    section.set("PageStart", uid(pages[s.start]->id.value));
    section.set("SectionPrefix", s.prefix);
    std::vector<xml::El> props;
    props.push_back(typed_prop("PageNumberStyle", "enumeration", page_number_style_out(s.style)));
    add_child(el, with_props(std::move(section), std::move(props)));
  }

  if (std::optional<xml::El> index = index_el()) add_child(el, std::move(*index));
  for (std::size_t k = 0; k < doc.xref_formats.size(); ++k) add_child(el, xref_format_el(doc.xref_formats[k], k));
  for (const Part& p : stories) add_child(el, part_ref("Story", p.first));
  for (const auto& [source, anchor] : xref_sources) add_child(el, hyperlink_el(source, anchor));

  xml::El group("ColorGroup");
  group.set("Self", "ColorGroup/[Root Color Group]");
  group.set("Name", "[Root Color Group]");
  group.set("IsRootColorGroup", true);
  // One id serves all entries of the group. Its first character is cut off because each entry's
  // Self puts a "u" in front again.
  const std::string g = uid(take_id()).substr(1);
  // Swatches that resolve to the same reference are listed once. The entry number is the count of
  // distinct references met so far, in hexadecimal, so skipped duplicates leave no gap: the first
  // entry gets 0 and the eleventh gets a.
  std::unordered_set<std::string> met;
  for (const Swatch& s : doc.swatches) {
    std::string ref = sw(s.name);
    if (met.contains(ref)) continue;
    // Sixteen hexadecimal digits hold any 64-bit count. to_chars writes no terminating zero, so
    // the string is made from the returned end pointer.
    char index[17];
    const auto r = std::to_chars(index, index + sizeof index, met.size(), 16);
    add_child(group, xml::El("ColorGroupSwatch")
                         .attr("Self", "u" + g + "ColorGroupSwatch" + std::string(index, r.ptr))
                         .attr("SwatchItemRef", ref));
    // Inserted only after the entry is written: the number above uses the size before the insert,
    // and the move empties `ref`.
    met.insert(std::move(ref));
  }
  add_child(el, std::move(group));
  return xml::document_with_pi(el, kDesignmapPi);
}

}  // namespace out

// The swatch ids and threads are assigned before build, as the part writers look them up;
// graphic_part, for one, tests `swatch_ids` to decide which members of a colour group to write.
// Any refused entry ends the export with the writer's message, and no partial archive is returned.
std::expected<std::vector<std::uint8_t>, std::string> export_idml_with(const Document& doc, bool embed_images) {
  out::Ex ex(doc, embed_images);
  ex.assign_swatch_ids();
  ex.assign_threads();
  std::vector<out::Part> parts = ex.build();

  zip::Writer writer;
  std::size_t total = out::kMimeType.size();
  for (const out::Part& p : parts) total += p.second.size();
  // Only a first guess at the archive's size, taking a quarter of the text plus 4096 bytes, to
  // save regrowing the buffer. For 4,000,000 bytes of parts it reserves 1,004,096; a wrong guess
  // costs speed or memory, not correctness.
  writer.reserve(total / 4 + 4096);
  // Unlike a writer that drops a refused entry and finishes what it has, a refusal here fails the
  // export: an archive missing its designmap or a story is no package a reader could trust.
  if (auto added = writer.add("mimetype", out::kMimeType, zip::Method::stored); !added) return std::unexpected(added.error().message);
  for (const out::Part& p : parts) {
    if (auto added = writer.add(p.first, p.second, zip::Method::deflated, flate::kPackage); !added)
      return std::unexpected(added.error().message);
  }
  // finish is called on the moved writer, which is used up by it; nothing may be added afterwards.
  auto finished = std::move(writer).finish();
  if (!finished) return std::unexpected(finished.error().message);
  return std::move(*finished);
}

// Counts what the document holds of each kind and returns one message per kind that occurs, in the
// fixed order of the table at the end. It reads the document alone and does not depend on an
// export having run.
std::vector<std::string> left_out(const Document& doc) {
  std::size_t bookmarks = 0, fields = 0, buttons = 0, alt = 0, endnotes = 0, editorial = 0;
  // Both walks keep stacks of their own, so no depth of groups or bookmarks runs out of the call stack.
  std::vector<const Bookmark*> marks;
  for (const Bookmark& b : doc.bookmarks) marks.push_back(&b);
  while (!marks.empty()) {
    const Bookmark* b = marks.back();
    marks.pop_back();
    ++bookmarks;
    for (const Bookmark& c : b->children) marks.push_back(&c);
  }
  std::vector<const Item*> items;
  // Parent spreads are walked as well as ordinary ones, so a button on a parent page counts once,
  // however many pages use that parent.
  for (const auto* list : {&doc.spreads, &doc.parents}) {
    for (const Shared<Spread>& s : *list) {
      if (!s) continue;
      for (const Shared<Item>& it : s->items) {
        if (it) items.push_back(it.get());
      }
    }
  }
  while (!items.empty()) {
    const Item* it = items.back();
    items.pop_back();
    // An item can count under several kinds, and a group is counted for itself before its members
    // are pushed: a group with alternative text that holds two buttons gives one alternative text
    // and two buttons.
    fields += it->form_field ? 1 : 0;
    buttons += it->button ? 1 : 0;
    alt += it->alt_text.empty() ? 0 : 1;
    if (const Content::Group* g = it->content.group()) {
      for (const Shared<Item>& m : g->items) {
        if (m) items.push_back(m.get());
      }
    }
  }
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    for (const auto& n : story->endnotes) endnotes += n ? 1 : 0;
    editorial += story->editorial.size();
  }
  // Text variables in every text the package holds (the stories, their cells and footnotes), each
  // written as its text: the variable itself is left out.
  std::size_t variables = 0;
  // Cell texts and footnote texts are stories themselves, so they go on the same stack, and a
  // table inside a cell or a note inside a table is reached in its turn. The pointers lead into
  // the const document and stay valid during the walk.
  std::vector<const Story*> texts;
  for (const auto& [id, story] : doc.stories) {
    if (story) texts.push_back(story.get());
  }
  while (!texts.empty()) {
    const Story* s = texts.back();
    texts.pop_back();
    story::for_each_variable(s->text, [&](std::size_t, std::size_t) { ++variables; });
    for (const auto& [key, table] : s->tables) {
      if (!table) continue;
      for (const Cell& cell : table->cells) texts.push_back(&cell.text.get());
    }
    for (const Shared<Footnote>& note : s->notes) {
      if (note) texts.push_back(&note->text);
    }
  }
  const struct {
    std::size_t count;
    const char* one;
    const char* many;
  } kinds[] = {{doc.hyperlinks.size(), "hyperlink", "hyperlinks"}, {bookmarks, "bookmark", "bookmarks"},
               {fields, "form field", "form fields"},            {buttons, "button", "buttons"},
               {alt, "alternative text", "alternative texts"},   {endnotes, "endnote", "endnotes"},
               {editorial, "editorial note", "editorial notes"}, {variables, "text variable", "text variables"}};
  // One line a kind: each is a whole message the interface translates ("1 button was not written") or
  // one of its forms ("{count} bookmarks were not written"), which a list of kinds joined on one line
  // could never be in every language.
  std::vector<std::string> lines;
  // A count of zero gives no line, so a document with none of these kinds returns an empty list.
  for (const auto& k : kinds) {
    if (k.count == 1) {
      lines.push_back(std::string("1 ") + k.one + " was not written");
    } else if (k.count > 1) {
      lines.push_back(std::to_string(k.count) + " " + k.many + " were not written");
    }
  }
  return lines;
}

}  // namespace qv::idml
