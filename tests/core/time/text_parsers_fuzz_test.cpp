// Feeds the date, period, convention and IMM-code readers random and mutated texts:
// whatever the input, the only failure that may come out is a CvError.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/imm.hpp"
#include "time/period.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

class TextMutator {
 public:
  explicit TextMutator(std::uint32_t seed) : rng_(seed) {}

  std::string random_text() {
    static const std::string alphabet =
        std::string("0123456789DWMYdwmy%-+ :/_.eEFbBaAjuwCyYhnt\xC3\xA9\xD9\xA3\xFF\x80") +
        std::string(1, '\0');
    std::string s;
    const int len = pick(0, 24);
    for (int i = 0; i < len; ++i) s += alphabet[pick(0, static_cast<int>(alphabet.size()) - 1)];
    return s;
  }

  std::string mutate(std::string s) {
    const int edits = pick(1, 4);
    for (int e = 0; e < edits; ++e) {
      const int pos = s.empty() ? 0 : pick(0, static_cast<int>(s.size()) - 1);
      const char c = static_cast<char>(pick(0, 255));
      switch (pick(0, 3)) {
        case 0: s.insert(s.begin() + pos, c); break;
        case 1: if (!s.empty()) s.erase(s.begin() + pos); break;
        case 2: if (!s.empty()) s[pos] = c; break;
        default: s += std::to_string(pick(0, 1 << 30)) + "99999999"; break;
      }
    }
    return s;
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

 private:
  std::mt19937 rng_;
};

template <typename F>
void expect_only_cv_errors(const std::string& input, F&& call) {
  try {
    call();
  } catch (const CvError&) {
  } catch (const std::exception& e) {
    ADD_FAILURE() << "input \"" << input << "\" raised a non-CvError: " << e.what();
  }
}

TEST(TextParsers, OnlyCvErrorsComeOutOfRandomAndMutatedTexts) {
  TextMutator m(20240315);
  const std::vector<std::string> seeds = {"2024-03-15", "1Y6M", "-262143-01-01", "+262142-12-31",
                                          "%Y-%m-%d", "%e %B %Y", "%a %F %j", "H5", "Quarterly",
                                          "2147483647D", "11/11/2025", "%C%y-%m-%d"};
  for (int i = 0; i < 4000; ++i) {
    const std::string text = (i % 2 == 0) ? m.random_text()
                                          : m.mutate(seeds[static_cast<std::size_t>(i) % seeds.size()]);
    const std::string format = (i % 3 == 0) ? m.mutate("%Y-%m-%d") : m.random_text();
    expect_only_cv_errors(text, [&] { (void)Period::parse(text); });
    expect_only_cv_errors(text, [&] { (void)Date::parse(text); });
    expect_only_cv_errors(text + " | " + format, [&] { (void)Date::parse(text, format); });
    expect_only_cv_errors(format, [&] { (void)Date(2024, 2, 29).to_str(format); });
    expect_only_cv_errors(format, [&] { (void)Date::max().to_str(format); });
    expect_only_cv_errors(text, [&] { (void)parse_frequency(text); });
    expect_only_cv_errors(text, [&] { (void)IMM::date(text, Date(2024, 1, 1)); });
    expect_only_cv_errors(text, [&] {
      const Period p = Period::parse(text);
      (void)(Date(2024, 1, 31) + p);
      (void)(Date::max() - p);
      (void)p.frequency();
    });
  }
}

}  // namespace
}  // namespace corvane
