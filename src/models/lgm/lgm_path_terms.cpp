#include "models/lgm/lgm_path_terms.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <optional>
#include <unordered_map>
#include <utility>

#include "models/lgm/lgm_numeraire_horizon.hpp"
#include "models/lgm/lgm_rolled_numeraire.hpp"
#include "models/lgm/lgm_step_law.hpp"
#include "utils/spare_storage.hpp"

namespace corvane {
namespace {

constexpr double kSameTime = 1e-14;

// A time as a key, hashed by a multiply and shifts of its bits (-0.0 as 0.0, the key it
// equals): std::hash<double> runs a byte-wise hash.
struct TimeHash {
  std::size_t operator()(double t) const noexcept {
    std::uint64_t bits = t == 0.0 ? 0 : std::bit_cast<std::uint64_t>(t);
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    return static_cast<std::size_t>(bits);
  }
};

// The distinct times a market's terms ask for, each numbered once: the terms then find their
// memoised parts by number in a list, where looking each time up in a hash table for every
// answer of every date took a third of building them.
class TimeNumbers {
 public:
  explicit TimeNumbers(std::pmr::memory_resource* memory) : numbers_(memory) {}
  std::uint32_t of(double t) {
    const auto [it, added] = numbers_.try_emplace(t, static_cast<std::uint32_t>(numbers_.size()));
    return it->second;
  }
  std::size_t size() const { return numbers_.size(); }

 private:
  std::pmr::unordered_map<double, std::uint32_t, TimeHash> numbers_;
};

// The numbered times of one request's parts.
struct RequestTimes {
  std::uint32_t forward_start = 0;
  std::uint32_t forward_end = 0;
  std::uint32_t discount = 0;
};

// A part memoised per numbered time.
class TimeMemo {
 public:
  TimeMemo(std::size_t n_times, std::pmr::memory_resource* memory) : values_(n_times, memory), known_(n_times, 0, memory) {}
  template <class F>
  Dual get(std::uint32_t time, F compute) {
    return *find(time, [&] { return std::optional<Dual>(compute()); });
  }
  // The same for a part that may be missing: a missing one is not kept, so every read of it
  // computes it afresh, as a read that throws does.
  template <class F>
  std::optional<Dual> find(std::uint32_t time, F compute) {
    if (known_[time] == 0) {
      std::optional<Dual> computed = compute();
      if (!computed) return std::nullopt;
      values_[time] = *computed;
      known_[time] = 1;
    }
    return values_[time];
  }

 private:
  std::pmr::vector<Dual> values_;
  std::pmr::vector<std::uint8_t> known_;
};

// The parts of one rate component's bonds at the factor 0, each computed once per time:
// a grid of dates times claims asks for the same few times over and over, and a shared part
// is the same number (and node) as a recomputed one. Times come with their numbers
// (TimeNumbers), which index the memos.
class SharedBondParts {
 public:
  SharedBondParts(const LgmRateModel<Dual>& model, std::size_t n_times, std::pmr::memory_resource* memory)
      : model_(model),
        discount_(n_times, memory),
        h_(n_times, memory),
        zeta_(n_times, memory),
        bonds_(n_times, memory),
        bonds_date_(n_times, kNoDate, memory),
        h_steps_(memory) {}

  const LgmRateModel<Dual>& model() const { return model_; }

