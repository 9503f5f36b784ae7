// The PDF/X-4 colour scan, the second file of the module that sees libqpdf (after pdf_import.cpp,
// whose notes on the library hold here too): every page's content, forms, images, shadings, patterns
// and transparency groups walked for device RGB. Everything qpdf throws on a damaged object makes
// the scan pass that object over; only std::bad_alloc goes on to the caller.
//
// Findings about the library that shaped this file:
// - Its content parser (parseContentStream) makes an object of every token; on a 200 MB export that
//   took as long as `qpdf --check`. Content is read here with its tokenizer instead, and only the
//   operand an operator needs is kept.
// - The tokenizer reads an inline image's data only when told to after "ID" (expectInlineImage,
//   after the one white-space byte that ends "ID"); the dictionary before it arrives as plain tokens.
#include "pdf/detail/pdfx_scan.hpp"
#include "pdf/detail/capped_sink.hpp"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFTokenizer.hh>
#undef POINTERHOLDER_TRANSITION

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qv::pdf::detail {
namespace {

// Content deeper than this is not scanned, and a form drawn from deeper than kMaxFormDepth is not
// entered: a chain of 16 forms drawing one another is scanned whole, the 17th is not.
constexpr int kMaxContentDepth = 16;
constexpr int kMaxFormDepth = 15;
// A page's ancestors searched for inherited /Resources.
constexpr int kMaxParents = 64;
// Decoded bytes: one stream past kStreamCap is passed over as one that does not decode, and the
// scan decodes at most kBudgetBase plus kBudgetPerByte times the file's size in all, so a small
// stream that inflates to gigabytes, or a form drawn in many contexts, cannot hold the export up.
constexpr std::size_t kStreamCap = std::size_t{64} << 20;
constexpr std::size_t kBudgetBase = std::size_t{256} << 20;
constexpr std::size_t kBudgetPerByte = 32;

bool is_name(QPDFObjectHandle h, const char* name) { return h.isName() && h.getName() == name; }

bool is_rgb_name(QPDFObjectHandle h) { return is_name(h, "/RGB") || is_name(h, "/DeviceRGB"); }

// The name RGB or DeviceRGB, or an Indexed space over one of them.
bool is_device_rgb(QPDFObjectHandle h) {
  if (is_rgb_name(h)) return true;
  if (!h.isArray() || h.getArrayNItems() < 2) return false;
  QPDFObjectHandle base = h.getArrayItem(0);
  return (is_name(base, "/I") || is_name(base, "/Indexed")) && is_rgb_name(h.getArrayItem(1));
}

// A resource dictionary and the one it falls back to. A lookup that leaves a node for its parent
// marks the node: a form whose own node stays unmarked found everything it drew in its own
// resources, so what it gives does not depend on where it is drawn.
struct Resources {
  QPDFObjectHandle dict;
  const Resources* parent = nullptr;
  mutable bool left = false;
};

QPDFObjectHandle lookup(const Resources* r, const char* category, const std::string& name, bool mark = true) {
  for (; r != nullptr; r = r->parent) {
    QPDFObjectHandle dict = r->dict;
    if (dict.isDictionary()) {
      QPDFObjectHandle cat = dict.getKey(category);
      if (cat.isDictionary() && cat.hasKey(name)) {
        QPDFObjectHandle v = cat.getKey(name);
        if (!v.isNull()) return v;
      }
    }
    if (mark) r->left = true;
  }
  return QPDFObjectHandle::newNull();
}

bool has_default_rgb(const Resources* r) { return !lookup(r, "/ColorSpace", "/DefaultRGB", false).isNull(); }

long long int_of(QPDFObjectHandle h) { return h.isInteger() ? h.getIntValue() : 0; }

// What a form gives wherever it is drawn in the same context: its hits in order and the forms and
// images it marks seen.
struct Walked {
  std::vector<std::string> hits;
  std::vector<QPDFObjGen> seen;
};

// The hits and seen objects of a form being walked, kept while it is on the stack so it can be
// replayed. `whole` turns false when the walk was cut short by the depth limit or met a form it
// could not replay: such a walk is not reused.
struct Frame {
  Walked walked;
  std::set<std::string> have;
  bool whole = true;
};

using Key = std::tuple<int, int, bool, int>;  // object, generation, DefaultRGB above, depth

class Scan;

// One page's state: its hits (distinct, in order) and the forms and images already visited on it.
class RgbScan {
 public:
  explicit RgbScan(Scan& scan) : scan_(scan) {}

  void add(const std::string& text) {
    if (have_.insert(text).second) hits.push_back(text);
    to_frames(text);
  }
  void group(QPDFObjectHandle group, const Resources* res);
  void form(QPDFObjectHandle form, const Resources* parent, int depth);
  void image(QPDFObjectHandle image, bool default_rgb);
  void shading(QPDFObjectHandle shading, bool default_rgb);
  void content(const std::string& bytes, const Resources* res, int depth);

  std::vector<std::string> hits;

 private:
  friend class ContentOps;
  void to_frames(const std::string& text) {
    for (Frame* f : frames_) {
      if (f->have.insert(text).second) f->walked.hits.push_back(text);
    }
  }
  void mark_seen(QPDFObjGen og) {
    seen_.insert(og);
    for (Frame* f : frames_) f->walked.seen.push_back(og);
  }
  void cut_short() {
    for (Frame* f : frames_) f->whole = false;
  }
  std::optional<std::string> image_hit(QPDFObjectHandle image);

  Scan& scan_;
  std::set<std::string> have_;
  std::set<QPDFObjGen> seen_;
  std::vector<Frame*> frames_;
  std::set<QPDFObjGen> on_stack_;
};

class Scan {
 public:
  Scan(QPDF& pdf, std::size_t file_size, bool reuse)
      : pdf(pdf), budget(kBudgetBase + kBudgetPerByte * file_size), reuse(reuse) {}

  // The stream's decoded data within the caps; none when it does not decode or is past them.
  std::optional<std::string> decode(QPDFObjectHandle stream) {
    if (!stream.isStream() || budget == 0) return std::nullopt;
    std::string out;
    CappedSink sink(out, std::min(kStreamCap, budget));
    bool attempted = false;
    bool ok = false;
    try {
      ok = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_generalized, true, false);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      ok = false;
    }
    budget -= std::min(budget, out.size());
    if (!ok || sink.over) return std::nullopt;
    return out;
  }

  QPDF& pdf;
  std::size_t budget;
  bool reuse;
  std::map<Key, Walked> walked;
};

// The operators of one content stream, acted on as they come. Only the operand the scan needs is
// kept: the name just before an operator, and of an inline image the colour space of its dictionary.
class ContentOps {
 public:
  ContentOps(RgbScan& scan, const Resources* res, int depth)
      : scan_(scan), res_(res), depth_(depth), default_rgb_(has_default_rgb(res)) {}

  // What an operand is, as far as the scan asks: a name, an array with its first two elements'
  // names (empty when not names), or something else.
  struct Operand {
    enum Kind { other, name, array } kind = other;
    std::string value, first, second;
  };

  void run(const std::string& bytes) {
    // The tokenizer reads the decoded bytes where they are.
    Buffer buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())), bytes.size());
    auto input = std::make_shared<BufferInputSource>("content", &buffer);
    QPDFTokenizer tokenizer;
    tokenizer.allowEOF();
    int nesting = 0;
    for (;;) {
      const QPDFTokenizer::Token t = tokenizer.readToken(input, "content", true);
      const QPDFTokenizer::token_type_e type = t.getType();
      if (type == QPDFTokenizer::tt_eof) return;
      if (type == QPDFTokenizer::tt_array_open || type == QPDFTokenizer::tt_dict_open) {
        if (nesting == 0) {
          operands_.emplace_back();
          if (type == QPDFTokenizer::tt_array_open) operands_.back().kind = Operand::array;
          seen_in_array_ = 0;
        }
        ++nesting;
        continue;
      }
      if (type == QPDFTokenizer::tt_array_close || type == QPDFTokenizer::tt_dict_close) {
        nesting = nesting > 0 ? nesting - 1 : 0;
        continue;
      }
      if (nesting > 0) {
        // Inside an operand: only an array's first two elements are noted.
        Operand& o = operands_.back();
        if (o.kind == Operand::array && nesting == 1 && seen_in_array_ < 2) {
          (seen_in_array_ == 0 ? o.first : o.second) = type == QPDFTokenizer::tt_name ? t.getValue() : std::string();
          ++seen_in_array_;
        }
        continue;
      }
      if (type == QPDFTokenizer::tt_word) {
        const std::string& op = t.getValue();
        if (op == "ID") {
          // The dictionary is the operands since BI; then the data up to EI, taken whole.
          inline_dict_ = std::move(operands_);
          operands_.clear();
          char skip = 0;
          input->read(&skip, 1);
          tokenizer.expectInlineImage(input);
          after_image_ = tokenizer.readToken(input, "inline image", true).getType() == QPDFTokenizer::tt_inline_image;
          continue;
        }
        act(op);
        if (op == "EI" || op == "BI") inline_dict_.clear();
        after_image_ = false;
        operands_.clear();
        continue;
      }
      Operand o;
      if (type == QPDFTokenizer::tt_name) {
        o.kind = Operand::name;
        o.value = t.getValue();
      }
      operands_.push_back(std::move(o));
      // A stream of operands without operators is held to the last few.
      if (operands_.size() > 64) operands_.erase(operands_.begin(), operands_.begin() + 32);
    }
  }

 private:
  // The name the operator takes, when its last operand is one.
  const std::string* name() const {
    return !operands_.empty() && operands_.back().kind == Operand::name ? &operands_.back().value : nullptr;
  }
  QPDFObjectHandle resource(const char* category) const {
    const std::string* n = name();
    return n == nullptr ? QPDFObjectHandle::newNull() : lookup(res_, category, *n);
  }

  bool inline_rgb() const {
    const Operand* space = nullptr;
    for (const char* key : {"/CS", "/ColorSpace"}) {
      for (std::size_t i = 0; i + 1 < inline_dict_.size() && space == nullptr; i += 2) {
        const Operand& k = inline_dict_[i];
        if (k.kind == Operand::name && k.value == key) space = &inline_dict_[i + 1];
      }
      if (space != nullptr) break;
    }
    if (space == nullptr) return false;
    if (space->kind == Operand::array) {
      return (space->first == "/I" || space->first == "/Indexed") &&
             (space->second == "/RGB" || space->second == "/DeviceRGB");
    }
    if (space->kind != Operand::name) return false;
    static const std::set<std::string> direct = {"/G", "/RGB", "/CMYK", "/DeviceRGB", "/DeviceCMYK", "/DeviceGray"};
    if (direct.count(space->value) != 0) return space->value == "/RGB" || space->value == "/DeviceRGB";
    return is_device_rgb(lookup(res_, "/ColorSpace", space->value));
  }

  void act(const std::string& op) {
    try {
      dispatch(op);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      // A damaged resource is passed over; the operators after it are still scanned.
    }
  }

  void dispatch(const std::string& op) {
    if (op == "EI") {
      if (!default_rgb_ && after_image_ && inline_rgb()) scan_.add("an RGB inline image");
    } else if (op == "CS" || op == "cs") {
      if (default_rgb_) return;
      const std::string* n = name();
      if (n == nullptr) return;
      if (*n == "/DeviceRGB" || is_device_rgb(resource("/ColorSpace"))) scan_.add("RGB fills or strokes");
    } else if (op == "RG" || op == "rg") {
      if (!default_rgb_) scan_.add("RGB fills or strokes");
    } else if (op == "Do") {
      QPDFObjectHandle x = resource("/XObject");
      if (!x.isStream()) return;
      QPDFObjectHandle subtype = x.getDict().getKey("/Subtype");
      if (is_name(subtype, "/Form")) {
        scan_.form(x, res_, depth_);
      } else if (is_name(subtype, "/Image")) {
        scan_.image(x, default_rgb_);
      }
    } else if (op == "gs") {
      QPDFObjectHandle gs = resource("/ExtGState");
      if (!gs.isDictionary()) return;
      QPDFObjectHandle mask = gs.getKey("/SMask");
      if (!mask.isDictionary()) return;
      QPDFObjectHandle g = mask.getKey("/G");
      if (g.isStream()) scan_.form(g, res_, depth_);
    } else if (op == "sh") {
      scan_.shading(resource("/Shading"), default_rgb_);
    } else if (op == "SCN" || op == "scn") {
      QPDFObjectHandle pattern = resource("/Pattern");
      if (pattern.isStream()) {
        scan_.form(pattern, res_, depth_);
      } else if (pattern.isDictionary()) {
        scan_.shading(pattern.getKey("/Shading"), default_rgb_);
      }
    }
  }

  RgbScan& scan_;
  const Resources* res_;
  int depth_;
  bool default_rgb_;
  std::vector<Operand> operands_;
  std::vector<Operand> inline_dict_;
  int seen_in_array_ = 0;
  bool after_image_ = false;
};

