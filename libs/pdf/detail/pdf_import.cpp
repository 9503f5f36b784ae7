// One of the two files of the writer that see libqpdf, built with pdfx_scan.cpp as a plugin
// (pdf_import.hpp says why): pages of a placed PDF copied, object by object, into the file being
// written. Everything qpdf throws (damaged objects, an xref it cannot rebuild, a wrong
// password) becomes "nothing" here; only std::bad_alloc goes on to the caller.
//
// Findings about the library that shaped this file:
// - Its headers do not compile as C++20 or later under clang (see render/detail/pdf_reader.cpp), so
//   this file is compiled as C++17 and its header keeps to C++17.
// - The data of an encrypted file (an owner password only opens with the empty one) comes out of
//   qpdf decrypted, strings and raw stream data alike, so the copies are written in the clear.
// - getRawStreamData hands out the stream as stored (filters still applied): nothing a stream
//   claims to inflate to is ever produced by copying it.
// - pipeStreamData catches what a pipeline throws and reports it as a failed decode, so the cap on
//   joined content is noticed through the pipeline's own flag as well.
// - getKeys leaves out entries whose value is null, as readers treat them as absent.
#include "pdf/detail/pdf_import.hpp"
#include "pdf/detail/capped_sink.hpp"
#include "pdf/detail/pdfx_scan.hpp"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#undef POINTERHOLDER_TRANSITION

#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv::pdf::detail {
namespace {

// Direct values nested deeper than this are refused (qpdf's parser allows 500 levels).
constexpr int kMaxDepth = 64;
// A page's ancestors searched for inherited /Resources.
constexpr int kMaxParents = 64;

struct Refused : std::runtime_error {
  Refused() : std::runtime_error("refused") {}
};

bool is_type(QPDFObjectHandle h, const char* name) {
  if (!h.isDictionary()) return false;
  QPDFObjectHandle t = h.getKey("/Type");
  return t.isName() && t.getName() == name;
}

}  // namespace

struct QpdfImportState {
  QPDF pdf;
  // Source objects already numbered in the file written.
  std::map<QPDFObjGen, std::uint32_t> numbers;

  // One page's copy: what it numbered (so a failure can write them as null) and what is still to
  // be written.
  struct Copy {
    const ObjectSink* sink = nullptr;
    std::vector<std::uint32_t> numbered;
    std::vector<std::pair<QPDFObjectHandle, std::uint32_t>> pending;
    std::set<std::uint32_t> written;
  };

  void ref(QPDFObjectHandle h, Copy& c, std::string& out) {
    const QPDFObjGen og = h.getObjGen();
    const auto found = numbers.find(og);
    if (found != numbers.end()) {
      out += std::to_string(found->second) + " 0 R";
      return;
    }
    // Missing objects are null; pages, the page tree and the catalog are no part of a page's
    // drawing, and copying them would bring in the whole file.
    if (h.isNull() || is_type(h, "/Page") || is_type(h, "/Pages") || is_type(h, "/Catalog")) {
      out += "null";
      return;
    }
    const std::uint32_t num = c.sink->alloc();
    numbers.emplace(og, num);
    c.numbered.push_back(num);
    c.pending.emplace_back(h, num);
    out += std::to_string(num) + " 0 R";
  }

  void value(QPDFObjectHandle h, Copy& c, std::string& out, int depth) {
    if (h.isIndirect()) {
      ref(h, c, out);
      return;
    }
    direct(h, c, out, depth);
  }

  void dict_entries(QPDFObjectHandle h, Copy& c, std::string& out, int depth, const std::set<std::string>& skip) {
    for (const std::string& key : h.getKeys()) {
      if (skip.count(key) != 0) continue;
      out += QPDFObjectHandle::newName(key).unparse();
      out += ' ';
      value(h.getKey(key), c, out, depth + 1);
    }
  }

  // The value itself, even when it is an indirect object (whose body is being written).
  void direct(QPDFObjectHandle h, Copy& c, std::string& out, int depth) {
    if (depth > kMaxDepth) throw Refused();
    if (h.isBool()) {
      out += h.getBoolValue() ? "true" : "false";
    } else if (h.isInteger()) {
      out += std::to_string(h.getIntValue());
    } else if (h.isReal() || h.isName() || h.isString()) {
      out += h.unparse();
    } else if (h.isArray()) {
      out += '[';
      const int n = h.getArrayNItems();
      for (int i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        value(h.getArrayItem(i), c, out, depth + 1);
      }
      out += ']';
    } else if (h.isDictionary()) {
      out += "<<";
      dict_entries(h, c, out, depth, {});
      out += ">>";
    } else {
      out += "null";
    }
  }

  void drain(Copy& c) {
    while (!c.pending.empty()) {
      std::pair<QPDFObjectHandle, std::uint32_t> next = std::move(c.pending.back());
      c.pending.pop_back();
      QPDFObjectHandle h = next.first;
      std::string body;
      if (h.isStream()) {
        std::shared_ptr<Buffer> raw = h.getRawStreamData();
        body = "<<";
        dict_entries(h.getDict(), c, body, 0, {"/Length"});
        const std::size_t n = raw ? raw->getSize() : 0;
        body += "/Length " + std::to_string(n) + ">>\nstream\n";
        if (n > 0) body.append(reinterpret_cast<const char*>(raw->getBuffer()), n);
        body += "\nendstream";
      } else {
        direct(h, c, body, 0);
      }
      c.sink->write(next.second, body);
      c.written.insert(next.second);
    }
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
    return QPDFObjectHandle::newDictionary();
  }

