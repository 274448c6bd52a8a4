// Random and mutated scripts, from the language's own examples and hostile pieces (deep
// nesting, long chains, every token, invalid UTF-8, NUL, huge numbers): whatever the text,
// the lexer, parser, event conversion, compile passes and both evaluators answer or throw
// one of their documented CvError kinds, never anything else and never a crash; so do the
// script engine's compilation and its evaluation on a small LGM market.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "scripting/parsing/lexer.hpp"
#include "scripting/runtime/script_engine.hpp"
#include "scripting/evaluators/evaluator.hpp"
#include "scripting/evaluators/fuzzy_evaluator.hpp"
#include "scripting/passes/path_work.hpp"
#include "support/lgm_test_market.hpp"
#include "support/script_support.hpp"
#include "support/text_mutator.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

const std::set<CvErrorKind> kScriptErrors = {CvErrorKind::Parsing,     CvErrorKind::DateParsing, CvErrorKind::InvalidValue,
                                             CvErrorKind::Evaluation,  CvErrorKind::ValueNotSet, CvErrorKind::NotFound};

const CvError& innermost(const CvError& e) { return e.inner() != nullptr ? innermost(*e.inner()) : e; }

// Compiles and runs a script smoothed and plainly on market data sized to its requests,
// with lowered path limits so that each input ends quickly.
void compile_and_evaluate(const std::string& script) {
  const CompiledScript c = compile_script({{Date(2025, 6, 30), script}, {Date(2026, 6, 30), script}}, Currency::EUR);
  const std::vector<SimulationData> scenario =
      flat_script_scenario(c, {.discount = 0.97, .forward = 0.03, .fx = 1.1, .spot = 100.0});
  const EvaluationLimits limits{20'000, 20'000, 32, 20'000};
  SingleScenarioEvaluator plain(c.names.size());
  plain.set_limits(limits);
  plain.set_scenario(&scenario);
  plain.set_payment_recording(true);
  // The least work of a path refuses evaluations before they run: a run that gets through
  // must never do less.
  const std::uint64_t least = least_path_work(c.events, limits).steps();
  try {
    (void)plain.visit_events(c.events, c.names);
    EXPECT_LE(least, plain.work()) << script;
  } catch (const CvError& e) {
    if (!kScriptErrors.contains(innermost(e).kind())) ADD_FAILURE() << "undocumented error " << e.text();
  }
  expect_programs_match_the_walk(c, scenario, limits, script);
  FuzzyEvaluator smoothed(c.names.size(), c.level_sizes);
  smoothed.set_limits(limits);
  smoothed.set_scenario(&scenario);
  (void)smoothed.visit_events(c.events, c.names);
  EXPECT_LE(least, smoothed.work()) << script;
}

std::vector<std::string> fuzz_seeds() {
  return {
      "x = 1.5;",
      "total pays 5",
      "pays 100 on \"2025-06-30\" in \"EUR\";",
      "s = Spot(\"STOCK1\"); k = 100; if s > k { x = s - k; } else { x = 0; }",
      "f = RateIndex(\"EURIBOR6m\", \"2025-07-01\", \"2026-01-01\"); c = max(min(f, 0.05), 0.01); pays 1000000 * c * "
      "cvg(\"2025-07-01\", \"2026-01-01\", \"Actual360\") on \"2026-01-01\";",
      "a = []; for i in range(1, 3) { a.append(i * Df(\"2030-01-01\")); } m = a.mean(); d = a.std(); z = a[1.5];",
      "fx = Spot(\"EUR\", \"JPY\", \"2025-03-31\"); if fx >= 150 and fx != 160 or not_a == 1 { y = fif(fx - 150, 1, 0, 2); }",
      "x = -2 ** 2 + exp(1) - ln(2) / pow(2, 3); if x == 1 { b = true; } c = \"note\"; x += 1; x -= 1; x *= 2; x /= 2;",
      "if c { if d { x = 1; } else { x = 2; } }\nfor i in [1, 2, 3] { s = s + i; } # comment\n// another",
  };
}

std::vector<std::string> fuzz_pieces() {
  return {
      "+", "+=", "-", "-=", "*", "*=", "/", "/=", "=", "==", "!=", "and", "or", "not", "pays", "on", "in", ">", "<", ">=",
      "<=", "(", ")", "{", "}", "[", "]", "if", "then", "else", "end", ",", ".", "**", "for", ";", "\n", "\"", "#", "//",
      "true", "false", "range(0, 1000000000000)", "range(0, 99999999999999999999)", std::string(400, '9'), "1.2.3",
      ".append(x)", ".mean()", ".std()", "[0]", "Spot(\"EUR\")", "Df(\"2030-01-01\")", "min(", "max(1,", "fif(", "cvg(",
      std::string(1, '\0'), "\xFF", "\xC3", "\xED\xA0\x80", "\xF0\x9F\x92\xB0", "é", "\u3000", "x = [x];",
      "a.append(a);", "for i in range(0, 999) {", repeated_text("(", 80), repeated_text("-", 80),
      repeated_text("[", 80), repeated_text(" + 1", 300), repeated_text("if c { ", 70),
      repeated_text("}", 70), "x = y;", "10 ** 400"};
}

// Compiles a script into an engine and values it on two paths of a small LGM market, with a
// result variable when the script names one, then one scripted payment on flat responses.
void engine_evaluate(const std::string& script, const LgmTestMarket& market) {
  const ScriptEngine engine =
      script_engine_of({{Date(2025, 6, 30), script}, {Date(2026, 6, 30), script}}, LgmTestMarket::today());
  const std::optional<std::string> result =
      engine.variable_names().empty() ? std::nullopt : std::optional<std::string>(engine.variable_names().front());
  try {
    (void)engine.evaluate(*market.model, result);
  } catch (const CvError& e) {
    if (!kScriptErrors.contains(innermost(e).kind())) ADD_FAILURE() << "undocumented error " << e.text();
  }
  SimulationResponse<Dual> answer;
  answer.discount = Dual::constant(0.97);
  answer.forward_rate = Dual::constant(0.03);
  answer.fx = Dual::constant(1.1);
  answer.spot = Dual::constant(100.0);
  (void)engine.evaluate_payment(0, LgmTestMarket::today(), std::vector<SimulationResponse<Dual>>(engine.requests().size(), answer));
}

}  // namespace

