#include "quorvel/profile.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"

namespace qv::profile {
namespace recovery_dir_test {

namespace fs = std::filesystem;

std::map<std::string, std::string> g_recovery_dir_env;

const char* recovery_dir_getenv(const char* name) {
  const auto it = g_recovery_dir_env.find(name);
  return it == g_recovery_dir_env.end() ? nullptr : it->second.c_str();
}

class RecoveryDirLog final : public log::Sink {
 public:
  void write(const log::Record& record, std::string_view) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::string(log::level_name(record.level)) + " " + std::string(record.target) + ": " +
                    std::string(record.message));
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST(RecoveryDir, ThisRunsFolderUnderTheRecoveryRoot) {
  std::vector<fs::path> roots;
  const RunDir made = [&](const fs::path& root) -> std::expected<fs::path, std::string> {
    roots.push_back(root);
    return root / "run-42-0";
  };
  g_recovery_dir_env = {{"QUORVEL_CONFIG_DIR", "/tmp/qv"}, {"HOME", "/home/u"}};
  EXPECT_EQ(recovery_dir(made, &recovery_dir_getenv), fs::path("/tmp/qv/Recovery/run-42-0"));
  g_recovery_dir_env = {{"QUORVEL_CONFIG_DIR", "cfg"}};
  EXPECT_EQ(recovery_dir(made, &recovery_dir_getenv), fs::path("cfg/Recovery/run-42-0"));
  g_recovery_dir_env = {{"HOME", "/home/u"}};
  EXPECT_EQ(recovery_dir(made, &recovery_dir_getenv), fs::path("/home/u/.config/Vantrel Design/Recovery/run-42-0"));
  // No configuration folder: the store is not asked at all.
  g_recovery_dir_env = {{"QUORVEL_CONFIG_DIR", ""}, {"HOME", "/home/u"}};
  EXPECT_EQ(recovery_dir(made, &recovery_dir_getenv), std::nullopt);
  g_recovery_dir_env = {};
  EXPECT_EQ(recovery_dir(made, &recovery_dir_getenv), std::nullopt);
  EXPECT_EQ(roots.size(), 3u);

  auto sink = std::make_shared<RecoveryDirLog>();
  const log::Filter before = log::filter();
  log::set_filter(log::Filter::parse("warn"));
  auto previous = log::set_sink(sink);
  g_recovery_dir_env = {{"QUORVEL_CONFIG_DIR", "/tmp/qv"}};
  const auto refused = recovery_dir([](const fs::path&) -> std::expected<fs::path, std::string> {
    return std::unexpected(std::string("no free run folder"));
  }, &recovery_dir_getenv);
  log::set_sink(previous);
  log::set_filter(before);
  g_recovery_dir_env.clear();
  EXPECT_EQ(refused, std::nullopt);
  EXPECT_EQ(sink->lines, std::vector<std::string>{"WARN quorvel::profile: recovery is unavailable because this run "
                                                  "cannot be isolated: no free run folder"});
}

}  // namespace recovery_dir_test
}  // namespace qv::profile
