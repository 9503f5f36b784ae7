/*
 * Checks which folder recovery_dir picks from the environment and what it does when the store
 * refuses one. The store is a lambda passed in and the environment a fake map, so no folder is
 * made.
 */
#include "quorvel/profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_test_support.hpp"

namespace qv::profile {
namespace recovery_dir_test {

namespace fs = std::filesystem;

using shell_test::fake_env;
using shell_test::fake_getenv;

TEST(RecoveryDir, ThisRunsFolderUnderTheRecoveryRoot) {
  std::vector<fs::path> roots;
  // Notes each root it is asked about and answers with a fixed run folder beneath it.
  const RunDir made = [&](const fs::path& root) -> std::expected<fs::path, std::string> {
    roots.push_back(root);
    return root / "run-42-0";
  };
  fake_env = {{"QUORVEL_CONFIG_DIR", "/tmp/qv"}, {"HOME", "/home/u"}};
  EXPECT_EQ(recovery_dir(made, &fake_getenv), fs::path("/tmp/qv/Recovery/run-42-0"));
  // A relative folder is used as written, not made absolute.
  fake_env = {{"QUORVEL_CONFIG_DIR", "cfg"}};
  EXPECT_EQ(recovery_dir(made, &fake_getenv), fs::path("cfg/Recovery/run-42-0"));
  fake_env = {{"HOME", "/home/u"}};
  EXPECT_EQ(recovery_dir(made, &fake_getenv), fs::path("/home/u/.config/Vantrel Design/Recovery/run-42-0"));
  // No configuration folder: the store is not asked at all.
  fake_env = {{"QUORVEL_CONFIG_DIR", ""}, {"HOME", "/home/u"}};
  EXPECT_EQ(recovery_dir(made, &fake_getenv), std::nullopt);
  fake_env = {};
  EXPECT_EQ(recovery_dir(made, &fake_getenv), std::nullopt);
  // One call for each of the three configured cases; the two without a folder added none.
  EXPECT_EQ(roots.size(), 3u);

  fake_env = {{"QUORVEL_CONFIG_DIR", "/tmp/qv"}};
  std::optional<fs::path> refused;
  std::vector<std::string> logged;
  {
    // Capturing ends with this block, before the expectations run.
    shell_test::CapturedLog captured("warn");
    refused = recovery_dir(
        [](const fs::path&) -> std::expected<fs::path, std::string> {
          return std::unexpected(std::string("no free run folder"));
        },
        &fake_getenv);
    logged = captured.lines();
  }
  fake_env.clear();
  EXPECT_EQ(refused, std::nullopt);
  EXPECT_EQ(logged,
            std::vector<std::string>{"WARN quorvel::profile: recovery is unavailable because this run "
                                     "cannot be isolated: no free run folder"});
}

}  // namespace recovery_dir_test
}  // namespace qv::profile
