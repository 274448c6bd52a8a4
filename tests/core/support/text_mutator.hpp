// Random and mutated texts for parser robustness tests: a seed text with up to five edits
// (insert a chosen piece or a random byte, erase a few bytes, overwrite one byte).
//
//   TextMutator mutator(42, {"TARGET", "Japan"}, {"(", ")", ","});
//   std::string text = mutator.next();
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class TextMutator {
 public:
  TextMutator(std::uint32_t seed, std::vector<std::string> seeds, std::vector<std::string> pieces)
      : engine_(seed), seeds_(std::move(seeds)), pieces_(std::move(pieces)) {}

  std::string next() {
    std::string text = seeds_[pick(seeds_.size())];
    const std::size_t edits = pick(6);
    for (std::size_t e = 0; e < edits; ++e) {
      const std::size_t at = pick(text.size() + 1);
      switch (pick(4)) {
        case 0: text.insert(at, pieces_[pick(pieces_.size())]); break;
        case 1: if (at < text.size()) text.erase(at, 1 + pick(4)); break;
        case 2: if (at < text.size()) text[at] = static_cast<char>(engine_() & 0xFF); break;
        default: text.insert(at, 1, static_cast<char>(engine_() & 0xFF)); break;
      }
    }
    return text;
  }

 private:
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }

  std::mt19937 engine_;
  std::vector<std::string> seeds_;
  std::vector<std::string> pieces_;
};

}  // namespace corvane
