/*
 * Checks the swatch-exchange writer and reader against bytes spelled out by hand and against each
 * other. Reader tests chain calls on an Ase builder that starts from header(), whose block count
 * is given apart from the blocks appended after it, so a test can make the two disagree. Writer
 * tests compare the output of ase::write with hex or feed it back through ase::read, which gives
 * either the list of swatches or an AseError. Expected swatches mostly come from colour(), so the
 * flags set there are also the ones a read swatch has to carry.
 */
#include "color/swatch_exchange.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

// Builds swatch-exchange bytes field by field from the file layout, so each test shows exactly what
// the file holds. No tool on the build machines writes these files, so fixtures are made here.
struct Ase {
  std::string bytes;

  // Each call returns the same object so that fields chain in file order. On a temporary Ase{}
  // that reference lasts only to the end of the full expression, so a chain has to be copied or
  // used up there.
  Ase& raw(std::string_view s) {
    bytes += s;
    return *this;
  }
  // High byte first, whatever the byte order of the machine: 0xC001 becomes C0 01.
  Ase& u16(std::uint16_t v) {
    bytes += static_cast<char>(v >> 8);
    bytes += static_cast<char>(v & 0xFF);
    return *this;
  }
  Ase& u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v >> 16));
    return u16(static_cast<std::uint16_t>(v));
  }
  // Stores the bit pattern of the float, high byte first: 1.0f is 0x3F800000 and goes out as 3F 80
  // 00 00.
  Ase& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
  // A UTF-16 name as entries and group starts hold it: the unit count with the terminator, the
  // units, the terminating zero unit.
  Ase& name(std::u16string_view units) {
    // The count includes the terminator, so "Cy" is counted as 3. It has to fit 16 bits, which
    // limits a name built here to 65534 units.
    u16(static_cast<std::uint16_t>(units.size() + 1));
    for (const char16_t u : units) u16(u);
    return u16(0);
  }
  // The length is taken from the data and therefore always matches it. Tests that need a wrong
  // length write the type and length with u16 and u32 instead.
  Ase& block(std::uint16_t type, const Ase& data) {
    u16(type);
    u32(static_cast<std::uint32_t>(data.bytes.size()));
    return raw(data.bytes);
  }
};

// The count is whatever the caller says and is not updated as blocks are appended, so each test
// has to keep it in step or break it on purpose.
Ase header(std::uint32_t blocks) { return Ase{}.raw("ASEF").u16(1).u16(0).u32(blocks); }

// Gives the data of an entry without the block's type and length, so that a caller can append to
// it before wrapping it in block(). Nothing checks that the number of values suits the model. For
// "Cy" with CMYK and a type the size is 8 + 4 + 16 + 2 = 30 bytes; without a type the data ends
// after the last value.
Ase entry_data(std::u16string_view name, std::string_view model, std::initializer_list<float> values,
               std::optional<std::uint16_t> type) {
  Ase d;
  d.name(name).raw(model);
  for (const float v : values) d.f32(v);
  if (type) d.u16(*type);
  return d;
}

constexpr std::uint16_t kEntry = 0x0001;
constexpr std::uint16_t kGroupStart = 0xC001;
constexpr std::uint16_t kGroupEnd = 0xC002;

// Appends one whole entry block to the file; the default type 2 is the normal process one.
Ase& entry(Ase& file, std::u16string_view name, std::string_view model,
           std::initializer_list<float> values, std::optional<std::uint16_t> type = 2) {
  return file.block(kEntry, entry_data(name, model, values, type));
}
Ase& group_start(Ase& file, std::u16string_view name) { return file.block(kGroupStart, Ase{}.name(name)); }
Ase& group_end(Ase& file) { return file.block(kGroupEnd, Ase{}); }

std::string to_string(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Digits pair up across spaces, since every character that is not a digit is passed over. That
// includes upper-case A to F, so the hex has to be lower case, and an odd digit left at the end is
// dropped.
std::string hex_bytes(std::string_view hex) {
  std::string out;
  int hi = -1;
  for (const char c : hex) {
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) continue;
    if (hi < 0) {
      hi = d;
    } else {
      // The second digit of a pair completes the byte: "41" gives 4 * 16 + 1 = 65, the letter A.
      out += static_cast<char>(hi * 16 + d);
      hi = -1;
    }
  }
  return out;
}