void RgbScan::group(QPDFObjectHandle group, const Resources* res) {
  if (!group.isDictionary() || has_default_rgb(res)) return;
  if (is_device_rgb(group.getKey("/CS"))) add("a transparency group blending in RGB");
}

void RgbScan::content(const std::string& bytes, const Resources* res, int depth) {
  if (depth > kMaxContentDepth) {
    cut_short();
    return;
  }
  ContentOps ops(*this, res, depth);
  try {
    ops.run(bytes);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // Content that stops parsing keeps what was found before the fault.
  }
}

void RgbScan::form(QPDFObjectHandle form, const Resources* parent, int depth) {
  if (depth > kMaxFormDepth) {
    cut_short();
    return;
  }
  const QPDFObjGen og = form.getObjGen();
  const bool above = has_default_rgb(parent);
  const Key key{og.getObj(), og.getGen(), above, depth};
  const bool reusable = scan_.reuse && og.getObj() != 0;
  if (seen_.count(og) != 0) {
    // Drawn before on this page: nothing new for the page, but a form being walked around it gives
    // what this one gives, so its replay holds it too.
    const auto it = reusable && on_stack_.count(og) == 0 ? scan_.walked.find(key) : scan_.walked.end();
    if (it == scan_.walked.end()) {
      cut_short();
      return;
    }
    for (const std::string& h : it->second.hits) to_frames(h);
    for (Frame* f : frames_) {
      f->walked.seen.push_back(og);
      f->walked.seen.insert(f->walked.seen.end(), it->second.seen.begin(), it->second.seen.end());
    }
    return;
  }
  if (reusable) {
    if (const auto it = scan_.walked.find(key); it != scan_.walked.end()) {
      mark_seen(og);
      for (const QPDFObjGen& s : it->second.seen) mark_seen(s);
      for (const std::string& h : it->second.hits) add(h);
      return;
    }
  }
  mark_seen(og);
  QPDFObjectHandle dict = form.getDict();
  QPDFObjectHandle own = dict.getKey("/Resources");
  const Resources res{own.isDictionary() ? own : QPDFObjectHandle::newNull(), parent};
  Frame frame;
  frames_.push_back(&frame);
  on_stack_.insert(og);
  const auto pop = [&] {
    frames_.pop_back();
    on_stack_.erase(og);
  };
  try {
    QPDFObjectHandle g = dict.getKey("/Group");
    if (g.isDictionary()) group(g, &res);
    if (const auto data = scan_.decode(form)) content(*data, &res, depth + 1);
  } catch (...) {
    pop();
    throw;
  }
  pop();
  if (reusable && frame.whole && !res.left) scan_.walked.emplace(key, std::move(frame.walked));
}

