// The one file of the renderer that sees libqpdf, built alone as a plugin (pdf_reader.hpp says why): the page tree and the page geometry of a PDF in memory, and its
// optional content groups with the catalog text an update writes to switch them. Everything qpdf
// throws (damaged objects, an xref it cannot rebuild, a wrong password) becomes "nothing" here.
//
// Findings about the library that shaped this file:
// - Its headers do not compile as C++20 or later under clang (JSON.hh destroys a vector of a type
//   still incomplete there), so this file is compiled as C++17 and its header keeps to C++17.
// - QPDF::getAllPages walks the page tree by recursion, one native frame per level, so a file of a
//   few megabytes holding a very deep page tree exhausts the stack. The tree is walked here instead,
//   with an explicit stack and a visited set (so a loop or a shared kid is seen once), which also
//   carries the inherited attributes down.
// - Warnings are printed to standard error unless suppressed.
// - Strings of an encrypted file come out of qpdf decrypted, so text written again into the file must
//   be encrypted anew, with the key of the object it is written in (QPDF::compute_data_key over the
//   file key; RC4 and AES-CBC from QPDFCryptoProvider). isEncrypted reports the string method as
//   none for files older than crypt filters (V below 4), whose strings are RC4. Strings of the
//   trailer and of a direct /Encrypt dictionary are not encrypted and qpdf hands them out as stored.
// - getKeys leaves out entries whose value is null, as readers treat them as absent.
#include "render/detail/pdf_reader.hpp"