// Not locked, named and not hidden: the flags that ase::read gives its swatches, which lets tests
// compare whole swatches.
Swatch colour(std::string name, Color c, ColorType type = ColorType::Process) {
  return Swatch{std::move(name), SwatchValue::Color{c, type}, false, true, false};
}

// Falls back to an empty colour when the swatch holds another kind of value, so a wrong kind fails
// an expectation and does not dereference null. The fallback is static because the caller gets a
// reference to it.
const SwatchValue::Color& value_of(const Swatch& s) {
  static const SwatchValue::Color none{};
  const auto* v = s.value.get_if<SwatchValue::Color>();
  return v ? *v : none;
}

TEST(AseError, MessagesAreTheOnesTheCommandsReport) {
  EXPECT_EQ(ase::AseError(ase::AseError::NotAse).message(), "not a swatch exchange file");
  EXPECT_EQ(ase::AseError(ase::AseError::Truncated).message(), "the file ends early");
}

// Pins the exact bytes, which a round trip could not do if writer and reader shared a mistake.
// Gray is stored as lightness, not ink: 0.25 of ink is written as 1 - 0.25 = 0.75, or 3f400000.
TEST(AseWrite, LaysOutHeaderBlockNameValuesAndType) {
  const std::vector<Swatch> list{colour("Cy", Color::cmyk(1, 0.5f, 0, 0.25f), ColorType::Spot),
                                 colour("G", Color::gray(0.25f))};
  const std::string expected = hex_bytes(
      "41534546 0001 0000 00000002"                      // "ASEF", version 1.0, two blocks
      "0001 0000001e 0003 0043 0079 0000 434d594b"       // entry, 30 bytes, "Cy" + 0, "CMYK"
      "3f800000 3f000000 00000000 3e800000 0001"         // 1, 0.5, 0, 0.25, spot
      "0001 00000010 0002 0047 0000 47726179 3f400000"   // entry, 16 bytes, "G" + 0, "Gray", 0.75
      "0002");                                           // normal (process)
  EXPECT_EQ(to_string(ase::write(list)), expected);
}

// Covers each reason to leave a swatch out. The locked and hidden ones hold a plain RGB colour
// that would otherwise be written, so the flag alone excludes them, and the gradient has a stop so
// that it is not left out for being empty.
TEST(AseWrite, EmptyListAndUnwritableSwatchesGiveTheBareHeader) {
  Gradient g;
  g.stops = {{0, Color::rgb(1, 0, 0), 1, 0.5f}};
  const std::vector<Swatch> list{
      {"[None]", SwatchValue::None{}, true, true, false},
      {"[Paper]", SwatchValue::Paper{Color::rgb(1, 1, 1)}, true, true, false},
      {"[Registration]", SwatchValue::Registration{}, true, true, false},
      {"Tint", SwatchValue::Tint{"Red", 0.5f}, false, true, false},
      {"Grad", SwatchValue::Gradient{g}, false, true, false},
      {"Locked", SwatchValue::Color{Color::rgb(1, 0, 0)}, true, true, false},
      {"Hidden", SwatchValue::Color{Color::rgb(1, 0, 0)}, false, true, true},
  };
  const std::string bare = hex_bytes("41534546 0001 0000 00000000");
  EXPECT_EQ(to_string(ase::write({})), bare);
  EXPECT_EQ(to_string(ase::write(list)), bare);
  // A header that counts no blocks is a valid file and reads as an empty list, not as an error.
  const auto back = ase::read(bare);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

TEST(AseWrite, DefaultSwatchesWriteTheNineProcessColours) {
  const auto defaults = swatch::default_swatches();
  const auto back = ase::read(to_string(ase::write(defaults)));
  ASSERT_TRUE(back.has_value()) << back.error().message();
  ASSERT_EQ(back->size(), 9u);
  for (std::size_t i = 0; i < back->size(); ++i) {
    // The first four defaults are locked and so not written, [Black] included although it holds a
    // process colour. Entry 0 of the file is therefore row 4 of the list. Name and value are
    // compared one by one because the named flag differs: false in these defaults, true once read.
    const Swatch& want = defaults[i + 4];
    EXPECT_EQ((*back)[i].name, want.name);
    EXPECT_EQ((*back)[i].value, want.value) << want.name;
    EXPECT_TRUE((*back)[i].named) << want.name;  // read swatches always count as named
  }
}

// Values outside 0 to 1, repeated names and an empty name all have to survive. The gray inks 0.25,
// 0.5 and 1 are exact in binary, so taking them from 1 on writing and again on reading gives the
// same number back; an ink like 0.1 could come back slightly off.
TEST(AseRoundTrip, EveryWrittenModelAndTypeComesBackUnchanged) {
  const std::vector<Swatch> list{
      colour("Rgb process", Color::rgb(0.2f, 0.4f, 0.6f)),
      colour("Rgb spot", Color::rgb(1, 0, 0.5f), ColorType::Spot),
      colour("Rgb out of range", Color::rgb(1.5f, -0.25f, 2)),
      colour("Cmyk process", Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f)),
      colour("Cmyk spot", Color::cmyk(0, 1, 0, 0), ColorType::Spot),
      colour("Cmyk out of range", Color::cmyk(-1, 3, 0.5f, 1.25f)),
      colour("Gray process", Color::gray(0.25f)),
      colour("Gray spot", Color::gray(1), ColorType::Spot),
      colour("Same name", Color::rgb(0, 1, 0)),
      colour("Same name", Color::rgb(0, 0, 1)),
      colour("", Color::gray(0.5f)),
  };
  const auto back = ase::read(to_string(ase::write(list)));
  ASSERT_TRUE(back.has_value()) << back.error().message();
  ASSERT_EQ(back->size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ((*back)[i], list[i]) << "'" << list[i].name << "'";
}

// Searches the bytes as well as reading them back. U+1D11E less 0x10000 is 0xD11E; its upper ten
// bits, 0x34, give D834 and its lower ten, 0x11E, give DD1E.
TEST(AseRoundTrip, NonBmpNamesTravelAsSurrogatePairs) {
  const std::string name = "Clef \U0001D11E and \U0001F600 grin";
  const std::string file = to_string(ase::write(std::vector{colour(name, Color::rgb(0, 0, 0))}));
  // The clef U+1D11E is written as the pair D834 DD1E after "Clef ".
  EXPECT_NE(file.find(hex_bytes("0020 d834 dd1e 0020")), std::string::npos);
  const auto back = ase::read(file);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0].name, name);
}

