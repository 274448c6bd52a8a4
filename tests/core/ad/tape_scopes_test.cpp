#include "ad/tape_scopes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ad/dual.hpp"
#include "ad/recording_fixture.hpp"
#include "support/expect_cv_error.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

using TapeScopesTest = testing::RecordingTest;

// A stretch of three paths above an input x and a node z = 3x recorded below the mark, a
// mark of the caller's own under both; each path records y = z * z and sweeps it back to the
// mark, which leaves 2z = 12 on z. The path `failing_path` fails once recorded, before its
// sweep. Returns the number of paths swept.
std::size_t run_paths(const Dual& z, bool sweep_to_start, std::optional<std::size_t> failing_path) {
  const MarkedPaths paths;
  EXPECT_EQ(Tape::mark(), Tape::size());
  std::optional<SweepToStart> sweep;
  if (sweep_to_start) sweep.emplace(paths);
  std::size_t swept = 0;
  for (std::size_t p = 0; p < 3; ++p) {
    paths.rewind();
    const Dual y = z * z;
    if (failing_path == p) throw CvError::evaluation("path " + std::to_string(p) + " failed");
    y.backward_to_mark();
    ++swept;
  }
  return swept;
}

}  // namespace

// However the paths end, the mark goes back to the caller's, the last path's node stays for
// the caller's next rewind, recording stays on, and the inputs hold exactly what the swept
// paths carried to them when the stretch sweeps to the start (nothing when it does not).
TEST_F(TapeScopesTest, MarkedPathsEndAsTheyPromiseWhicheverWayTheyEnd) {
  const struct {
    const char* name;
    bool sweep_to_start;
    std::optional<std::size_t> failing_path;
    double x_adjoint;
  } cases[] = {
      {"all paths, swept to the start", true, std::nullopt, 3 * 12.0 * 3},
      {"a failing path, swept to the start", true, 1, 3 * 12.0 * 1},
      {"the first path failing, swept to the start", true, 0, 0.0},
      {"all paths, not swept to the start", false, std::nullopt, 0.0},
      {"a failing path, not swept to the start", false, 2, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tape::start_recording();
    const Dual x(2.0);
    Tape::set_mark();
    const Dual z = x * 3.0;
    if (c.failing_path) {
      expect_cv_error([&] { (void)run_paths(z, c.sweep_to_start, c.failing_path); }, CvErrorKind::Evaluation,
                      "Evaluation error: path " + std::to_string(*c.failing_path) + " failed");
    } else {
      EXPECT_EQ(run_paths(z, c.sweep_to_start, c.failing_path), 3u);
    }
    EXPECT_EQ(Tape::mark(), 1u);
    EXPECT_EQ(Tape::size(), 3u);
    EXPECT_TRUE(Tape::is_recording());
    EXPECT_EQ(v_part(x.adjoint()), c.x_adjoint);
  }
}

// A rewind inside the stretch below the caller's mark (a guard handing back a shorter tape)
// leaves the mark where the tape now ends, never past it.
TEST_F(TapeScopesTest, AMarkPutBackNeverPassesTheTapesEnd) {
  [[maybe_unused]] const Dual inputs[] = {Dual(2.0), Dual(3.0)};
  Tape::set_mark();
  ASSERT_EQ(Tape::mark(), 2u);
  {
    const MarkedPaths paths;
    Tape::rewind_to(1);
  }
  EXPECT_EQ(Tape::size(), 1u);
  EXPECT_EQ(Tape::mark(), 1u);
}

namespace {

// The tape operations that mark, rewind or switch recording, or that sweep or set the
// adjoints below the mark: only the scopes of src/ad/ call them.
constexpr std::string_view kScopedOperations[] = {
    "start_recording", "stop_recording", "resume_recording", "set_mark", "reset_mark",
    "restore_mark", "rewind_to_init", "rewind_to_mark", "rewind_to", "propagate_mark_to_start",
    "take_adjoints_to_mark", "set_adjoints_to_mark"};

// "file: operation" for each call of a scoped operation in the sources under `folder`,
// comments left out, in file and line order.
std::vector<std::string> scoped_calls_under(const std::filesystem::path& root, std::string_view folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
    const std::filesystem::path& path = entry.path();
    if (entry.is_regular_file() && (path.extension() == ".cpp" || path.extension() == ".hpp")) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> calls;
  for (const std::filesystem::path& path : files) {
    const std::string file = std::filesystem::relative(path, root).string();
    if (file.starts_with("src/ad/")) continue;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      const std::string code = line.substr(0, line.find("//"));
      for (std::size_t at = code.find("Tape::"); at != std::string::npos; at = code.find("Tape::", at + 1)) {
        std::size_t end = at + 6;
        while (end < code.size() && (std::isalnum(static_cast<unsigned char>(code[end])) != 0 || code[end] == '_')) {
          ++end;
        }
        const std::string_view operation = std::string_view(code).substr(at + 6, end - at - 6);
        if (std::find(std::begin(kScopedOperations), std::end(kScopedOperations), operation) !=
            std::end(kScopedOperations)) {
          calls.push_back(file + ": " + std::string(operation));
        }
      }
    }
  }
  return calls;
}

}  // namespace

// The tape is marked, rewound and switched through the scopes alone, so that no error path
// leaves it marked, long or recording; the one exception is the Python with-block, whose
// __enter__ and __exit__ are the two halves of a scope the caller's code sits between.
TEST(TapeScopes, OnlyTheScopesAndThePythonWithBlockMarkRewindOrSwitchTheTape) {
  const std::filesystem::path root(CORVANE_SOURCE_DIR);
  EXPECT_EQ(scoped_calls_under(root, "src"), std::vector<std::string>{});
  EXPECT_EQ(scoped_calls_under(root, "bindings"),
            (std::vector<std::string>{"bindings/python/src/context/pricing_context_class.cpp: start_recording",
                                      "bindings/python/src/context/pricing_context_class.cpp: stop_recording",
                                      "bindings/python/src/context/pricing_context_class.cpp: rewind_to_init"}));
}

}  // namespace corvane
