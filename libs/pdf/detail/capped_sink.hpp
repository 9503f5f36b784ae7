#pragma once
// A qpdf pipeline that collects decoded stream data up to a cap, for the two files of the module
// that see libqpdf (pdf_import.cpp, pdfx_scan.cpp). C++17, as they are compiled.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#undef POINTERHOLDER_TRANSITION

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qv::pdf::detail {

// Appends what it is given to `out` and stops, by throwing, when `out` would pass `cap` bytes.
// pipeStreamData catches what a pipeline throws and reports a failed decode, so callers also look
// at `over`.
class CappedSink : public Pipeline {
 public:
  struct Over : std::runtime_error {
    Over() : std::runtime_error("past the cap") {}
  };

  CappedSink(std::string& out, std::size_t cap) : Pipeline("capped", nullptr), out_(out), cap_(cap) {}
  void write(unsigned char const* data, size_t len) override {
    if (out_.size() > cap_ || len > cap_ - out_.size()) {
      over = true;
      throw Over();
    }
    out_.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  bool over = false;

 private:
  std::string& out_;
  std::size_t cap_;
};

}  // namespace qv::pdf::detail