TEST(AseWrite, MalformedUtf8InANameIsWrittenAsReplacementCharacters) {
  // The literal is split after \xff because a hex escape takes in every hex digit that follows,
  // and b is one. The byte FF never occurs in UTF-8, and C3 opens a two-byte sequence that the end
  // of the name cuts off; each becomes one U+FFFD.
  const auto back = ase::read(to_string(ase::write(std::vector{colour("a\xff" "b\xc3", Color::gray(0))})));
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0].name, "a\uFFFDb\uFFFD");
}

// The 16-bit unit count includes the terminator, so 65535 leaves 65534 units for the name itself.
// The short second swatch shows that the next block still starts where the reader looks for it.
TEST(AseWrite, OverlongNamesAreShortenedWithoutSplittingAPairOrCorruptingLaterEntries) {
  const std::string after = "Next";
  struct Case {
    const char* what;
    std::string name;
    std::string read_back;
  };
  // Two units below the limit. One emoji, a pair, fills it exactly and the "b" after it is
  // dropped; with an "a" first, the pair would need units 65534 and 65535, so it goes as a whole
  // and 65533 units remain.
  const std::string a65532(65532, 'a');
  const Case cases[] = {
      {"70 000 units", std::string(70000, 'a'), std::string(65534, 'a')},
      {"exactly the limit", std::string(65534, 'a'), std::string(65534, 'a')},
      {"a pair ending on the limit", a65532 + "\U0001F600" + "b", a65532 + "\U0001F600"},
      {"a pair across the limit", a65532 + "a\U0001F600", a65532 + "a"},
  };
  for (const Case& c : cases) {
    const std::vector<Swatch> list{colour(c.name, Color::cmyk(0, 0, 1, 0)),
                                   colour(after, Color::rgb(0.5f, 0.25f, 1), ColorType::Spot)};
    const auto file = ase::write(list);
    const auto back = ase::read(to_string(file));
    ASSERT_TRUE(back.has_value()) << c.what << ": " << back.error().message();
    ASSERT_EQ(back->size(), 2u) << c.what;
    EXPECT_EQ((*back)[0].name, c.read_back) << c.what;
    EXPECT_EQ((*back)[0].value, list[0].value) << c.what;
    EXPECT_EQ((*back)[1], list[1]) << c.what;
  }
}