  std::string resources(QPDFObjectHandle r, Copy& c, const std::string& extra_colorspace) {
    std::string out = "<<";
    dict_entries(r, c, out, 0, {"/ColorSpace"});
    QPDFObjectHandle spaces = r.getKey("/ColorSpace");
    if (!extra_colorspace.empty()) {
      out += "/ColorSpace<<";
      if (spaces.isDictionary()) dict_entries(spaces, c, out, 1, {"/DefaultRGB"});
      out += extra_colorspace;
      out += ">>";
    } else if (!spaces.isNull()) {
      out += "/ColorSpace ";
      value(spaces, c, out, 1);
    }
    out += ">>";
    return out;
  }

  void content(QPDFObjectHandle page, Copy& c, std::size_t cap, ImportedPage& out) {
    QPDFObjectHandle contents = page.getKey("/Contents");
    if (contents.isStream()) {
      std::shared_ptr<Buffer> raw = contents.getRawStreamData();
      if (raw && raw->getSize() > 0) out.content.assign(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
      QPDFObjectHandle dict = contents.getDict();
      for (const char* key : {"/Filter", "/DecodeParms"}) {
        QPDFObjectHandle v = dict.getKey(key);
        if (v.isNull()) continue;
        out.filters += key;
        out.filters += ' ';
        value(v, c, out.filters, 1);
      }
      return;
    }
    if (!contents.isArray()) return;
    const int n = contents.getArrayNItems();
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle s = contents.getArrayItem(i);
      if (!s.isStream()) continue;
      // Streams are joined with a line feed between them: a stream may end inside a token.
      if (!out.content.empty()) {
        if (out.content.size() >= cap) throw Refused();
        out.content += '\n';
      }
      CappedSink pipe(out.content, cap);
      const bool ok = s.pipeStreamData(&pipe, 0, qpdf_dl_generalized, true, false);
      if (!ok || pipe.over) throw Refused();
    }
  }
};

class QpdfImport final : public PdfImport {
 public:
  explicit QpdfImport(std::unique_ptr<QpdfImportState> impl) : impl_(std::move(impl)) {}

  std::string version() const override;
  std::optional<ImportedPage> page(long long object, int generation, const ObjectSink& sink,
                                   std::size_t content_cap, const std::string& extra_colorspace) override;
  QPDF& file() override { return impl_->pdf; }

 private:
  std::unique_ptr<QpdfImportState> impl_;
};

std::unique_ptr<PdfImport> open_qpdf_import(const std::uint8_t* data, std::size_t size) {
  try {
    auto impl = std::make_unique<QpdfImportState>();
    impl->pdf.setSuppressWarnings(true);
    impl->pdf.processMemoryFile("placed file", reinterpret_cast<const char*>(data), size, "");
    // The trailer and catalog are read now, so a file whose root cannot be found is refused here.
    if (!impl->pdf.getRoot().isDictionary()) return nullptr;
    return std::make_unique<QpdfImport>(std::move(impl));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return nullptr;
  }
}

std::string QpdfImport::version() const {
  std::string header;
  try {
    header = impl_->pdf.getPDFVersion();
    QPDFObjectHandle v = impl_->pdf.getRoot().getKey("/Version");
    if (v.isName()) {
      const std::string later = v.getName().substr(1);
      // "M.m" texts of one digit each compare as text; anything else is ignored.
      if (later.size() == 3 && later[1] == '.' && later > header) header = later;
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
  }
  return header;
}

std::optional<ImportedPage> QpdfImport::page(long long object, int generation, const ObjectSink& sink,
                                             std::size_t content_cap, const std::string& extra_colorspace) {
  QpdfImportState::Copy c;
  c.sink = &sink;
  const auto undo = [&] {
    // Numbers handed out stay in the file as null objects, and are forgotten, so no later page
    // names an object that was never copied.
    for (const std::uint32_t n : c.numbered) {
      if (c.written.count(n) == 0) sink.write(n, "null");
    }
    const std::set<std::uint32_t> mine(c.numbered.begin(), c.numbered.end());
    for (auto it = impl_->numbers.begin(); it != impl_->numbers.end();) {
      it = mine.count(it->second) != 0 ? impl_->numbers.erase(it) : std::next(it);
    }
  };
  try {
    if (object <= 0 || object > 0x7fffffff) return std::nullopt;
    QPDFObjectHandle page = impl_->pdf.getObjectByID(static_cast<int>(object), generation);
    if (!page.isDictionary()) return std::nullopt;
    ImportedPage out;
    impl_->content(page, c, content_cap, out);
    out.resources = impl_->resources(impl_->inherited_resources(page), c, extra_colorspace);
    QPDFObjectHandle group = page.getKey("/Group");
    if (group.isDictionary()) impl_->value(group, c, out.group, 0);
    QPDFObjectHandle props = impl_->pdf.getRoot().getKey("/OCProperties");
    QPDFObjectHandle groups = props.isDictionary() ? props.getKey("/OCGs") : QPDFObjectHandle::newNull();
    if (groups.isArray()) {
      const int n = groups.getArrayNItems();
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle g = groups.getArrayItem(i);
        if (!g.isIndirect() || !g.isDictionary()) continue;
        std::string r;
        impl_->ref(g, c, r);
        if (!r.empty() && r[0] >= '0' && r[0] <= '9') out.layers.push_back(static_cast<std::uint32_t>(std::stoul(r)));
      }
    }
    impl_->drain(c);
    return out;
  } catch (const std::bad_alloc&) {
    undo();
    throw;
  } catch (...) {
    undo();
    return std::nullopt;
  }
}

}  // namespace qv::pdf::detail

extern "C" __attribute__((visibility("default"))) const qv::pdf::detail::PdfImportFunctions* qv_pdf_import_functions() {
  using namespace qv::pdf::detail;
  static const PdfImportFunctions functions{open_qpdf_import, device_rgb_pages};
  return &functions;
}
