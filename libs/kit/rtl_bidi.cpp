// The bidirectional analysis of interface text on ICU's ubidi. Findings about ICU that shape this file:
// - ubidi_setPara keeps a pointer to the text: the UTF-16 copy lives beside it in the analysis.
// - A paragraph separator inside the text (a line feed, a carriage return, U+2029, U+001C to U+001E,
//   U+0085) makes ICU split the text into paragraphs, and ubidi_setLine refuses a range that crosses
//   one: such a line is cut at the paragraph ends and each part ordered by itself.
// - The levels ubidi_getLevels gives already have rule L1 applied at the end of each paragraph and
//   before segment separators; ubidi_setLine applies it at the end of the line.
#include <unicode/ubidi.h>

#include <algorithm>
#include <limits>

#include "kit/detail/unicode.hpp"
#include "kit/rtl.hpp"

namespace qv::ui::rtl {

namespace {

struct BidiCloser {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiHandle = std::unique_ptr<UBiDi, BidiCloser>;

}  // namespace

struct BidiAnalysis::Impl {
  explicit Impl(std::string_view text) : utf16(text), size(text.size()) {}

  detail::Utf16Text utf16;
  std::size_t size = 0;
  BidiHandle para;           // null when ICU refused the text: every level is the paragraph level
  mutable BidiHandle line;   // reused for each line asked for
  std::vector<std::uint8_t> levels;  // per UTF-16 unit
  std::vector<Paragraph> paragraphs;
  std::vector<std::pair<std::int32_t, std::int32_t>> paragraph_units;  // the paragraphs in units
  bool odd = false;
};

BidiAnalysis::BidiAnalysis(std::string_view text, std::optional<std::uint8_t> paragraph_level)
    : impl_(std::make_unique<Impl>(text)) {
  Impl& m = *impl_;
  const std::u16string& units = m.utf16.units;
  const std::uint8_t given = std::min<std::uint8_t>(paragraph_level.value_or(0), UBIDI_MAX_EXPLICIT_LEVEL);
  const auto fall_back = [&] {
    // One paragraph at the given level (left to right when automatic) with no analysis behind it.
    m.para.reset();
    m.levels.assign(units.size(), given);
    m.paragraphs.clear();
    m.paragraph_units.clear();
    if (!units.empty()) {
      m.paragraphs.push_back({0, m.size, given});
      m.paragraph_units.emplace_back(0, static_cast<std::int32_t>(units.size()));
    }
    m.odd = given % 2 == 1 && !units.empty();
  };
  if (units.size() > std::size_t(std::numeric_limits<std::int32_t>::max() / 2)) {
    fall_back();
    return;
  }
  const auto length = static_cast<std::int32_t>(units.size());
  UErrorCode err = U_ZERO_ERROR;
  m.para.reset(ubidi_openSized(length, 0, &err));
  if (U_SUCCESS(err) && m.para) {
    const UBiDiLevel level = paragraph_level ? given : UBIDI_DEFAULT_LTR;
    ubidi_setPara(m.para.get(), reinterpret_cast<const UChar*>(units.data()), length, level, nullptr, &err);
  }
  if (U_FAILURE(err) || !m.para) {
    fall_back();
    return;
  }
  const UBiDiLevel* levels = length > 0 ? ubidi_getLevels(m.para.get(), &err) : nullptr;
  if (U_FAILURE(err) || (length > 0 && levels == nullptr)) {
    fall_back();
    return;
  }
  m.levels.assign(levels, levels + length);
  m.odd = std::ranges::any_of(m.levels, [](std::uint8_t l) { return l % 2 == 1; });
  const std::int32_t count = ubidi_countParagraphs(m.para.get());
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t start = 0, limit = 0;
    UBiDiLevel level = 0;
    UErrorCode e = U_ZERO_ERROR;
    ubidi_getParagraphByIndex(m.para.get(), i, &start, &limit, &level, &e);
    if (U_FAILURE(e) || start >= limit) continue;
    m.paragraphs.push_back({m.utf16.byte_of_unit[static_cast<std::size_t>(start)],
                            m.utf16.byte_of_unit[static_cast<std::size_t>(limit)], level});
    m.paragraph_units.emplace_back(start, limit);
  }
}

BidiAnalysis::~BidiAnalysis() = default;
BidiAnalysis::BidiAnalysis(BidiAnalysis&&) noexcept = default;
BidiAnalysis& BidiAnalysis::operator=(BidiAnalysis&&) noexcept = default;

std::size_t BidiAnalysis::size() const { return impl_->size; }
const std::vector<BidiAnalysis::Paragraph>& BidiAnalysis::paragraphs() const { return impl_->paragraphs; }

const BidiAnalysis::Paragraph* BidiAnalysis::paragraph_at(std::size_t byte) const {
  const auto& ps = impl_->paragraphs;
  // The first paragraph that ends after the byte.
  const auto it = std::ranges::upper_bound(ps, byte, {}, &Paragraph::end);
  if (it == ps.end() || it->begin > byte) return nullptr;
  return &*it;
}

std::uint8_t BidiAnalysis::level(std::size_t byte) const {
  const Impl& m = *impl_;
  if (byte >= m.size) return 0;
  const std::uint32_t unit = m.utf16.unit_of_byte[byte];
  return unit < m.levels.size() ? m.levels[unit] : 0;
}

bool BidiAnalysis::has_odd_level() const { return impl_->odd; }

std::vector<BidiAnalysis::Run> BidiAnalysis::visual_runs(std::size_t begin, std::size_t end) const {
  const Impl& m = *impl_;
  std::vector<Run> out;
  end = std::min(end, m.size);
  if (begin >= end) return out;
  const auto& byte_of = m.utf16.byte_of_unit;
  const auto ub = static_cast<std::int32_t>(m.utf16.unit_of_byte[begin]);
  const auto ue = static_cast<std::int32_t>(m.utf16.unit_of_byte[end]);
  for (std::size_t p = 0; p < m.paragraph_units.size(); ++p) {
    const auto [ps, pl] = m.paragraph_units[p];
    const std::int32_t s = std::max(ub, ps), e = std::min(ue, pl);
    if (s >= e) continue;
    const auto run_of = [&](std::int32_t a, std::int32_t b, std::uint8_t level) {
      return Run{byte_of[static_cast<std::size_t>(a)], byte_of[static_cast<std::size_t>(b)], level};
    };
    bool done = false;
    if (m.para) {
      UErrorCode err = U_ZERO_ERROR;
      if (!m.line) m.line.reset(ubidi_open());
      if (m.line) ubidi_setLine(m.para.get(), s, e, m.line.get(), &err);
      const std::int32_t runs = m.line && U_SUCCESS(err) ? ubidi_countRuns(m.line.get(), &err) : -1;
      if (U_SUCCESS(err) && runs >= 0) {
        for (std::int32_t i = 0; i < runs; ++i) {
          std::int32_t start = 0, length = 0;
          ubidi_getVisualRun(m.line.get(), i, &start, &length);
          if (length <= 0) continue;
          const UBiDiLevel level = ubidi_getLevelAt(m.line.get(), start);
          out.push_back(run_of(s + start, s + start + length, level));
        }
        done = true;
      }
    }
    if (!done) {
      // The paragraph's own levels in logical order (rule L1 and L2 need ICU).
      out.push_back(run_of(s, e, m.paragraphs[p].level));
    }
  }
  return out;
}

}  // namespace qv::ui::rtl