// RGB and CMYK values outside 0 to 1 are kept as they are, while Lab colours are converted to RGB
// and clipped. The skipped HSB entry is no error but uses up one of the nine counted blocks, so
// "No type" is at index 6 of the result, not 7.
TEST(AseRead, ReadsEveryModelAndColourType) {
  Ase file = header(9);
  entry(file, u"Cmyk", "CMYK", {0.1f, 0.2f, 1.5f, -0.5f}, 0);
  entry(file, u"Rgb", "RGB ", {0.25f, 2, -1}, 1);
  entry(file, u"Gray", "Gray", {0.75f}, 2);
  entry(file, u"Lab gray", "LAB ", {0.5f, 0, 0}, 7);
  entry(file, u"Lab white", "LAB ", {1, 0, 0}, 1);
  entry(file, u"Lab out of gamut", "LAB ", {0.5f, 120, 0}, 2);
  entry(file, u"Hsb", "HSB ", {0.5f, 0.5f, 0.5f}, 2);  // an unknown model is skipped
  entry(file, u"No type", "RGB ", {0, 0, 0}, std::nullopt);
  entry(file, u"Spot gray", "Gray", {0}, 1);

  const auto back = ase::read(file.bytes);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  ASSERT_EQ(back->size(), 8u);
  const auto& s = *back;
  EXPECT_EQ(s[0], colour("Cmyk", Color::cmyk(0.1f, 0.2f, 1.5f, -0.5f)));  // global reads as process
  EXPECT_EQ(s[1], colour("Rgb", Color::rgb(0.25f, 2, -1), ColorType::Spot));
  EXPECT_EQ(s[2], colour("Gray", Color::gray(0.25f)));  // lightness 0.75 is ink 0.25
  EXPECT_EQ(s[3].name, "Lab gray");
  EXPECT_EQ(value_of(s[3]).color_type, ColorType::Process);  // an unknown type (7) reads as process
  const auto* gray = value_of(s[3]).color.as_rgb();
  ASSERT_NE(gray, nullptr);
  // A stored L of 0.5 is 50 on the usual scale of 100. Its luminance is ((50 + 16) / 116)^3, about
  // 0.184, which the sRGB curve turns into about 0.466.
  for (const float v : {gray->r, gray->g, gray->b}) EXPECT_NEAR(v, 0.466f, 0.001f);
  EXPECT_EQ(s[4], colour("Lab white", Color::rgb(1, 1, 1), ColorType::Spot));
  // With an a of 120 red comes out above 1 and green below 0, while blue stays inside the range
  // and has to remain strictly between the ends.
  const auto* clipped = value_of(s[5]).color.as_rgb();
  ASSERT_NE(clipped, nullptr);
  EXPECT_EQ(clipped->r, 1.0f);  // clipped channel by channel to the sRGB gamut
  EXPECT_EQ(clipped->g, 0.0f);
  EXPECT_GT(clipped->b, 0.0f);
  EXPECT_LT(clipped->b, 1.0f);
  EXPECT_EQ(s[6], colour("No type", Color::rgb(0, 0, 0)));
  EXPECT_EQ(s[7], colour("Spot gray", Color::gray(1), ColorType::Spot));
}

// The count of 10 is four entries, three group starts and three group ends. The result keeps the
// entries in file order, with no trace of the group names and nothing for the empty group.
TEST(AseRead, FlattensGroupsAsOtherApplicationsWriteThem) {
  // Groups as design applications write them: a group start carrying the group's name, its
  // entries, a group end with no data; the block count counts the group blocks too. The inner group
  // nests inside the outer one.
  Ase file = header(10);
  entry(file, u"Loose", "RGB ", {1, 0, 0}, 2);
  group_start(file, u"Brand");
  entry(file, u"Brand blue", "CMYK", {1, 0.5f, 0, 0}, 0);
  group_start(file, u"Accents");
  entry(file, u"Accent", "RGB ", {0, 1, 0}, 1);
  group_end(file);
  entry(file, u"Brand gray", "Gray", {0.5f}, 0);
  group_end(file);
  group_start(file, u"Empty group");
  group_end(file);

  const auto back = ase::read(file.bytes);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  const std::vector<Swatch> expected{colour("Loose", Color::rgb(1, 0, 0)),
                                     colour("Brand blue", Color::cmyk(1, 0.5f, 0, 0)),
                                     colour("Accent", Color::rgb(0, 1, 0), ColorType::Spot),
                                     colour("Brand gray", Color::gray(0.5f))};
  EXPECT_EQ(*back, expected);

  // Writing them again gives plain entries only, which read back the same.
  const auto rewritten = ase::write(*back);
  // The count follows four bytes of signature and four of version, hence offset 8.
  EXPECT_EQ(to_string(rewritten).substr(8, 4), hex_bytes("00000004"));
  const auto again = ase::read(to_string(rewritten));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, expected);
}