TEST(ScriptFuzz, MutatedScriptsParseCompileAndRunOrFailWithDocumentedErrors) {
  TextMutator mutator(20251213, fuzz_seeds(), fuzz_pieces());
  std::size_t parsed = 0;
  for (int i = 0; i < 50000; ++i) {
    const std::string script = mutator.next();
    try {
      (void)tokenize(script);
      compile_and_evaluate(script);
      ++parsed;
    } catch (const CvError& e) {
      if (!kScriptErrors.contains(innermost(e).kind())) ADD_FAILURE() << "undocumented error " << e.text() << " for " << script;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "foreign exception " << e.what() << " for " << script;
    }
  }
  // The mutations keep a fair share of the scripts valid, so the passes and evaluators
  // are exercised too, not only the parser's errors.
  EXPECT_GT(parsed, 2500u);
}

TEST(ScriptFuzz, MutatedScriptsRunThroughTheEngineOnTwoPathsOrFailWithDocumentedErrors) {
  LgmTestMarket market;
  market.model->set_n_paths(2);
  TextMutator mutator(20251214, fuzz_seeds(), fuzz_pieces());
  std::size_t compiled = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string script = mutator.next();
    try {
      engine_evaluate(script, market);
      ++compiled;
    } catch (const CvError& e) {
      if (!kScriptErrors.contains(innermost(e).kind())) ADD_FAILURE() << "undocumented error " << e.text() << " for " << script;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "foreign exception " << e.what() << " for " << script;
    }
  }
  EXPECT_GT(compiled, 1000u);
  EXPECT_EQ(Tape::mark(), 0u);
}

TEST(ScriptFuzz, RandomBytesOnlyEverFailToParse) {
  std::mt19937 engine(42);
  for (int i = 0; i < 30000; ++i) {
    std::string text(engine() % 64, '\0');
    for (char& c : text) c = static_cast<char>(engine() & 0xFF);
    try {
      (void)parse_script(text);
    } catch (const CvError& e) {
      EXPECT_TRUE(kScriptErrors.contains(innermost(e).kind())) << e.text();
    }
  }
}

}  // namespace corvane
