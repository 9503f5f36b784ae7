// Swatch exchange files through the commands: "swatch.load" from Base64 and from a path, with and
// without `replace`, its refusals; "swatch.save" to Base64 and to a path, what it keeps and in which
// order; and a file written by "swatch.save" read back into another document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "color/swatch.hpp"
#include "color/swatch_exchange.hpp"
#include "doc/document.hpp"
#include "engine/file/commands.hpp"
#include "color_fixture.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::colour_rows;
using test::colour_run;
using test::colour_session;
using test::colour_swatch;
using test::ColourRow;
using test::js;

std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (const char c : hex) {
    const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

// A file laid out as the desktop publishing suites write one: a group around its colours, a global
// CMYK colour (type 0), a spot colour in Lab, a normal RGB colour and a gray, names terminated by a
// zero unit. Built by hand, byte by byte: no program on the build machines writes these files.
const std::vector<std::uint8_t>& brand_file() {
  static const std::vector<std::uint8_t> bytes = from_hex(
      "41534546 0001 0000 00000006"                           // ASEF 1.0, six blocks
      "c001 0000000e 0006 004200720061006e00640000"           // group start "Brand"
      "0001 00000020 0004 0049006e006b0000 434d594b"          // "Ink" CMYK
      "    3f800000 3f000000 00000000 00000000 0000"          //   1, 0.5, 0, 0, global
      "0001 0000001e 0005 0052007500620079 0000 4c414220"     // "Ruby" LAB
      "    3f000000 42480000 00000000 0001"                   //   L 0.5, a 50, b 0, spot
      "0001 0000001c 0004 005700650062 0000 52474220"         // "Web" RGB
      "    3f800000 3f000000 00000000 0002"                   //   1, 0.5, 0, normal
      "0001 00000016 0005 0047007200610079 0000 47726179"     // "Gray" Gray
      "    3f400000 0002"                                     //   lightness 0.75, normal
      "c002 00000000");                                       // group end
  return bytes;
}

std::string base64_of(const std::vector<std::uint8_t>& bytes) { return cmd::file::base64_encode(bytes); }

std::string load_params(const std::vector<std::uint8_t>& bytes, std::string_view extra = "") {
  return std::string(R"({"base64": ")") + base64_of(bytes) + "\"" + std::string(extra) + "}";
}

std::string value_text(const Swatch& s) {
  const auto* c = s.value.get_if<SwatchValue::Color>();
  if (!c) return "not a colour";
  char buf[160];
  if (const Color::Cmyk* k = c->color.as_cmyk()) {
    std::snprintf(buf, sizeof buf, "cmyk(%g,%g,%g,%g)", k->c, k->m, k->y, k->k);
  } else if (const Color::Rgb* r = c->color.as_rgb()) {
    std::snprintf(buf, sizeof buf, "rgb(%.3f,%.3f,%.3f)", r->r, r->g, r->b);
  } else {
    std::snprintf(buf, sizeof buf, "gray(%g)", c->color.as_gray()->k);
  }
  return std::string(buf) + (c->color_type == ColorType::Spot ? " spot" : " process") + (s.hidden ? " hidden" : "");
}

TEST(SwatchLoad, AppendsKeepsAndReplaces) {
  auto s = colour_session();
  DocState& d = *s->active_doc();
  const std::size_t count = d.document->swatches.size();
  const std::string load = load_params(brand_file());
  const std::string replace = load_params(brand_file(), R"(, "replace": true)");
  const std::string replace_text = load_params(brand_file(), R"(, "replace": "true")");
  const ColourRow rows[] = {
      {"swatch.load", load, R"({"added":4,"replaced":0})"},
      {"swatch.load", load, R"({"added":0,"replaced":0})"},
      {"swatch.load", replace_text, R"({"added":0,"replaced":0})"},
      {"swatch.load", replace, R"({"added":0,"replaced":4})"},
  };
  colour_rows(*s, rows);
  const std::vector<Swatch>& list = d.document->swatches;
  ASSERT_EQ(list.size(), count + 4);
  std::string got;
  for (std::size_t i = count; i < list.size(); ++i) got += list[i].name + " " + value_text(list[i]) + "; ";
  // Lab 50, 50, 0 (D50) is the pink ImageMagick makes of it within a percent; gray lightness 0.75 is a
  // quarter of ink.
  EXPECT_EQ(got,
            "Ink cmyk(1,0.5,0,0) process; Ruby rgb(0.756,0.304,0.476) spot; Web rgb(1.000,0.500,0.000) process; "
            "Gray gray(0.25) process; ");
  for (std::size_t i = count; i < list.size(); ++i) EXPECT_TRUE(list[i].named && !list[i].locked) << list[i].name;
  // Undo takes the whole load back.
  while (!d.history.undo.empty()) test::text_undo_step(d, false);
  EXPECT_EQ(d.document->swatches.size(), count);
}

TEST(SwatchLoad, SpecialNamesDuplicatesAndUnnamedColours) {
  auto s = colour_session();
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{41}};
  ASSERT_EQ(colour_run(*s, "object.color", js(R"({"color": [255, 0, 0]})")), R"({"swatch":"R=255 G=0 B=0"})");
  const Swatch black = *colour_swatch(*s, "[Black]");
  std::vector<Swatch> file = {
      Swatch{"[Black]", SwatchValue::Color{Color::rgb(1, 0, 0), ColorType::Process}, false, true, false},
      Swatch{"R=255 G=0 B=0", SwatchValue::Color{Color::cmyk(0, 1, 1, 0), ColorType::Spot}, false, true, false},
      Swatch{"Twice", SwatchValue::Color{Color::rgb(0, 0, 1), ColorType::Process}, false, true, false},
      Swatch{"Twice", SwatchValue::Color{Color::rgb(0, 1, 0), ColorType::Spot}, false, true, false},
  };
  EXPECT_EQ(colour_run(*s, "swatch.load", js(load_params(ase::write(file)))), R"({"added":1,"replaced":0})");
  EXPECT_EQ(value_text(*colour_swatch(*s, "Twice")), "rgb(0.000,0.000,1.000) process");
  EXPECT_TRUE(colour_swatch(*s, "R=255 G=0 B=0")->hidden);
  EXPECT_EQ(colour_run(*s, "swatch.load", js(load_params(ase::write(file), R"(, "replace": true)"))),
            R"({"added":0,"replaced":3})");
  EXPECT_EQ(*colour_swatch(*s, "[Black]"), black);
  // The unnamed colour takes the file's colour and is listed, keeping its `named` flag.
  const Swatch& red = *colour_swatch(*s, "R=255 G=0 B=0");
  EXPECT_EQ(value_text(red), "cmyk(0,1,1,0) spot");
  EXPECT_FALSE(red.named);
  // The second "Twice" of the file wins.
  EXPECT_EQ(value_text(*colour_swatch(*s, "Twice")), "rgb(0.000,1.000,0.000) spot");
  EXPECT_EQ(std::count_if(d.document->swatches.begin(), d.document->swatches.end(),
                          [](const Swatch& sw) { return sw.name == "Twice"; }),
            1);
}

