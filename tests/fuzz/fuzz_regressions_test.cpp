// Replays every kept fuzz input (fuzz/regressions/<target>/, plus the seed
// corpora in fuzz/corpus/<target>/) through the same property checks that the
// fuzzers run, so that a fixed finding stays fixed in the ordinary suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_checks.h"
#include "support/test_text.h"

namespace {

namespace fs = std::filesystem;
namespace fuzz = morvane::fuzz;

// One kept file to replay; target picks the property check by its fuzz target name.
struct KeptInput {
  std::string name;  // unique row name: kind, target and file
  std::string target;
  fs::path file;

  friend void PrintTo(const KeptInput& input, std::ostream* os) { *os << input.file.string(); }
};

// Walks regressions first, then corpus, and in each one the directory of every registered fuzz
// target, skipping targets without a directory. Files are sorted so row order and names do not
// depend on the order of the directory listing.
std::vector<KeptInput> kept_inputs() {
  const fs::path root = fs::path(MORVANE_FUZZ_DIR);
  std::vector<KeptInput> inputs;
  for (const char* kind : {"regressions", "corpus"}) {
    for (const fuzz::FuzzCheck& check : fuzz::fuzz_checks()) {
      const fs::path dir = root / kind / std::string(check.target);
      if (!fs::is_directory(dir)) continue;
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(dir)) {
        // Skips anything that is not a regular file, and hidden files whose name starts with a
        // dot.
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
          files.push_back(entry.path());
        }
      }
      std::ranges::sort(files);
      for (const fs::path& file : files) {
        std::string name =
            std::string(kind) + "_" + std::string(check.target) + "_" + file.filename().string();
        // Every character that is not a letter or digit becomes an underscore, so file a-b.bin of
        // target x in corpus gives corpus_x_a_b_bin.
        std::ranges::replace_if(
            name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        inputs.push_back({std::move(name), std::string(check.target), file});
      }
    }
  }
  return inputs;
}

class FuzzRegressionTest : public testing::TestWithParam<KeptInput> {};

TEST_P(FuzzRegressionTest, PropertiesHold) {
  const KeptInput& input = GetParam();
  const fuzz::FuzzCheck* check = fuzz::find_fuzz_check(input.target);
  ASSERT_NE(check, nullptr);
  std::ifstream in(input.file, std::ios::binary);
  ASSERT_TRUE(in) << input.file;
  // Reads the whole file as raw bytes; binary mode keeps line endings unchanged.
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

  const fuzz::CheckResult result = check->check(bytes);
  // A non-empty failure string fails the row, and the message names the input file.
  EXPECT_EQ(result.failure, "") << "input " << input.file;
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzRegressionTest, testing::ValuesIn(kept_inputs()),
                         morvane::test::row_name);

}  // namespace