std::optional<std::string> RgbScan::image_hit(QPDFObjectHandle image) {
  QPDFObjectHandle dict = image.getDict();
  QPDFObjectHandle mask = dict.getKey("/ImageMask");
  if (mask.isBool() && mask.getBoolValue()) return std::nullopt;
  if (!is_device_rgb(dict.getKey("/ColorSpace"))) return std::nullopt;
  return "an RGB image (object " + std::to_string(image.getObjGen().getObj()) + ", " +
         std::to_string(int_of(dict.getKey("/Width"))) + " \u00d7 " + std::to_string(int_of(dict.getKey("/Height"))) +
         " px)";
}

void RgbScan::image(QPDFObjectHandle image, bool default_rgb) {
  if (default_rgb) return;
  const QPDFObjGen og = image.getObjGen();
  if (seen_.count(og) != 0) {
    // As for a form seen before: a form walked around it still counts it.
    if (frames_.empty()) return;
    const auto hit = image_hit(image);
    if (hit) to_frames(*hit);
    for (Frame* f : frames_) f->walked.seen.push_back(og);
    return;
  }
  mark_seen(og);
  if (const auto hit = image_hit(image)) add(*hit);
}

void RgbScan::shading(QPDFObjectHandle shading, bool default_rgb) {
  if (default_rgb) return;
  QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
  if (!dict.isDictionary()) return;
  if (is_device_rgb(dict.getKey("/ColorSpace"))) add("RGB gradients");
}

