#pragma once
// What the shell's tests share: a made-up environment, the records a test logs, and whole files.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/read_stream.hpp"
#include "base/log.hpp"

namespace qv::shell_test {

// The environment the code under test sees when it is given &fake_getenv.
inline std::map<std::string, std::string> fake_env;

inline const char* fake_getenv(const char* name) {
  const auto it = fake_env.find(name);
  return it == fake_env.end() ? nullptr : it->second.c_str();
}

// Collects "LEVEL target: message" of every record that passes `filter` while it lives; the previous
// sink and filter come back when it goes.
class CapturedLog {
 public:
  explicit CapturedLog(std::string_view filter = "warn,quorvel*=info")
      : sink_(std::make_shared<Collector>()), filter_before_(log::filter()) {
    log::set_filter(log::Filter::parse(filter));
    sink_before_ = log::set_sink(sink_);
  }
  ~CapturedLog() {
    log::set_sink(sink_before_);
    log::set_filter(filter_before_);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->lines;
  }

 private:
  struct Collector final : log::Sink {
    void write(const log::Record& record, std::string_view) override {
      std::lock_guard lock(mutex);
      lines.push_back(std::string(log::level_name(record.level)) + " " + std::string(record.target) + ": " +
                      std::string(record.message));
    }
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Collector> sink_;
  log::Filter filter_before_;
  std::shared_ptr<log::Sink> sink_before_;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ::qv::test::read_stream(in);
}

}  // namespace qv::shell_test
