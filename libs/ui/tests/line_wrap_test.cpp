// Where a dialog's text wraps: the Unicode line-breaking rules of Japanese, Chinese, Arabic and English,
// with widths from a font whose ideographs and kana are twice as wide as Latin and Arabic letters.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "ui/dialogs/line_wrap.hpp"

namespace qv::ui::dialogs {
namespace {

float width_of(std::string_view range) {
  float w = 0.0f;
  for (std::size_t pos = 0; pos < range.size();) w += utf8::next_code_point(range, pos) >= 0x2E80 ? 2.0f : 1.0f;
  return w;
}

std::vector<std::string> lines_of(std::string_view text, float width) {
  std::vector<std::string> out;
  for (const LineSpan& span : wrap_lines(text, width, width_of)) {
    EXPECT_LE(span.begin, span.end);
    EXPECT_LE(span.end, text.size());
    out.emplace_back(text.substr(span.begin, span.end - span.begin));
  }
  return out;
}

TEST(LineWrap, BreaksAsTheLanguageBreaks) {
  struct Case {
    const char* what;
    std::string_view text;
    float width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"the question mark goes with the word before it", "保存しますか？", 12, {"保存します", "か？"}},
      {"so does the full stop", "閉じる。開く", 6, {"閉じ", "る。開", "く"}},
      {"and the comma", "はい、いいえ", 4, {"は", "い、", "いい", "え"}},
      {"an opening bracket goes with what follows", "あ「保存」", 4, {"あ", "「保", "存」"}},
      {"a file name stays whole at its full stop", "「ja-doc.quorvel」には", 20, {"「ja-doc.quorvel」に", "は"}},
      {"the question of closing, in Japanese",
       "「ja-doc.quorvel」には保存されていない変更があります。閉じる前に保存しますか？",
       36,
       {"「ja-doc.quorvel」には保存されていな", "い変更があります。閉じる前に保存しま", "すか？"}},
      {"small kana never start a line", "ちょっと待って", 6, {"ちょっ", "と待っ", "て"}},
      {"Chinese: the question mark", "关闭前要保存吗？", 14, {"关闭前要保存", "吗？"}},
      {"Chinese: a name in quotation marks",
       "“ja-doc.quorvel”有未保存的更改。",
       24,
       {"“ja-doc.quorvel”有未保存", "的更改。"}},
      {"English at spaces", "Do you want to save the changes you made before closing?", 21,
       {"Do you want to save", "the changes you made", "before closing?"}},
      {"a long file name breaks after its hyphens", "Save changes to a-very-long-file-name.quorvel?", 20,
       {"Save changes to a-", "very-long-file-", "name.quorvel?"}},
      {"a word longer than the line is cut, its last piece going on", "abcdefghijkl mn", 5,
       {"abcde", "fghij", "kl mn"}},
      {"Arabic at spaces", "هل تريد حفظ التغييرات", 10, {"هل تريد", "حفظ", "التغييرات"}},
      {"line feeds end lines, empty ones too", "a\n\nb c", 1, {"a", "", "b", "c"}},
      {"an empty text is one empty line", "", 10, {""}},
      {"no width, no wrap", "Do you want to save\nthe changes?", FLT_MAX, {"Do you want to save", "the changes?"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.text, c.width), c.lines) << c.what;
}

// A run without a break opportunity is cut in one pass: a name of a million letters gives its lines
// in a time linear in its length (a quadratic wrap would take minutes here, not milliseconds).
TEST(LineWrap, CutsALongRunInOnePass) {
  const std::string word(1'000'000, 'x');
  const std::vector<LineSpan> lines = wrap_lines(word, 1000, width_of);
  ASSERT_EQ(lines.size(), 1000u);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], (LineSpan{i * 1000, (i + 1) * 1000})) << i;
}

}  // namespace
}  // namespace qv::ui::dialogs