QPDFObjectHandle inherited_resources(QPDFObjectHandle page) {
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle node = page;
  for (int i = 0; i <= kMaxParents && node.isDictionary(); ++i) {
    QPDFObjectHandle r = node.getKey("/Resources");
    if (r.isDictionary()) return r;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

// The page's content streams decoded and joined with a line feed (a stream may end inside a token);
// none when there are none or one does not decode.
std::optional<std::string> page_content(Scan& scan, QPDFObjectHandle page) {
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isStream()) return scan.decode(contents);
  if (!contents.isArray()) return std::nullopt;
  std::string joined;
  const int n = contents.getArrayNItems();
  for (int i = 0; i < n; ++i) {
    const auto part = scan.decode(contents.getArrayItem(i));
    if (!part) continue;
    if (!joined.empty()) joined += '\n';
    joined += *part;
  }
  return joined;
}

// True when the catalog names a PDF/X output intent whose destination profile is CMYK.
bool has_cmyk_intent(QPDF& pdf) {
  QPDFObjectHandle intents = pdf.getRoot().getKey("/OutputIntents");
  if (!intents.isArray()) return false;
  const int n = intents.getArrayNItems();
  for (int i = 0; i < n; ++i) {
    QPDFObjectHandle intent = intents.getArrayItem(i);
    if (!intent.isDictionary() || !is_name(intent.getKey("/S"), "/GTS_PDFX")) continue;
    QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
    if (profile.isStream() && int_of(profile.getDict().getKey("/N")) == 4) return true;
  }
  return false;
}

}  // namespace

RgbPages device_rgb_pages(const std::uint8_t* data, std::size_t size, bool reuse) {
  RgbPages out;
  QPDF pdf;
  std::vector<QPDFObjectHandle> pages;
  try {
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("checked file", reinterpret_cast<const char*>(data), size, "");
    pages = pdf.getAllPages();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return out;
  }
  out.readable = true;
  try {
    if (!has_cmyk_intent(pdf)) return out;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return out;
  }
  Scan scan(pdf, size, reuse);
  out.pages.reserve(pages.size());
  for (QPDFObjectHandle& page : pages) {
    RgbScan page_scan(scan);
    try {
      const Resources res{inherited_resources(page), nullptr};
      QPDFObjectHandle g = page.getKey("/Group");
      if (g.isDictionary()) page_scan.group(g, &res);
      if (const auto content = page_content(scan, page)) page_scan.content(*content, &res, 0);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      // A page that cannot be read keeps what was found on it.
    }
    out.pages.push_back(std::move(page_scan.hits));
  }
  return out;
}

}  // namespace qv::pdf::detail
