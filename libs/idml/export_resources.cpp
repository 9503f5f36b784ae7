// The resource parts of an IDML package: colours, inks, tints, gradients and stroke styles
// (Graphic), fonts (Fonts), the document set-up (Preferences) and the style names (Styles).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "doc/attrs/styles.hpp"
#include "idml/detail/exporter.hpp"
#include "idml/names.hpp"

namespace qv::idml::out {
namespace {

using names::num;

// The defaults fit an ordinary swatch, which passes {}. The built-in colours switch off what a
// user may not change, and the colours made for gradient stops switch off `visible`.
struct ColorFlags {
  bool editable = true, removable = true, visible = true;
};

// Components are fractions from the document scaled to the format's ranges: RGB by 255, CMYK by
// 100. Gray has no space of its own here and is written as black alone, so a gray of 0.5 becomes
// the CMYK value "0 0 0 50". The last branch reads the colour as gray without a test, so a new
// colour model needs its own branch before it.
xml::El color_el(std::string_view self, std::string_view name, std::string_view model, const Color& c,
                 std::string_view override_, ColorFlags flags) {
  xml::El el("Color");
  el.set("Self", self);
  el.set("Model", model);
  std::string value;
  if (const auto* rgb = c.as_rgb()) {
    el.set("Space", "RGB");
    value = num(double(rgb->r) * 255) + " " + num(double(rgb->g) * 255) + " " + num(double(rgb->b) * 255);
  } else if (const auto* cmyk = c.as_cmyk()) {
    el.set("Space", "CMYK");
    value = num(double(cmyk->c) * 100) + " " + num(double(cmyk->m) * 100) + " " + num(double(cmyk->y) * 100) + " " +
            num(double(cmyk->k) * 100);
  } else {
    el.set("Space", "CMYK");
    value = "0 0 0 " + num(double(c.as_gray()->k) * 100);
  }
  el.set("ColorValue", value);
  el.set("ColorOverride", override_);
  el.set("AlternateSpace", "NoAlternateColor");
  el.set("AlternateColorValue", "");
  el.set("Name", name);
  el.set("ColorEditable", flags.editable);
  el.set("ColorRemovable", flags.removable);
  el.set("Visible", flags.visible);
  el.set("SwatchCreatorID", "7937");
  return el;
}

// The key under which colours that compare equal meet (the model and the components, minus zero as
// zero); none for a colour with a component that is not a number, which equals no colour.
std::optional<std::string> color_key(const Color& c) {
  // The model goes in front so that colours of different models never meet: a gray of 0.5 and a
  // CMYK colour of 0 0 0 0.5 get different keys, although color_el writes the same values for
  // both.
  std::string key(1, static_cast<char>(c.model()));
  const auto add = [&](float v) {
    if (v == 0) v = 0;  // minus zero equals zero
    char bytes[sizeof v];
    // The raw bytes are used rather than printed numbers, so two colours share a key only when
    // their components are exactly equal and not merely equal after rounding.
    std::memcpy(bytes, &v, sizeof v);
    key.append(bytes, sizeof v);
    return !std::isnan(v);
  };
  // One component after the other, every one appended (the key's bytes keep the components' order).
  bool ok = true;
  const auto each = [&](std::initializer_list<float> components) {
    // add stands on the left of && so that it runs for every component; the other way round, the
    // first NaN would stop the rest from being appended.
    for (const float v : components) ok = add(v) && ok;
  };
  if (const auto* rgb = c.as_rgb()) each({rgb->r, rgb->g, rgb->b});
  else if (const auto* cmyk = c.as_cmyk()) each({cmyk->c, cmyk->m, cmyk->y, cmyk->k});
  else each({c.as_gray()->k});
  if (!ok) return std::nullopt;
  return key;
}

std::string spaces_removed(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += c;
  }
  return out;
}

std::string joined_numbers(const std::vector<double>& values) {
  std::string out;
  for (double v : values) {
    if (!out.empty()) out += ' ';
    out += num(v);
  }
  return out;
}

void append(xml::El& parent, xml::El child) { parent.children.push_back(xml::Node{std::move(child)}); }

}  // namespace