  // Consecutive periods of a schedule share their ends, so most bonds are asked for twice,
  // both times on the same date: a bond is kept with the number of its date, and one of
  // another date is computed afresh. The curve's error for a time it cannot price passes.
  Dual bond(double t, std::uint32_t t_number, double maturity, std::uint32_t maturity_number) {
    return *bond_from(t, t_number, maturity, maturity_number,
                      [&](double s, std::uint32_t s_number) { return std::optional<Dual>(discount(s, s_number)); });
  }
  // The same bond, none where the curve cannot price one of its times.
  std::optional<Dual> find_bond(double t, std::uint32_t t_number, double maturity, std::uint32_t maturity_number) {
    return bond_from(t, t_number, maturity, maturity_number,
                     [&](double s, std::uint32_t s_number) { return find_discount(s, s_number); });
  }
  Dual h(double t, std::uint32_t t_number) {
    return h_.get(t_number, [&] { return model_.H(t); });
  }
  Dual discount(double t, std::uint32_t t_number) {
    return discount_.get(t_number, [&] { return model_.curve().discount_factor_from_time(t); });
  }
  Dual zeta(double t, std::uint32_t t_number) {
    return zeta_.get(t_number, [&] { return model_.zeta(t); });
  }
  // H(end) - H(start), the same for a forward period on every date that asks for it.
  Dual h_step(double start, std::uint32_t start_number, double end, std::uint32_t end_number) {
    const std::uint64_t key = (std::uint64_t{start_number} << 32) | end_number;
    const auto found = h_steps_.find(key);
    if (found != h_steps_.end()) return found->second;
    const Dual h_start = h(start, start_number);
    const Dual h_end = h(end, end_number);
    const Dual value = h_end - h_start;
    h_steps_.emplace(key, value);
    return value;
  }

 private:
  static constexpr std::uint32_t kNoDate = UINT32_MAX;

  // The bond with the curve's factors read by `read_discount`, none where it finds none.
  template <class ReadDiscount>
  std::optional<Dual> bond_from(double t, std::uint32_t t_number, double maturity, std::uint32_t maturity_number,
                                ReadDiscount read_discount) {
    if (bonds_date_[maturity_number] == t_number) return bonds_[maturity_number];
    const std::optional<Dual> p_t = read_discount(t, t_number);
    if (!p_t) return std::nullopt;
    const std::optional<Dual> p_maturity = read_discount(maturity, maturity_number);
    if (!p_maturity) return std::nullopt;
    const Dual h_t = h(t, t_number);
    const Dual h_maturity = h(maturity, maturity_number);
    const Dual z = zeta(t, t_number);
    const Dual value = LgmRateModel<Dual>::bond_from_parts(zero_, *p_t, *p_maturity, h_t, h_maturity, z);
    bonds_[maturity_number] = value;
    bonds_date_[maturity_number] = t_number;
    return value;
  }
  std::optional<Dual> find_discount(double t, std::uint32_t t_number) {
    return discount_.find(t_number, [&] { return model_.curve().try_discount_factor_from_time(t); });
  }

  const LgmRateModel<Dual>& model_;
  const Dual zero_ = Dual::constant(0.0);
  TimeMemo discount_;
  TimeMemo h_;
  TimeMemo zeta_;
  std::pmr::vector<Dual> bonds_;  // by maturity, of the date in bonds_date_
  std::pmr::vector<std::uint32_t> bonds_date_;
  std::pmr::unordered_map<std::uint64_t, Dual> h_steps_;
};

// A market memoises thousands of parts and drops them all together, so they take their
// memory from one buffer rather than one heap allocation each. The thread keeps the buffer
// from one market to the next, grown by what the last one needed beyond it (counted here).
struct MemoBuffer {
  std::vector<std::byte> bytes;
};
constexpr std::size_t kFirstMemoBytes = std::size_t{64} * 1024;

class CountingUpstream final : public std::pmr::memory_resource {
 public:
  std::size_t bytes() const { return bytes_; }