// An unpaired surrogate becomes one U+FFFD and decoding resumes at the next unit: in D834 D834
// DD1E the first is replaced and the second still pairs with the low one. Zero units at the end
// are dropped, however many there are, but one with a letter after it stays in the name. Strings
// holding zeros are given an explicit length, since a plain literal would stop at the first.
TEST(AseRead, DecodesNamesFromUtf16) {
  struct Case {
    const char* what;
    std::u16string units;
    std::string name;
  };
  const Case cases[] = {
      {"surrogate pair", u"\xD834\xDD1E!", "\U0001D11E!"},
      {"lone high surrogate at the end", u"a\xD834", "a\uFFFD"},
      {"lone low surrogate", u"\xDD1E" u"a", "\uFFFDa"},
      {"high surrogate before a letter", u"\xD834z", "\uFFFDz"},
      {"two highs, then a low", u"\xD834\xD834\xDD1E", "\uFFFD\U0001D11E"},
      {"reversed pair", u"\xDD1E\xD834", "\uFFFD\uFFFD"},
      {"trailing zero units", std::u16string(u"ab\0\0", 4), "ab"},
      {"zero unit inside", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"only zero units", std::u16string(3, u'\0'), ""},
      {"BMP letters", u"Gr\u00FCn \u7DD1", "Gr\u00FCn \u7DD1"},
  };
  for (const Case& c : cases) {
    Ase file = header(1);
    entry(file, c.units, "Gray", {1}, 2);
    const auto back = ase::read(file.bytes);
    ASSERT_TRUE(back.has_value()) << c.what;
    ASSERT_EQ(back->size(), 1u) << c.what;
    EXPECT_EQ((*back)[0].name, c.name) << c.what;
  }

  // A name with no terminator, and one whose count is 0, are read as they stand.
  Ase bare = header(2);
  // Spelled out without name(), which always adds a terminator. The model has to be found right
  // after the counted units, or right after the count when that is 0.
  bare.block(kEntry, Ase{}.u16(2).u16('h').u16('i').raw("Gray").f32(1).u16(2));
  bare.block(kEntry, Ase{}.u16(0).raw("Gray").f32(1).u16(2));
  const auto back = ase::read(bare.bytes);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].name, "hi");
  EXPECT_EQ((*back)[1].name, "");
}

TEST(AseRead, BlockCountAndBlockLengthsDecideWhatIsRead) {
  // Fewer blocks counted than present: only the counted ones are read, the rest is ignored.
  Ase file = header(1);
  entry(file, u"One", "Gray", {1}, 2);
  entry(file, u"Two", "Gray", {1}, 2);
  file.raw("trailing bytes");
  auto back = ase::read(file.bytes);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0].name, "One");

  // A block longer than its entry: the next block starts after the declared length; an unknown
  // block type is skipped whatever it holds.
  Ase padded = header(3);
  // The entry itself takes 16 + 4 + 12 + 2 = 34 bytes and the extra text 10 more, so the block
  // declares 44. The reader has to move on by 44, not from where it stopped parsing.
  padded.block(kEntry, entry_data(u"Padded", "RGB ", {0, 0, 1}, 1).raw("extra data"));
  // A skipped block still counts as one of the three in the header.
  padded.block(0x0042, Ase{}.raw("unknown block"));
  entry(padded, u"After", "RGB ", {1, 1, 1}, 2);
  back = ase::read(padded.bytes);
  ASSERT_TRUE(back.has_value());
  const std::vector<Swatch> expected{colour("Padded", Color::rgb(0, 0, 1), ColorType::Spot),
                                     colour("After", Color::rgb(1, 1, 1))};
  EXPECT_EQ(*back, expected);
}