// Gathers the elements in separate lists and puts them together at the end, because gradients can
// still add colours after the swatches are done, while the colours must stand before them in the
// part. `written` links the two passes: the first records each colour swatch by value, the second
// looks up each gradient stop and adds a hidden colour when nothing matches. It relies on sw
// giving ids, so the swatch ids have to be assigned beforehand.
std::string Ex::graphic_part() {
  std::vector<xml::El> colors, inks, tints, gradients;
  // The three built-in colours are not entered in `written`, so a gradient stop that equals one of
  // them, with no ordinary swatch of that value, gets a hidden colour of its own.
  colors.push_back(color_el("Color/Black", "Black", "Process", Color::cmyk(0, 0, 0, 1), "Specialblack", {false, false, true}));
  Color paper = Color::cmyk(0, 0, 0, 0);
  // Only the first swatch named [Paper] counts, and only if its value is of the paper kind. Pure
  // RGB white is left as CMYK 0 0 0 0, so that plain paper stays free of ink; any other paper
  // colour is taken as it is, for example RGB 1, 1, 0.5, which color_el writes as "255 255 127.5".
  const auto first_paper = std::find_if(doc.swatches.begin(), doc.swatches.end(), [](const Swatch& s) { return s.name == "[Paper]"; });
  if (first_paper != doc.swatches.end()) {
    if (const auto* p = first_paper->value.get_if<SwatchValue::Paper>()) {
      const auto* rgb = p->color.as_rgb();
      if (!(rgb && rgb->r == 1 && rgb->g == 1 && rgb->b == 1)) paper = p->color;
    }
  }
  colors.push_back(color_el("Color/Paper", "Paper", "Process", paper, "Specialpaper", {true, false, true}));
  colors.push_back(color_el("Color/Registration", "Registration", "Registration", Color::cmyk(1, 1, 1, 1),
                            "Specialregistration", {false, false, true}));

  struct ProcessInk {
    std::string_view name;
    int angle;
    std::string_view density;
    int trap;
  };
  static constexpr ProcessInk kProcessInks[] = {{"Process Cyan", 75, "0.61", 1},
                                                {"Process Magenta", 15, "0.76", 2},
                                                {"Process Yellow", 0, "0.16", 3},
                                                {"Process Black", 45, "1.7", 4}};
  // These four are written whatever the document uses, and take trap orders 1 to 4; the spot inks
  // below carry on from there.
  for (const ProcessInk& p : kProcessInks) {
    xml::El ink("Ink");
    ink.set("Self", "Ink/$ID/" + std::string(p.name));
    ink.set("Name", "$ID/" + std::string(p.name));
    ink.set("Angle", p.angle);
    ink.set("ConvertToProcess", false);
    ink.set("Frequency", "70");
    ink.set("NeutralDensity", p.density);
    ink.set("PrintInk", true);
    ink.set("TrapOrder", p.trap);
    ink.set("InkType", "Normal");
    inks.push_back(std::move(ink));
  }

  // The colours written so far by value, the first of equal ones kept, for the gradient stops to find.
  std::unordered_map<std::string, std::string> written;
  // try_emplace keeps the earlier entry, so of two swatches with the same value the first is the
  // one that stops refer to. A colour without a key is not recorded and can therefore not be found
  // again.
  const auto remember = [&](const Color& c, const std::string& self) {
    if (auto key = color_key(c)) written.try_emplace(std::move(*key), self);
  };
  // An ink's alias is the first the alias list gives it.
  std::unordered_map<std::string_view, std::string_view> aliases;
  // The maps here hold views of the document's strings instead of copies, which is sound as long
  // as the document outlives this call and is not changed by it.
  for (const auto& [from, alias] : doc.inks.aliases) aliases.try_emplace(from, alias);
  const std::unordered_set<std::string_view> to_process_inks(doc.inks.to_process.begin(), doc.inks.to_process.end());
  // A later swatch of an earlier one's name shares its id (sw); writing it again would give two
  // elements one Self, and a reader could take either.
  std::unordered_set<std::string> seen;
  for (const Swatch& s : doc.swatches) {
    // [Black] is passed over because Color/Black above already stands for it. A name is marked as
    // seen whatever kind of swatch bears it, so a tint named like an earlier colour is not
    // written.
    if (s.name == "[Black]" || !seen.insert(s.name).second) continue;
    if (const auto* c = s.value.get_if<SwatchValue::Color>()) {
      const bool spot = c->color_type == ColorType::Spot;
      colors.push_back(color_el(sw(s.name), s.name, spot ? "Spot" : "Process", c->color, "Normal", {}));
      // Spot colours are remembered as well as process ones, so a gradient stop of equal value
      // refers to the spot swatch.
      remember(c->color, sw(s.name));
      // From here on only spot colours are left: each needs an ink of its own besides its colour,
      // while process colours print with the four inks above.
      if (!spot) continue;
      xml::El ink("Ink");
      if (const auto alias = aliases.find(s.name); alias != aliases.end()) ink.set("AliasInkName", alias->second);
      // Either the document's general setting or the ink's own entry in the list is enough to
      // convert it.
      const bool to_process = doc.inks.all_to_process || to_process_inks.contains(s.name);
      ink.set("Self", "Ink/" + escape_self(s.name));
      ink.set("Name", s.name);
      ink.set("Angle", "45");
      ink.set("ConvertToProcess", to_process);
      ink.set("Frequency", "70");
      ink.set("NeutralDensity", "0.5");
      ink.set("PrintInk", true);
      // Read before the ink is added, so the size is that of the inks in front of it: the first
      // spot ink follows four process inks and gets 5, the next 6.
      ink.set("TrapOrder", inks.size() + 1);
      ink.set("InkType", "Normal");
      inks.push_back(std::move(ink));
    } else if (const auto* t = s.value.get_if<SwatchValue::Tint>()) {
      xml::El tint("Tint");
      tint.set("Self", sw(s.name));
      // The tint is a fraction in the document and a percentage in the part, so 0.25 is written as
      // 25.
      tint.set("TintValue", num(double(t->tint) * 100));
      tint.set("BaseColor", sw(t->base));
      tint.set("Name", s.name);
      tint.set("ColorOverride", "Normal");
      tint.set("AlternateSpace", "NoAlternateColor");
      tint.set("AlternateColorValue", "");
      tint.set("ColorEditable", true);
      tint.set("ColorRemovable", true);
      tint.set("Visible", true);
      tint.set("SwatchCreatorID", "7937");
      tints.push_back(std::move(tint));
    }
  }

  // Gradients need a second pass, since a stop may match a colour swatch that comes later in the
  // list than the gradient. The names are cleared so that this pass can apply the same rule from
  // the start.
  seen.clear();
  for (const Swatch& s : doc.swatches) {
    const auto* g = s.value.get_if<SwatchValue::Gradient>();
    // The name is inserted before the kind is tested, and the order matters: a colour "A" followed
    // by a gradient "A" marks the name, so the gradient is passed over. Testing the kind first
    // would write both with the one id that sw gives the name.
    if (!seen.insert(s.name).second || !g) continue;
    const std::string self = sw(s.name);
    // Stops derive their ids from the gradient's, with spaces and slashes turned into underscores.
    // A Self of "Gradient/My Blend" would give "Gradient_My_BlendGradientStop0" for the first
    // stop.
    std::string stop_base = self;
    std::replace(stop_base.begin(), stop_base.end(), ' ', '_');
    std::replace(stop_base.begin(), stop_base.end(), '/', '_');
    xml::El grad("Gradient");
    grad.set("Self", self);
    grad.set("Type", g->gradient.kind == GradientKind::Radial ? "Radial" : "Linear");
    grad.set("Name", s.name);
    grad.set("ColorEditable", true);
    grad.set("ColorRemovable", true);
    grad.set("Visible", true);
    grad.set("SwatchCreatorID", "7937");
    const auto& stops = g->gradient.stops;
    for (std::size_t i = 0; i < stops.size(); ++i) {
      const auto key = color_key(stops[i].color);
      // A colour with a NaN component has no key and goes straight to the end iterator, so each
      // such stop gets a hidden colour of its own.
      const auto found = key ? written.find(*key) : written.end();
      std::string stop_color;
      if (found != written.end()) {
        stop_color = found->second;
      } else {
        // A stop refers to a colour by id and cannot hold the value itself, so an unmatched value
        // is added as an invisible, unnamed colour. Remembering it lets later stops, in this
        // gradient or another, share it: two gradients running to the same unlisted blue add one
        // colour between them.
        stop_color = "Color/" + uid(take_id());
        colors.push_back(color_el(stop_color, "$ID/", "Process", stops[i].color, "Normal", {true, true, false}));
        remember(stops[i].color, stop_color);
      }
      xml::El stop("GradientStop");
      stop.set("Self", stop_base + "GradientStop" + std::to_string(i));
      stop.set("StopColor", stop_color);
      stop.set("Location", num(double(stops[i].offset) * 100));
      // The document keeps a midpoint with the stop before the gap, the part with the stop after
      // it. With stops 0, 1 and 2, stop 1 carries the midpoint of stop 0 and stop 2 that of stop
      // 1. The first stop has none, and a midpoint kept on the last stop is not written.
      if (i > 0) stop.set("Midpoint", num(double(stops[i - 1].midpoint) * 100));
      append(grad, std::move(stop));
    }
    gradients.push_back(std::move(grad));
  }

  xml::El root = pkg_root("Graphic");
  // The lists are emptied into the root here, so everything that adds colours, inks or tints has
  // to be done by now.
  for (auto* list : {&colors, &inks, &tints}) {
    for (xml::El& e : *list) append(root, std::move(e));
  }
  append(root, xml::El("Swatch")
                   .attr("Self", "Swatch/None")
                   .attr("Name", "None")
                   .attr("ColorEditable", false)
                   .attr("ColorRemovable", false)
                   .attr("Visible", true)
                   .attr("SwatchCreatorID", "7937"));
  for (xml::El& e : gradients) append(root, std::move(e));

  for (std::size_t g = 0; g < doc.color_groups.size(); ++g) {
    const ColorGroup& group = doc.color_groups[g];
    xml::El el("ColorGroup");
    el.set("Self", "ColorGroup/" + escape_self(group.name));
    el.set("Name", group.name);
    el.set("IsRootColorGroup", false);
    for (std::size_t m = 0; m < group.swatches.size(); ++m) {
      // A group may name a swatch that has no id; such a member is left out. The number in Self is
      // the position in the document's group, so it keeps its gap: with the second of three
      // members missing, the ids end in 0 and 2.
      if (!swatch_ids.contains(group.swatches[m])) continue;
      append(el, xml::El("ColorGroupSwatch")
                     .attr("Self", "u" + std::to_string(g) + "ColorGroupSwatch" + std::to_string(m))
                     .attr("SwatchItemRef", sw(group.swatches[m])));
    }
    append(root, std::move(el));
  }

  for (const StrokeStyleDef& def : doc.stroke_styles) {
    xml::El el;
    if (const auto* dashed = def.kind.get_if<StrokeType::Dashed>()) {
      el = xml::El("DashedStrokeStyle").attr("DashArray", joined_numbers(dashed->pattern));
    } else if (def.kind.kind() == StrokeType::Kind::dotted) {
      el = xml::El("DottedStrokeStyle").attr("DotArray", "0 200");
    } else if (const auto* stripes = def.kind.get_if<StrokeType::Stripes>()) {
      // Each band is given by start and width and written as its two edges in percent: a band that
      // starts at 0.25 and is 0.5 wide becomes "25 75". The bands keep the document's order.
      std::vector<double> edges;
      for (const Band& b : stripes->bands) {
        edges.push_back(b.start * 100);
        edges.push_back((b.start + b.width) * 100);
      }
      el = xml::El("StripedStrokeStyle").attr("StripeArray", joined_numbers(edges));
    } else {
      // Kinds of stroke without one of these three forms are skipped, before Self and Name are
      // set, so no empty element reaches the part.
      continue;
    }
    el.set("Self", "CustomStrokeStyle/" + def.name);
    el.set("Name", def.name);
    append(root, std::move(el));
  }

  static constexpr std::string_view kBuiltInStrokes[] = {
      "Triple_Stroke", "ThickThinThick",  "ThinThickThin", "ThickThick",        "ThickThin",         "ThinThick",
      "ThinThin",      "Japanese Dots",   "White Diamond", "Left Slant Hash",   "Right Slant Hash",  "Straight Hash",
      "Wavy",          "Canned Dotted",   "Canned Dashed 3x2", "Canned Dashed 4x4", "Dashed",        "Solid"};
  // The built-in strokes are listed by name whether or not the document uses them.
  for (std::string_view name : kBuiltInStrokes) {
    append(root, xml::El("StrokeStyle").attr("Self", "StrokeStyle/$ID/" + std::string(name)).attr("Name", "$ID/" + std::string(name)));
  }
  return part_text(root);
}