 private:
  void* do_allocate(std::size_t n, std::size_t alignment) override {
    void* p = std::pmr::new_delete_resource()->allocate(n, alignment);
    bytes_ += n;
    return p;
  }
  void do_deallocate(void* p, std::size_t n, std::size_t alignment) override {
    std::pmr::new_delete_resource()->deallocate(p, n, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
  std::size_t bytes_ = 0;
};

// Records one layout's terms: the times it asks for numbered once, and the bond parts of
// each rate component shared by every date and answer that asks for them. The memo tables
// take their memory from `memory`.
class TermsRecorder {
 public:
  // `shift` moves the numeraire to the layout's horizon (lgm_numeraire_horizon.hpp).
  TermsRecorder(const LgmPathLayout& layout, std::size_t n_dates, std::pmr::memory_resource& memory,
                std::optional<Dual> shift);
  // The terms over the layout's dates, on the calling thread's tape.
  void record(const std::vector<Date>& evaluation_dates, LgmPathTerms& terms);

 private:
  void number_times(std::size_t n_dates);
  SharedBondParts& parts(const LgmRateModel<Dual>& model);
  // P(0, t) of an FX factor's forward curve: its foreign component's own (the same nodes its
  // bonds read) unless the FX component names another.
  Dual forward_discount(const LgmFxStep& fx, double t, std::uint32_t t_number);
  void record_steps(LgmPathTerms& terms);
  void record_date(double t, std::uint32_t t_number, LgmDateTerms& date_terms);
  void record_forward(const LgmResolvedRequest& r, const RequestTimes& times, double t, std::uint32_t t_number,
                      LgmAnswerTerms& a);
  void record_discount(const LgmResolvedRequest& r, const RequestTimes& times, double t, std::uint32_t t_number,
                       LgmAnswerTerms& a);

  const LgmPathLayout& layout_;
  std::pmr::memory_resource& memory_;
  const std::optional<Dual> shift_;
  const Dual zero_ = Dual::constant(0.0);
  TimeNumbers numbers_;
  std::uint32_t start_number_ = 0;  // of times[0], where the first step starts
  std::pmr::vector<std::uint32_t> date_numbers_;
  std::pmr::vector<RequestTimes> request_times_;
  // A handful of rate components at most: found by a look along the list.
  std::pmr::vector<std::unique_ptr<SharedBondParts>> shared_;
  // The discount factors of forward curves that are no component's, by curve.
  std::pmr::vector<std::pair<const InterestRatesTermStructure<Dual>*, std::unique_ptr<TimeMemo>>> forward_discounts_;
};

TermsRecorder::TermsRecorder(const LgmPathLayout& layout, std::size_t n_dates, std::pmr::memory_resource& memory,
                             std::optional<Dual> shift)
    : layout_(layout),
      memory_(memory),
      shift_(std::move(shift)),
      numbers_(&memory),
      date_numbers_(&memory),
      request_times_(&memory),
      shared_(&memory),
      forward_discounts_(&memory) {
  number_times(n_dates);
}

void TermsRecorder::number_times(std::size_t n_dates) {
  start_number_ = numbers_.of(layout_.times[0]);
  date_numbers_.resize(n_dates);
  for (std::size_t k = 0; k < n_dates; ++k) date_numbers_[k] = numbers_.of(layout_.times[k + 1]);
  request_times_.resize(layout_.resolved_requests.size());
  for (std::size_t q = 0; q < layout_.resolved_requests.size(); ++q) {
    const LgmResolvedRequest& r = layout_.resolved_requests[q];
    if (r.has_forward) {
      request_times_[q].forward_start = numbers_.of(r.forward_start);
      request_times_[q].forward_end = numbers_.of(r.forward_end);
    }
    if (r.has_discount) request_times_[q].discount = numbers_.of(r.discount_time);
  }
}

SharedBondParts& TermsRecorder::parts(const LgmRateModel<Dual>& model) {
  for (const auto& p : shared_) {
    if (&p->model() == &model) return *p;
  }
  return *shared_.emplace_back(std::make_unique<SharedBondParts>(model, numbers_.size(), &memory_));
}

Dual TermsRecorder::forward_discount(const LgmFxStep& fx, double t, std::uint32_t t_number) {
  if (fx.forward_curve == nullptr) return parts(*fx.foreign).discount(t, t_number);
  auto known = std::ranges::find(forward_discounts_, fx.forward_curve, [](const auto& entry) { return entry.first; });
  if (known == forward_discounts_.end()) {
    forward_discounts_.emplace_back(fx.forward_curve, std::make_unique<TimeMemo>(numbers_.size(), &memory_));
    known = std::prev(forward_discounts_.end());
  }
  return known->second->get(t_number, [&] { return fx.forward_curve->discount_factor_from_time(t); });
}

void TermsRecorder::record(const std::vector<Date>& evaluation_dates, LgmPathTerms& terms) {
  const std::size_t n = evaluation_dates.size();
  terms.dates.resize(n);
  terms.answers.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    const double t = layout_.times[k + 1];
    const std::uint32_t t_number = date_numbers_[k];
    record_date(t, t_number, terms.dates[k]);
    terms.answers[k].resize(layout_.request_layout[k].size());
    for (std::size_t m = 0; m < layout_.request_layout[k].size(); ++m) {
      const std::size_t q = layout_.request_layout[k][m];
      const LgmResolvedRequest& r = layout_.resolved_requests[q];
      if (r.cut_off && evaluation_dates[k] >= *r.cut_off) continue;
      LgmAnswerTerms& a = terms.answers[k][m];
      if (r.has_forward && r.forward_model) record_forward(r, request_times_[q], t, t_number, a);
      if (r.has_discount && r.discount_model) record_discount(r, request_times_[q], t, t_number, a);
    }
  }
  record_steps(terms);
}

// Each step's law from the rate factors' parts at its two ends, the same parts (and nodes)
// the numeraires and bonds read. A curve failure is the step's, for the path that reaches it.
void TermsRecorder::record_steps(LgmPathTerms& terms) {
  const std::size_t n = date_numbers_.size();
  terms.steps.resize(n);
  // Taken from the recorder's buffer, as the memoised parts are, rather than from the heap on
  // every record (a path records its own terms when the stored ones cannot serve it).
  std::pmr::vector<LgmStepEnds> ends(layout_.factor_models.size(), &memory_);
  std::pmr::vector<LgmForwardEnds> forwards(layout_.fx_steps.size(), &memory_);
  for (std::size_t k = 0; k < n; ++k) {
    LgmStepTerms& step = terms.steps[k];
    step.moves = false;
    step.error.reset();
    const LgmStepShapes& shapes = layout_.steps[k];
    if (!shapes.moves) continue;
    const double t = shapes.start;
    const double t_end = shapes.end;
    const std::size_t from = layout_.step_starts[k];
    const std::uint32_t start = from == 0 ? start_number_ : date_numbers_[from - 1];
    const std::uint32_t end = date_numbers_[k];
    try {
      for (std::size_t r = 0; r < ends.size(); ++r) {
        SharedBondParts& model_parts = parts(*layout_.factor_models[r]);
        ends[r] = {model_parts.h(t, start), model_parts.h(t_end, end), model_parts.zeta(t, start),
                   model_parts.discount(t, start), model_parts.discount(t_end, end)};
      }
      for (std::size_t i = 0; i < forwards.size(); ++i) {
        forwards[i] = {forward_discount(layout_.fx_steps[i], t, start),
                       forward_discount(layout_.fx_steps[i], t_end, end)};
      }
      record_step_terms(layout_, shapes, ends, forwards, step);
    } catch (const CvError& e) {
      step.moves = false;
      step.error = std::make_shared<const CvError>(e);
    }
  }
}

// The domestic numeraire's parts; a curve failure is the date's, for the path that reads it.
void TermsRecorder::record_date(double t, std::uint32_t t_number, LgmDateTerms& date_terms) {
  SharedBondParts& domestic = parts(*layout_.domestic_model);
  try {
    const Dual discount = domestic.discount(t, t_number);
    const Dual h = domestic.h(t, t_number);
    const Dual zeta = domestic.zeta(t, t_number);
    record_numeraire_terms(h, zeta, discount, shift_, date_terms);
  } catch (const CvError& e) {
    date_terms.error = e;
  }
}

// A curve failure is the answer's, for the path that reads it.
void TermsRecorder::record_forward(const LgmResolvedRequest& r, const RequestTimes& times, double t,
                                   std::uint32_t t_number, LgmAnswerTerms& a) {
  const LgmRateModel<Dual>& model = *r.forward_model;
  try {
    if (lgm_instantaneous_forward(r.forward_start, r.forward_end, r.forward_accrual)) {
      a.forward_a = model.instantaneous_forward_rate(zero_, t, r.forward_start);
      a.forward_b = model.lambda_negligible() ? Dual::constant(1.0) : Dual(exp(-model.lambda() * r.forward_start));
      a.forward = LgmAnswerTerms::Instantaneous;
    } else {
      SharedBondParts& model_parts = parts(model);
      const Dual p1 = model_parts.bond(t, t_number, r.forward_start, times.forward_start);
      const Dual p2 = model_parts.bond(t, t_number, r.forward_end, times.forward_end);
      a.forward_a = p1 / p2;
      a.forward_b = model_parts.h_step(r.forward_start, times.forward_start, r.forward_end, times.forward_end);
      a.forward_accrual = r.forward_accrual;
      a.forward = LgmAnswerTerms::Simple;
    }
  } catch (const CvError& e) {
    a.forward_error = std::make_shared<const CvError>(e);
  }
}

void TermsRecorder::record_discount(const LgmResolvedRequest& r, const RequestTimes& times, double t,
                                    std::uint32_t t_number, LgmAnswerTerms& a) {
  if (r.discount_time > t) {
    SharedBondParts& model_parts = parts(*r.discount_model);
    // A bond the curve cannot price is answered empty; the path goes on.
    const std::optional<Dual> bond = model_parts.find_bond(t, t_number, r.discount_time, times.discount);
    if (!bond) return;
    a.discount_a = *bond;
    a.discount_b = model_parts.h(t, t_number) - model_parts.h(r.discount_time, times.discount);
    a.discount = LgmAnswerTerms::Bond;
  } else {
    a.discount = LgmAnswerTerms::DiscountOne;
  }
}

}  // namespace

bool lgm_instantaneous_forward(double start, double end, double accrual) {
  return std::fabs(end - start) < kSameTime || accrual == 0.0;
}

void recycle_path_terms(LgmPathTerms&& terms) noexcept {
  std::uint64_t bytes = terms.dates.capacity() * sizeof(LgmDateTerms) +
                        terms.answers.capacity() * sizeof(std::vector<LgmAnswerTerms>);
  terms.dates.clear();
  // The lists are emptied, not dropped, so that their storage goes along.
  for (std::vector<LgmAnswerTerms>& list : terms.answers) {
    bytes += list.capacity() * sizeof(LgmAnswerTerms);
    list.clear();
  }
  for (LgmStepTerms& step : terms.steps) {
    bytes += sizeof(LgmStepTerms) + (step.factor_drift.capacity() + step.spot_drift.capacity() +
                                     step.foreign_h_step.capacity() + step.cholesky.capacity()) *
                                        sizeof(Dual);
    step.factor_drift.clear();
    step.spot_drift.clear();
    step.foreign_h_step.clear();
    step.cholesky.clear();
    step.error.reset();
  }
  SpareStorage<LgmPathTerms>::give_back(std::move(terms), bytes);
}

LgmPathTerms record_path_terms(const LgmPathLayout& layout, const std::vector<Date>& evaluation_dates) {
  const std::size_t n = evaluation_dates.size();
  if (!layout.domestic_model || layout.error || layout.times.size() != n + 1 || layout.request_layout.size() != n ||
      layout.steps.size() != n) {
    return {};
  }
  LgmPathTerms terms = SpareStorage<LgmPathTerms>::take();
  MemoBuffer memo = SpareStorage<MemoBuffer>::take();
  if (memo.bytes.empty()) memo.bytes.resize(kFirstMemoBytes);
  CountingUpstream upstream;
  std::pmr::monotonic_buffer_resource memory(memo.bytes.data(), memo.bytes.size(), &upstream);
  const std::optional<Dual> shift = numeraire_shift(layout);
  TermsRecorder(layout, n, memory, shift).record(evaluation_dates, terms);
  if (shift) tilt_steps_to_horizon(layout, *shift, terms);
  roll_numeraire_over_dates(layout, terms);
  if (upstream.bytes() > 0) {
    memory.release();
    memo.bytes.resize(memo.bytes.size() + upstream.bytes());
  }
  const std::uint64_t memo_bytes = memo.bytes.size();
  SpareStorage<MemoBuffer>::give_back(std::move(memo), memo_bytes);
  return terms;
}

}  // namespace corvane