TEST(SwatchLoad, Refusals) {
  auto s = colour_session();
  const fs::path dir = fs::temp_directory_path() / ("qv_swatch_load_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string missing = (dir / "missing.ase").string();
  const std::string png = load_params(from_hex("89504e470d0a1a0a0000000d49484452"));
  const std::string three = load_params(from_hex("415345"));
  std::vector<std::uint8_t> cut = brand_file();
  cut.resize(cut.size() - 20);
  const std::string truncated = load_params(cut);
  const std::string by_path = R"({"path": ")" + missing + R"("})";
  const std::string no_file = "invalid parameters for `swatch.load`: " + missing + ": No such file or directory";
  const std::string folder = R"({"path": ")" + dir.string() + R"("})";
  const std::string not_regular = "invalid parameters for `swatch.load`: " + dir.string() + ": not a regular file";
  const ColourRow rows[] = {
      {"swatch.load", "{}", "invalid parameters for `swatch.load`: give `path` or `base64`"},
      {"swatch.load", "[]", "invalid parameters for `swatch.load`: give `path` or `base64`"},
      {"swatch.load", R"({"base64": 5, "path": 6})", "invalid parameters for `swatch.load`: give `path` or `base64`"},
      {"swatch.load", three, "invalid parameters for `swatch.load`: the file ends early"},
      {"swatch.load", png, "invalid parameters for `swatch.load`: not a swatch exchange file"},
      {"swatch.load", truncated, "invalid parameters for `swatch.load`: the file ends early"},
      {"swatch.load", by_path, no_file},
      {"swatch.load", folder, not_regular},
      // Base64 wins over a path.
      {"swatch.load", R"({"base64": "", "path": "/nowhere"})", "invalid parameters for `swatch.load`: the file ends early"},
  };
  colour_rows(*s, rows);
  // From a path.
  {
    std::ofstream out(missing, std::ios::binary);
    out.write(reinterpret_cast<const char*>(brand_file().data()), std::streamsize(brand_file().size()));
  }
  EXPECT_EQ(colour_run(*s, "swatch.load", js(by_path)), R"({"added":4,"replaced":0})");
  fs::remove_all(dir);
}

TEST(SwatchSave, WritesListedColoursInListOrder) {
  auto s = colour_session();
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{41}};
  ASSERT_TRUE(s->execute("swatch.create", js(R"({"color": {"c": 0, "m": 100, "y": 0, "k": 0}, "spot": true, "name": "Rubine"})")));
  ASSERT_TRUE(s->execute("object.color", js(R"({"color": [1, 2, 3]})")));  // unnamed: never written
  ASSERT_TRUE(s->execute("object.gradient", js("{}")));                   // a gradient: never written
  {
    Document doc = *d.document;
    doc.swatches.push_back(Swatch{"Half", SwatchValue::Tint{"Rubine", 0.5f}, false, true, false});
    doc.swatches.push_back(Swatch{"Mid gray", SwatchValue::Color{Color::gray(0.5f), ColorType::Process}, false, true, false});
    d.document = std::make_shared<const Document>(std::move(doc));
  }
  const DocPtr before = d.document;
  const std::size_t steps = d.history.undo.size();
  const auto saved_names = [&](std::string_view params) {
    const EngineResult<json::Value> r = s->execute("swatch.save", js(params));
    if (!r) return r.error().message();
    const std::vector<std::uint8_t> bytes = cmd::file::base64_decode(*r->find("base64")->as_string());
    const auto read = ase::read(std::span<const std::uint8_t>(bytes));
    if (!read) return std::string(read.error().message());
    std::string out;
    for (const Swatch& sw : *read) out += sw.name + ",";
    return out;
  };
  EXPECT_EQ(saved_names("{}"),
            "C=100 M=0 Y=0 K=0,C=0 M=100 Y=0 K=0,C=0 M=0 Y=100 K=0,C=0 M=100 Y=100 K=0,C=100 M=0 Y=100 K=0,"
            "C=100 M=100 Y=0 K=0,C=15 M=100 Y=100 K=0,C=75 M=5 Y=100 K=0,C=100 M=90 Y=10 K=0,Rubine,Mid gray,");
  EXPECT_EQ(saved_names(R"({"names": ["Mid gray", 7, "Rubine", "R=1 G=2 B=3", "[Black]", "Half", "Nope"]})"),
            "Rubine,Mid gray,");
  EXPECT_EQ(saved_names(R"({"names": []})"), "");
  EXPECT_EQ(saved_names(R"({"names": "Rubine"})").substr(0, 18), "C=100 M=0 Y=0 K=0,");
  EXPECT_EQ(d.document, before);
  EXPECT_EQ(d.history.undo.size(), steps);

  // To a path, then into a document that has none of the names.
  const fs::path dir = fs::temp_directory_path() / ("qv_swatch_save_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "brand.ase").string();
  const std::string params = R"({"path": ")" + path + R"(", "names": ["Rubine", "Mid gray", "C=100 M=0 Y=0 K=0"]})";
  const EngineResult<json::Value> written = s->execute("swatch.save", js(params));
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written->find("path")->as_string(), path);
  EXPECT_EQ(written->find("bytes")->as_u64(), fs::file_size(path));
  const std::string bad_path = (dir / "no" / "x.ase").string();
  EXPECT_EQ(colour_run(*s, "swatch.save", js(R"({"path": ")" + bad_path + R"("})")),
            "invalid parameters for `swatch.save`: " + bad_path + ": No such file or directory");
  EXPECT_EQ(d.document, before);

  auto other = colour_session();
  {
    DocState& o = *other->active_doc();
    Document doc = *o.document;
    doc.swatches.resize(4);  // the special swatches only
    o.document = std::make_shared<const Document>(std::move(doc));
  }
  EXPECT_EQ(colour_run(*other, "swatch.load", js(R"({"path": ")" + path + R"("})")), R"({"added":3,"replaced":0})");
  for (const std::string_view name : {"C=100 M=0 Y=0 K=0", "Rubine", "Mid gray"}) {
    const Swatch* mine = colour_swatch(*s, name);
    const Swatch* theirs = colour_swatch(*other, name);
    ASSERT_TRUE(mine && theirs) << name;
    EXPECT_EQ(mine->value, theirs->value) << name;
  }
  EXPECT_EQ(other->active_doc()->document->swatches[4].name, "C=100 M=0 Y=0 K=0");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qv