// Writes the composite fonts first, then one family element for each entry of the shared `fonts`.
// Because it reads that collection to the end, anything that still has to add a font must run
// before it.
std::string Ex::fonts_part() {
  xml::El root = pkg_root("Fonts");
  for (const attrs::CompositeFont& font : doc.styles_or_default().composite_fonts) {
    xml::El el("CompositeFont");
    el.set("Self", "CompositeFont/" + escape_self(font.name));
    el.set("Name", font.name);
    for (std::size_t i = 0; i < font.entries.size(); ++i) {
      const attrs::CompositeFontEntry& e = font.entries[i];
      // Adds the fonts a composite font is made of to the shared collection, so a family used
      // nowhere else still gets its FontFamily element. This has to happen before the loop over
      // `fonts` below. A family and style that are already there are not added twice.
      fonts[e.family].insert(e.style);
      xml::El entry("CompositeFontEntry");
      entry.set("Self", "qvComposite" + escape_self(font.name) + "_" + std::to_string(i));
      entry.set("Name", e.name);
      entry.set("CustomCharacters", e.characters);
      entry.set("FontStyle", e.style);
      // The sizes, scales and shift are factors in the document and percentages here, so 1 is
      // written as 100 and 0.9 as 90.
      entry.set("RelativeSize", num(e.relative_size * 100));
      entry.set("HorizontalScale", num(e.horizontal_scale * 100));
      entry.set("VerticalScale", num(e.vertical_scale * 100));
      entry.set("BaselineShift", num(e.baseline_shift * 100));
      entry.set("ScaleOption", e.scale_option);
      std::vector<xml::El> props;
      props.push_back(typed_prop("AppliedFont", "string", e.family));
      append(el, with_props(std::move(entry), std::move(props)));
    }
    append(root, std::move(el));
  }
  for (const auto& [family, styles] : fonts) {
    // The first character of the new id gives way to "di", and the fonts of the family build their
    // own ids on this one.
    const std::string self = "di" + uid(take_id()).substr(1);
    xml::El fam("FontFamily");
    fam.set("Self", self);
    fam.set("Name", family);
    for (const std::string& style : styles) {
      const std::string full = family + " " + style;
      // The PostScript name is put together from the names, not read from a font file: family
      // "Some Serif" with style "Semi Bold" gives "$ID/SomeSerif-Semi" followed by "Bold", as
      // spaces are dropped on both sides of the hyphen.
      append(fam, xml::El("Font")
                      .attr("Self", self + "Fontn" + full)
                      .attr("FontFamily", family)
                      .attr("Name", full)
                      .attr("PostScriptName", "$ID/" + spaces_removed(family) + "-" + spaces_removed(style))
                      .attr("Status", "NotAvailable")
                      .attr("FontStyleName", style)
                      .attr("FontType", "OpenTypeTT")
                      .attr("WritingScript", "0")
                      .attr("FullName", full)
                      .attr("FullNameNative", full)
                      .attr("FontStyleNameNative", style)
                      .attr("PlatformName", "$ID/")
                      .attr("Version", "$ID/")
                      .attr("TypekitID", "$ID/"));
    }
    append(root, std::move(fam));
  }
  return part_text(root);
}

