#pragma once
// The name of the paragraph style a paragraph format names. Every paragraph of a story holds one, and
// a story is copied for every edit of it: as a std::string, a name past the small-string size
// ("[Basic Paragraph]" is) made one allocation per paragraph per copy and one free per paragraph when
// the copy went, milliseconds for a long story. A StyleName shares its text instead: a copy takes a
// reference, so the formats of a copied story share their names with the story they came from until
// one of them is given another name. It reads as the std::string it holds (a const reference to it,
// or a string view) and compares, orders and hashes by that text alone, so which copies share their
// storage never shows.
#include <compare>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qv {

class StyleName {
 public:
  StyleName() = default;
  StyleName(std::string text) : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  StyleName(std::string_view text) : StyleName(std::string(text)) {}
  StyleName(const char* text) : StyleName(std::string(text)) {}
  StyleName(const StyleName&) = default;
  // A moved-from name is empty (its pointer null), as a moved-from std::string in practice is.
  StyleName(StyleName&&) noexcept = default;
  StyleName& operator=(const StyleName&) = default;
  StyleName& operator=(StyleName&&) noexcept = default;
  StyleName& operator=(std::string text) { return *this = StyleName(std::move(text)); }
  StyleName& operator=(std::string_view text) { return *this = StyleName(text); }
  StyleName& operator=(const char* text) { return *this = StyleName(text); }

  const std::string& str() const noexcept { return text_ ? *text_ : no_text(); }
  operator const std::string&() const noexcept { return str(); }
  operator std::string_view() const noexcept { return str(); }

  bool empty() const noexcept { return !text_ || text_->empty(); }
  std::size_t size() const noexcept { return str().size(); }
  std::size_t length() const noexcept { return str().size(); }
  const char* data() const noexcept { return str().data(); }
  const char* c_str() const noexcept { return str().c_str(); }
  std::string::const_iterator begin() const noexcept { return str().begin(); }
  std::string::const_iterator end() const noexcept { return str().end(); }
  bool starts_with(std::string_view s) const noexcept { return std::string_view(str()).starts_with(s); }
  bool ends_with(std::string_view s) const noexcept { return std::string_view(str()).ends_with(s); }
  std::string substr(std::size_t pos, std::size_t n = std::string::npos) const { return str().substr(pos, n); }

  // Whether the two names share their text (copies of one name do): equal without comparing it.
  bool shares_with(const StyleName& other) const noexcept { return text_ == other.text_; }

  friend bool operator==(const StyleName& a, const StyleName& b) noexcept {
    return a.text_ == b.text_ || a.str() == b.str();
  }
  friend bool operator==(const StyleName& a, const std::string& b) noexcept { return a.str() == b; }
  friend bool operator==(const StyleName& a, std::string_view b) noexcept { return a.str() == b; }
  friend bool operator==(const StyleName& a, const char* b) noexcept { return a.str() == b; }
  friend std::strong_ordering operator<=>(const StyleName& a, const StyleName& b) noexcept {
    return a.str() <=> b.str();
  }
  friend std::strong_ordering operator<=>(const StyleName& a, const std::string& b) noexcept { return a.str() <=> b; }
  friend std::strong_ordering operator<=>(const StyleName& a, std::string_view b) noexcept {
    return std::string_view(a.str()) <=> b;
  }
  friend std::strong_ordering operator<=>(const StyleName& a, const char* b) noexcept {
    return std::string_view(a.str()) <=> std::string_view(b);
  }
  friend std::string operator+(const StyleName& a, std::string_view b) { return a.str() + std::string(b); }
  friend std::string operator+(std::string_view a, const StyleName& b) { return std::string(a) + b.str(); }

 private:
  static const std::string& no_text() noexcept {
    static const std::string none;
    return none;
  }
  std::shared_ptr<const std::string> text_;  // null: the empty name
};

}  // namespace qv

template <>
struct std::hash<qv::StyleName> {
  std::size_t operator()(const qv::StyleName& n) const noexcept { return std::hash<std::string_view>()(n.str()); }
};