// Fewer than four bytes count as Truncated even when they already differ from the signature, as
// "XYZ" does; NotAse needs four bytes to compare. Counts and lengths up to 2^32 - 1 have to end in
// Truncated too, however little data follows.
TEST(AseRead, RefusesTruncatedAndHostileFiles) {
  using E = ase::AseError;
  const std::string signature = "ASEF";
  const std::string version = hex_bytes("0001 0000");
  struct Case {
    const char* what;
    std::string bytes;
    E::Kind error;
  };
  const Case cases[] = {
      {"empty", "", E::Truncated},
      {"three bytes of signature", "ASE", E::Truncated},
      {"three other bytes", "XYZ", E::Truncated},
      {"other signature", "ABCDEFGHIJKL", E::NotAse},
      {"lower-case signature", "asef" + version + hex_bytes("00000000"), E::NotAse},
      {"signature only", signature, E::Truncated},
      {"header without count", signature + version + hex_bytes("0000"), E::Truncated},
      {"one block counted, none present", header(1).bytes, E::Truncated},
      {"2^32 - 1 blocks counted in a 12-byte file", header(0xFFFFFFFF).bytes, E::Truncated},
      {"half a block header", header(1).u16(kEntry).u16(0).bytes, E::Truncated},
      {"block length past the end", header(1).u16(kEntry).u32(40).raw("short").bytes, E::Truncated},
      {"block length 2^32 - 1", header(1).u16(kGroupStart).u32(0xFFFFFFFF).raw("x").bytes,
       E::Truncated},
      {"colour entry of 1 byte", header(1).block(kEntry, Ase{}.raw("x")).bytes, E::Truncated},
      {"empty colour entry", header(1).block(kEntry, Ase{}).bytes, E::Truncated},
      {"name longer than the block",
       header(1).block(kEntry, Ase{}.u16(5).u16('a').u16(0).raw("Gray").f32(1)).bytes, E::Truncated},
      {"name count 65535 in a small block", header(1).block(kEntry, Ase{}.u16(0xFFFF).u16('a')).bytes,
       E::Truncated},
      {"half a model", header(1).block(kEntry, Ase{}.name(u"a").raw("CM")).bytes, E::Truncated},
      {"model missing", header(1).block(kEntry, Ase{}.name(u"a")).bytes, E::Truncated},
      {"three of four CMYK values",
       header(1).block(kEntry, Ase{}.name(u"a").raw("CMYK").f32(0).f32(0).f32(0)).bytes, E::Truncated},
      {"half a gray value", header(1).block(kEntry, Ase{}.name(u"a").raw("Gray").u16(0)).bytes,
       E::Truncated},
      {"good entry, then a cut one",
       [] {
         Ase f = header(2);
         entry(f, u"Good", "RGB ", {1, 0, 0}, 2);
         // Holds one of the three Lab values. The good entry before it is not returned: one cut
         // entry fails the whole read.
         f.block(kEntry, Ase{}.name(u"Bad").raw("LAB ").f32(0.5f));
         return f.bytes;
       }(),
       E::Truncated},
      {"good entry, then the data cut short",
       [] {
         Ase f = header(2);
         entry(f, u"Good", "RGB ", {1, 0, 0}, 2);
         entry(f, u"Cut", "RGB ", {1, 0, 0}, 2);
         // Takes one byte off the end, so the second block's declared length runs one past the
         // data.
         f.bytes.pop_back();
         return f.bytes;
       }(),
       E::Truncated},
  };
  for (const Case& c : cases) {
    const auto result = ase::read(c.bytes);
    // The streamed text is evaluated only when the assertion fails, which is when the result does
    // hold a list. The assertion also ends the test there, so error() below is reached only when
    // there is an error.
    ASSERT_FALSE(result.has_value()) << c.what << " read " << result->size() << " swatches";
    EXPECT_EQ(result.error(), c.error) << c.what << ": " << result.error().message();
  }
}

// The other tests pass a string to ase::read; here the writer's bytes go in directly as a span.
TEST(AseRead, ReadsFromAByteSpan) {
  const std::vector<Swatch> list{colour("Span", Color::cmyk(0, 0.5f, 0, 0))};
  const std::vector<std::uint8_t> bytes = ase::write(list);
  const auto back = ase::read(std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, list);
}

}  // namespace
}  // namespace qv