std::string Ex::preferences_part() {
  const DocSettings& s = doc.settings;
  static constexpr std::string_view kIntents[] = {"PrintIntent", "WebIntent", "MobileIntent"};
  // The four sides must be exactly equal, with no tolerance; a difference of a thousandth of a
  // point already makes the margins not uniform.
  auto uniform = [](const Margins& m) { return m.top == m.bottom && m.top == m.inside && m.top == m.outside; };
  xml::El root = pkg_root("Preferences");
  // The order of kIntents has to follow the enum, as the value is used as an index. It is held to
  // 2 at most, so a value past the end is written as the last intent instead of reading beyond the
  // table.
  append(root, xml::El("DocumentPreference")
                   .attr("PageHeight", num(s.page_height))
                   .attr("PageWidth", num(s.page_width))
                   .attr("PagesPerDocument", "1")
                   .attr("FacingPages", s.facing_pages)
                   .attr("DocumentBleedTopOffset", num(s.bleed.top))
                   .attr("DocumentBleedBottomOffset", num(s.bleed.bottom))
                   .attr("DocumentBleedInsideOrLeftOffset", num(s.bleed.inside))
                   .attr("DocumentBleedOutsideOrRightOffset", num(s.bleed.outside))
                   .attr("DocumentBleedUniformSize", uniform(s.bleed))
                   .attr("SlugTopOffset", num(s.slug.top))
                   .attr("SlugBottomOffset", num(s.slug.bottom))
                   .attr("SlugInsideOrLeftOffset", num(s.slug.inside))
                   .attr("SlugRightOrOutsideOffset", num(s.slug.outside))
                   .attr("DocumentSlugUniformSize", uniform(s.slug))
                   .attr("PreserveLayoutWhenShuffling", true)
                   .attr("AllowPageShuffle", true)
                   .attr("OverprintBlack", s.overprint_black)
                   .attr("PageBinding", s.right_to_left_binding ? "RightToLeft" : "LeftToRight")
                   .attr("ColumnDirection", "Horizontal")
                   .attr("Intent", kIntents[std::min<std::size_t>(static_cast<std::size_t>(s.intent), 2)])
                   .attr("CreatePrimaryTextFrame", s.primary_text_frame)
                   .attr("ColumnGuideLocked", true)
                   .attr("MasterTextFrame", s.primary_text_frame)
                   .attr("SnippetImportUsesOriginalLocation", false));

  // The document-wide margins are taken from a single page: the first page of the first parent, or
  // failing that the first page of the first spread that has any. Only the first parent is tried;
  // if it is null or has no pages, the search goes on with the spreads. A document without pages
  // gets no margin element.
  const Page* margin_page = nullptr;
  if (!doc.parents.empty() && doc.parents.front() && !doc.parents.front()->pages.empty()) {
    margin_page = &doc.parents.front()->pages.front();
  } else {
    for (const Shared<Spread>& sp : doc.spreads) {
      if (sp && !sp->pages.empty()) {
        margin_page = &sp->pages.front();
        break;
      }
    }
  }
  if (margin_page) append(root, margin_el(*margin_page));

  // Indexed by the Unit enum, so the two must keep the same order. A value past the end is written
  // as the last name, Ha.
  static constexpr std::string_view kUnits[] = {"Points",     "Picas",   "Inches", "InchesDecimal",
                                                "Millimeters", "Centimeters", "Ciceros", "Agates",
                                                "Pixels",     "U",       "Ha"};
  auto unit = [](Unit u) { return kUnits[std::min<std::size_t>(static_cast<std::size_t>(u), std::size(kUnits) - 1)]; };
  append(root, xml::El("ViewPreference")
                   .attr("HorizontalMeasurementUnits", unit(s.horizontal_units))
                   .attr("VerticalMeasurementUnits", unit(s.vertical_units))
                   .attr("RulerOrigin", "SpreadOrigin")
                   .attr("CursorKeyIncrement", num(s.keyboard_increment))
                   .attr("PointsPerInch", "72"));
  append(root, xml::El("GridPreference")
                   .attr("HorizontalGridlineDivision", num(s.grid.horizontal))
                   .attr("VerticalGridlineDivision", num(s.grid.vertical))
                   .attr("HorizontalGridSubdivision", s.grid.subdivisions)
                   .attr("VerticalGridSubdivision", s.grid.subdivisions)
                   .attr("GridsInBack", s.grid.in_back)
                   .attr("BaselineStart", num(s.baseline_grid.start))
                   .attr("BaselineDivision", num(s.baseline_grid.increment))
                   .attr("BaselineViewThreshold", num(s.baseline_grid.view_threshold * 100))
                   .attr("BaselineGridRelativeOption", s.baseline_grid.relative_to == GridRelative::topMargin
                                                           ? "TopOfMarginOfBaselineGridRelativeOption"
                                                           : "TopOfPageOfBaselineGridRelativeOption"));
  append(root, xml::El("PasteboardPreference").attr("PasteboardMargins", names::pt(s.pasteboard.first, s.pasteboard.second)));

  const FootnoteOptions& f = doc.footnote_options;
  static constexpr std::string_view kNumbering[] = {"Arabic",       "UpperRoman",         "LowerRoman",
                                                    "UpperLetters", "LowerLetters",       "SingleLeadingZeros",
                                                    "DoubleLeadingZeros", "TripleLeadingZeros", "Symbols"};
  static constexpr std::string_view kRestart[] = {"DontRestart", "PageRestart", "SpreadRestart", "SectionRestart"};
  static constexpr std::string_view kAffix[] = {"NoPrefixSuffix", "PrefixSuffixReference", "PrefixSuffixMarker",
                                                "PrefixSuffixBoth"};
  using P = attrs::Position;
  // The marker follows the position set for the reference number. The OpenType forms of
  // superscript and subscript are written like the ordinary ones, and every other position as
  // normal.
  const std::string_view marker = f.ref_position == P::superscript || f.ref_position == P::otSuperscript ? "SuperscriptMarker"
                                  : f.ref_position == P::subscript || f.ref_position == P::otSubscript   ? "SubscriptMarker"
                                                                                                         : "NormalMarker";
  // Looks an enum value up in one of the tables above, holding it to the last entry when it runs
  // past the end. The tables must keep the order of their enums: a value inserted in the middle of
  // one would shift every name after it.
  auto at = [](const auto& table, auto v) { return table[std::min<std::size_t>(static_cast<std::size_t>(v), std::size(table) - 1)]; };
  xml::El note = xml::El("FootnoteOption")
                     .attr("StartAt", f.start_at)
                     .attr("Prefix", f.prefix)
                     .attr("Suffix", f.suffix)
                     .attr("FootnoteTextStyle", names::style_self("ParagraphStyle", names::kParagraphStyles, f.para_style))
                     .attr("FootnoteMarkerStyle", names::style_self("CharacterStyle", names::kCharacterStyles, f.ref_char_style))
                     .attr("SeparatorText", f.separator)
                     .attr("SpaceBetween", num(f.space_between))
                     .attr("Spacer", num(f.space_before))
                     .attr("FootnoteFirstBaselineOffset", first_baseline_name(f.first_baseline))
                     .attr("FootnoteMinimumFirstBaselineOffset", num(f.first_baseline_min))
                     .attr("EnableStraddling", f.span_columns)
                     .attr("RuleOn", f.rule.on)
                     .attr("RuleLineWeight", num(f.rule.weight))
                     .attr("RuleTint", num(double(f.rule.tint) * 100))
                     .attr("RuleLeftIndent", num(f.rule.left_indent))
                     .attr("RuleWidth", num(f.rule.width))
                     .attr("RuleOffset", num(f.rule.offset));
  // These settings are written as typed property elements and not as attributes, so they are
  // gathered separately and joined to the element by with_props.
  std::vector<xml::El> note_props;
  note_props.push_back(typed_prop("FootnoteNumberingStyle", "enumeration", at(kNumbering, f.style)));
  note_props.push_back(typed_prop("RestartNumbering", "enumeration", at(kRestart, f.restart)));
  note_props.push_back(typed_prop("ShowPrefixSuffix", "enumeration", at(kAffix, f.affix_in)));
  note_props.push_back(typed_prop("MarkerPositioning", "enumeration", marker));
  // The rule's colour is a reference to a swatch, so it goes through sw, the same lookup
  // graphic_part uses for Self, and the two parts agree on the id.
  note_props.push_back(typed_prop("RuleColor", "object", sw(f.rule.color)));
  append(root, with_props(std::move(note), std::move(note_props)));

  // RGB is the only blend space tested for; any other value is written as CMYK.
  append(root, xml::El("TransparencyPreference").attr("BlendingSpace", s.blend_space == BlendSpace::rgb ? "RGB" : "CMYK"));
  append(root, xml::El("TextPreference")
                   .attr("SuperscriptSize", num(s.advanced_type.superscript_size))
                   .attr("SuperscriptPosition", num(s.advanced_type.superscript_position))
                   .attr("SubscriptSize", num(s.advanced_type.subscript_size))
                   .attr("SubscriptPosition", num(s.advanced_type.subscript_position)));
  return part_text(root);
}

}  // namespace qv::idml::out