// Without this the headers warn that the old PointerHolder type is still in use.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoImpl.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#undef POINTERHOLDER_TRANSITION

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::detail {
namespace {

constexpr PdfBox kLetter{0, 0, 612, 792};

// A rectangle from an array of four finite numbers, normalised; nothing for anything else.
std::optional<PdfBox> rect_of(QPDFObjectHandle h) {
  if (!h.isArray() || h.getArrayNItems() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle e = h.getArrayItem(i);
    if (!e.isNumber()) return std::nullopt;
    v[i] = e.getNumericValue();
    if (!std::isfinite(v[i])) return std::nullopt;
  }
  return PdfBox{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

// The attributes a page takes from its ancestors when it lacks them.
struct Inherited {
  QPDFObjectHandle media;
  QPDFObjectHandle crop;
  QPDFObjectHandle rotate;
};

QPDFObjectHandle own_or(QPDFObjectHandle dict, const char* key, QPDFObjectHandle inherited) {
  if (dict.hasKey(key)) return dict.getKey(key);
  return inherited;
}

PdfPageRecord geometry_of(QPDFObjectHandle page, const Inherited& from) {
  PdfPageRecord g;
  QPDFObjectHandle media = own_or(page, "/MediaBox", from.media);
  g.media = (media.isInitialized() ? rect_of(media) : std::nullopt).value_or(kLetter);
  QPDFObjectHandle crop = own_or(page, "/CropBox", from.crop);
  const PdfBox crop_rect = (crop.isInitialized() ? rect_of(crop) : std::nullopt).value_or(g.media);
  g.visible = intersect(crop_rect, g.media);
  QPDFObjectHandle unit = page.getKey("/UserUnit");
  if (unit.isNumber()) {
    const double u = unit.getNumericValue();
    if (std::isfinite(u) && u > 0) g.unit = u;
  }
  QPDFObjectHandle rotate = own_or(page, "/Rotate", from.rotate);
  if (rotate.isInitialized() && rotate.isInteger()) {
    const long long r = rotate.getIntValue() % 360;
    const int norm = static_cast<int>(r < 0 ? r + 360 : r);
    if (norm % 90 == 0) g.rotate = norm;
  }
  const char* keys[3] = {"/TrimBox", "/BleedBox", "/ArtBox"};
  for (int i = 0; i < 3; ++i) {
    if (const std::optional<PdfBox> own = rect_of(page.getKey(keys[i]))) g.boxes[i] = intersect(*own, g.media);
  }
  if (page.isIndirect()) {
    g.object = page.getObjectID();
    g.generation = page.getGeneration();
  }
  return g;
}

// Walks the page tree in document order and stops at page `stop` (when given), handing out its
// geometry; gives the number of pages seen. Each tree node is visited once whatever refers to it
// again, so the work is bounded by the objects in the file.
struct Walk {
  std::uint64_t count = 0;
  std::optional<PdfPageRecord> found;
};

// The pages in order, counted; with `stop` the walk ends at that page and gives its geometry, with
// `all` it gives every page's.
Walk walk_pages(QPDF& pdf, std::optional<std::uint64_t> stop, std::vector<PdfPageRecord>* all = nullptr) {
  Walk out;
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (!root.isDictionary()) return out;
  struct Frame {
    QPDFObjectHandle node;
    Inherited inherited;
  };
  std::vector<Frame> stack{{root, {}}};
  std::set<QPDFObjGen> seen;
  while (!stack.empty()) {
    Frame f = std::move(stack.back());
    stack.pop_back();
    if (!f.node.isDictionary()) continue;
    const QPDFObjGen og = f.node.getObjGen();
    if (og.isIndirect() && !seen.insert(og).second) continue;
    QPDFObjectHandle kids = f.node.getKey("/Kids");
    QPDFObjectHandle type = f.node.getKey("/Type");
    const bool is_page = type.isName() && type.getName() == "/Page";
    if (!is_page && kids.isArray()) {
      Inherited next{own_or(f.node, "/MediaBox", f.inherited.media), own_or(f.node, "/CropBox", f.inherited.crop),
                     own_or(f.node, "/Rotate", f.inherited.rotate)};
      const int n = kids.getArrayNItems();
      for (int i = n - 1; i >= 0; --i) stack.push_back({kids.getArrayItem(i), next});
      continue;
    }
    if (stop && out.count == *stop) {
      out.found = geometry_of(f.node, f.inherited);
      ++out.count;
      return out;
    }
    if (all != nullptr) all->push_back(geometry_of(f.node, f.inherited));
    ++out.count;
  }
  return out;
}

// Runs `body` on the opened file; nothing when the bytes are no PDF, cannot be opened, or anything
// in them throws (short of running out of memory).
template <typename F>
auto with_pdf(const std::uint8_t* data, std::size_t size, F&& body) -> decltype(body(std::declval<QPDF&>())) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("placed file", reinterpret_cast<const char*>(data), size, "");
    return body(pdf);
  } catch (const std::bad_alloc&) {
    // Running out of memory ends the program, as it does everywhere else; it is no damaged file.
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<PdfLayerRecord> ocgs(QPDF& pdf) {
  std::vector<PdfLayerRecord> out;
  QPDFObjectHandle props = pdf.getRoot().getKey("/OCProperties");
  if (!props.isDictionary()) return out;
  QPDFObjectHandle groups = props.getKey("/OCGs");
  if (!groups.isArray()) return out;
  bool base_off = false;
  std::set<long long> on, off;
  QPDFObjectHandle d = props.getKey("/D");
  if (d.isDictionary()) {
    QPDFObjectHandle base = d.getKey("/BaseState");
    base_off = base.isName() && base.getName() == "/OFF";
    const auto collect = [](QPDFObjectHandle list, std::set<long long>& into) {
      if (!list.isArray()) return;
      const int n = list.getArrayNItems();
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle e = list.getArrayItem(i);
        if (e.isIndirect()) into.insert(e.getObjectID());
      }
    };
    collect(d.getKey("/ON"), on);
    collect(d.getKey("/OFF"), off);
  }
  const int n = groups.getArrayNItems();
  for (int i = 0; i < n; ++i) {
    QPDFObjectHandle g = groups.getArrayItem(i);
    if (!g.isIndirect() || !g.isDictionary()) continue;
    PdfLayerRecord r;
    r.object = g.getObjectID();
    r.generation = g.getGeneration();
    QPDFObjectHandle name = g.getKey("/Name");
    if (name.isString()) r.name = name.getStringValue();
    r.visible = base_off ? on.count(r.object) > 0 : off.count(r.object) == 0;
    out.push_back(std::move(r));
  }
  return out;
}

// Encrypts strings for one object as the file's string crypt filter does; plain when the file is
// not encrypted or its strings are not.
class StringCrypt {
 public:
  // Nothing when the file's string encryption is of a kind this does not know.
  static std::optional<StringCrypt> for_object(QPDF& pdf, long long object, int generation) {
    StringCrypt c;
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e stream = QPDF::e_none, string = QPDF::e_none, file = QPDF::e_none;
    if (!pdf.isEncrypted(R, P, V, stream, string, file)) return c;
    // Before crypt filters (V 4) every string is RC4; qpdf then reports the methods as none.
    if (V < 4) string = QPDF::e_rc4;
    if (string == QPDF::e_none) return c;
    if (string != QPDF::e_rc4 && string != QPDF::e_aes && string != QPDF::e_aesv3) return std::nullopt;
    c.aes_ = string != QPDF::e_rc4;
    c.key_ = QPDF::compute_data_key(pdf.getEncryptionKey(), static_cast<int>(object), generation, c.aes_, V, R);
    c.crypto_ = QPDFCryptoProvider::getImpl();
    return c;
  }

  std::string operator()(const std::string& plain) const {
    if (!crypto_) return plain;
    const auto* key = reinterpret_cast<const unsigned char*>(key_.data());
    if (!aes_) {
      std::string out(plain.size(), '\0');
      crypto_->RC4_init(key, static_cast<int>(key_.size()));
      crypto_->RC4_process(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                           reinterpret_cast<unsigned char*>(out.data()));
      crypto_->RC4_finalize();
      return out;
    }
    // AES-CBC: a random initialisation vector first, then the text padded to whole blocks, each pad
    // byte holding the pad's length.
    constexpr std::size_t kBlock = QPDFCryptoImpl::rijndael_buf_size;
    unsigned char iv[kBlock];
    crypto_->provideRandomData(iv, kBlock);
    std::string padded = plain;
    const std::size_t pad = kBlock - plain.size() % kBlock;
    padded.append(pad, static_cast<char>(pad));
    std::string out(reinterpret_cast<const char*>(iv), kBlock);
    unsigned char chain[kBlock];
    std::copy(iv, iv + kBlock, chain);
    crypto_->rijndael_init(true, key, key_.size(), true, chain);
    for (std::size_t at = 0; at < padded.size(); at += kBlock) {
      unsigned char in[kBlock], enc[kBlock];
      std::copy(padded.begin() + static_cast<std::ptrdiff_t>(at),
                padded.begin() + static_cast<std::ptrdiff_t>(at + kBlock), in);
      crypto_->rijndael_process(in, enc);
      out.append(reinterpret_cast<const char*>(enc), kBlock);
    }
    crypto_->rijndael_finalize();
    return out;
  }

 private:
  bool aes_ = false;
  std::string key_;
  std::shared_ptr<QPDFCryptoImpl> crypto_;
};

constexpr int kMaxWriteDepth = 64;

// Appends a value as PDF text, strings as hexadecimal through `crypt`, references as references;
// false for what cannot be written again (a value nested past kMaxWriteDepth, an unknown kind).
bool write_value(QPDFObjectHandle h, const StringCrypt& crypt, std::string& out, int depth = 0) {
  if (depth > kMaxWriteDepth) return false;
  if (h.isIndirect()) {
    out += std::to_string(h.getObjectID()) + " " + std::to_string(h.getGeneration()) + " R";
    return true;
  }
  if (h.isNull()) {
    out += "null";
  } else if (h.isBool()) {
    out += h.getBoolValue() ? "true" : "false";
  } else if (h.isInteger()) {
    out += std::to_string(h.getIntValue());
  } else if (h.isReal() || h.isName()) {
    out += h.unparse();
  } else if (h.isString()) {
    static const char* const kHex = "0123456789ABCDEF";
    out += '<';
    for (const unsigned char c : crypt(h.getStringValue())) {
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    out += '>';
  } else if (h.isArray()) {
    out += '[';
    const int n = h.getArrayNItems();
    for (int i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      if (!write_value(h.getArrayItem(i), crypt, out, depth + 1)) return false;
    }
    out += ']';
  } else if (h.isDictionary()) {
    out += "<<";
    for (const std::string& key : h.getKeys()) {
      out += QPDFObjectHandle::newName(key).unparse();
      out += ' ';
      if (!write_value(h.getKey(key), crypt, out, depth + 1)) return false;
    }
    out += ">>";
  } else {
    return false;
  }
  return true;
}

// The entries of a dictionary but the named ones, as PDF text.
bool write_entries(QPDFObjectHandle dict, const std::set<std::string>& except, const StringCrypt& crypt,
                   std::string& out) {
  if (!dict.isDictionary()) return true;
  for (const std::string& key : dict.getKeys()) {
    if (except.count(key)) continue;
    out += QPDFObjectHandle::newName(key).unparse();
    out += ' ';
    if (!write_value(dict.getKey(key), crypt, out, 1)) return false;
  }
  return true;
}

std::string reference(long long object, int generation) {
  return std::to_string(object) + " " + std::to_string(generation) + " R";
}

}  // namespace

std::optional<std::vector<PdfLayerRecord>> pdf_read_layers(const std::uint8_t* data, std::size_t size) {
  return with_pdf(data, size, [](QPDF& pdf) -> std::optional<std::vector<PdfLayerRecord>> { return ocgs(pdf); });
}

std::optional<PdfCatalogUpdate> pdf_catalog_update(
    const std::uint8_t* data, std::size_t size,
    const std::function<std::vector<long long>(const std::vector<PdfLayerRecord>&)>& choose_off) {
  return with_pdf(data, size, [&](QPDF& pdf) -> std::optional<PdfCatalogUpdate> {
    const std::vector<PdfLayerRecord> layers = ocgs(pdf);
    if (layers.empty()) return std::nullopt;
    QPDFObjectHandle root = pdf.getRoot();
    if (!root.getKey("/Pages").isIndirect()) return std::nullopt;
    QPDFObjectHandle trailer = pdf.getTrailer();
    PdfCatalogUpdate u;
    // A number no object of the file has: the trailer's /Size, unless the file holds higher numbers
    // than it admits.
    QPDFObjectHandle size_key = trailer.getKey("/Size");
    long long next = size_key.isInteger() ? size_key.getIntValue() : 1;
    const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
    if (!table.empty()) next = std::max<long long>(next, table.rbegin()->first.getObj() + 1LL);
    if (next < 1 || next > 2'000'000'000LL) return std::nullopt;
    u.object = next;
    const std::optional<StringCrypt> crypt = StringCrypt::for_object(pdf, u.object, 0);
    if (!crypt) return std::nullopt;

    const std::vector<long long> off_objects = choose_off(layers);
    const std::set<long long> off(off_objects.begin(), off_objects.end());
    std::string all, hidden;
    for (const PdfLayerRecord& l : layers) {
      const std::string ref = reference(l.object, l.generation);
      all += (all.empty() ? "" : " ") + ref;
      if (off.count(l.object)) hidden += (hidden.empty() ? "" : " ") + ref;
    }
    QPDFObjectHandle props = root.getKey("/OCProperties");
    std::string& c = u.catalog;
    c = "<<";
    if (!write_entries(root, {"/OCProperties"}, *crypt, c)) return std::nullopt;
    c += "/OCProperties<<";
    if (!write_entries(props, {"/OCGs", "/D"}, *crypt, c)) return std::nullopt;
    c += "/OCGs[" + all + "]/D<<";
    if (!write_entries(props.getKey("/D"), {"/BaseState", "/ON", "/OFF", "/AS"}, *crypt, c)) return std::nullopt;
    c += "/BaseState/ON/OFF[" + hidden + "]>>>>>>";

    const StringCrypt plain;
    for (const char* key : {"/Encrypt", "/ID", "/Info"}) {
      QPDFObjectHandle v = trailer.getKey(key);
      if (v.isNull()) continue;
      u.trailer_keys += key;
      u.trailer_keys += ' ';
      if (!write_value(v, plain, u.trailer_keys, 1)) return std::nullopt;
    }
    return u;
  });
}

std::optional<std::uint64_t> pdf_read_count(const std::uint8_t* data, std::size_t size) {
  return with_pdf(data, size, [](QPDF& pdf) -> std::optional<std::uint64_t> { return walk_pages(pdf, std::nullopt).count; });
}

std::optional<PdfPageRecord> pdf_read_page(const std::uint8_t* data, std::size_t size, std::uint64_t index) {
  return with_pdf(data, size, [&](QPDF& pdf) -> std::optional<PdfPageRecord> { return walk_pages(pdf, index).found; });
}

std::optional<std::vector<PdfPageRecord>> pdf_read_pages(const std::uint8_t* data, std::size_t size) {
  return with_pdf(data, size, [&](QPDF& pdf) -> std::optional<std::vector<PdfPageRecord>> {
    std::vector<PdfPageRecord> all;
    walk_pages(pdf, std::nullopt, &all);
    return all;
  });
}

std::optional<std::vector<PdfPageRecord>> pdf_read_pages(QPDF& pdf) {
  try {
    std::vector<PdfPageRecord> all;
    walk_pages(pdf, std::nullopt, &all);
    return all;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace qv::detail

extern "C" __attribute__((visibility("default"))) const qv::detail::PdfReaderFunctions* qv_pdf_reader_functions() {
  using namespace qv::detail;
  static const PdfReaderFunctions functions{
      pdf_read_count,
      pdf_read_page,
      [](const std::uint8_t* data, std::size_t size) { return pdf_read_pages(data, size); },
      [](QPDF& pdf) { return pdf_read_pages(pdf); },
      pdf_read_layers,
      pdf_catalog_update,
  };
  return &functions;
}
