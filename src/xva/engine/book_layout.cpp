/*
 * Arranges a run's requests and claims so that what is alive on a date is a prefix of a list.
 * order_requests sorts the requests into three blocks: answered on every date, tied to a payment
 * date (latest first), and dated to one date. lay_out_book then works out how many answers each
 * date has, where each set finds its own, and which forms and claims are still to be paid. Claims
 * must already carry offsets into the reordered list when they reach lay_out_book. Because the
 * first two blocks lead each date's answers, a request there keeps one answer index on all the
 * dates it is alive.
 */
#include "xva/engine/book_layout.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// The order of the enumerators is the order of the blocks in the sorted list, as order_requests
// compares them with <.
enum class Block : std::uint8_t { EveryDate, Claim, Dated };

// A request date takes precedence: a request with both a request date and a payment date is Dated,
// not Claim.
Block block_of(const SimulationRequest& request, const std::optional<Date>& date) {
  if (date) return Block::Dated;
  return request.payment_date ? Block::Claim : Block::EveryDate;
}

// The number of entries of a list by payment date, latest first, paid after `date`.
template <class List, class Payment>
std::size_t paid_after(const List& list, Date date, Payment payment) {
  // A binary search, right only for a list sorted latest first. The comparison is strict, so an
  // entry paid on the date itself is no longer counted: payments on days 90, 60 and 30 give 1 for
  // day 60.
  return static_cast<std::size_t>(
      std::ranges::partition_point(list, [&](const auto& entry) { return payment(entry) > date; }) - list.begin());
}

// A set's forms and the claims it values one by one, in claim order: a linear claim joins
// its set's form on its answer, unless the form's sums would stop being finite (claims no
// one of which overflows can overflow summed), in which case the form's claims are all
// valued one by one.
struct SetClaims {
  // Each payments vector runs parallel to the list above it, entry for entry, and both must be
  // reordered or cut together.
  std::vector<BookForm> forms;
  std::vector<Date> form_payments;
  std::vector<BookClaim> claims;
  std::vector<Date> claim_payments;
};

// Works in two passes over the claims, since whether a form's sums stay finite is known only once
// all its claims are in. The first pass builds the forms; the second lists the claims that no kept
// form covers. Forms are appended to out, so those of earlier sets, before forms_begin, are left
// alone.
void lay_out_set(std::uint32_t k, const BookSetInput& set, const RequestBlocks& blocks,
                 std::span<const SimulationRequest> requests, std::vector<std::pair<std::uint32_t, std::size_t>>& slots,
                 SetClaims& out) {
  const auto in_claim_block = [&](std::size_t r) { return r >= blocks.claims_begin && r < blocks.dated_begin; };
  const std::size_t forms_begin = out.forms.size();
  std::vector<std::size_t> split;  // forms whose sums are not finite
  for (const ContingentClaim& claim : *set.claims) {
    const std::optional<std::size_t> offset = claim.request_offset();
    if (offset && !in_claim_block(*offset)) {
      throw InternalFault("XVA claim request " + std::to_string(*offset) + " outside the claims' block");
    }
    const std::optional<ContingentClaim::LinearForm> linear = offset ? claim.linear_form() : std::nullopt;
    if (!linear) continue;
    auto& [stamp, form_at] = slots[*offset];
    // The slots are shared by all sets and never cleared. A stamp of k + 1 marks a slot as this
    // set's, so one left by an earlier set, or the initial 0, opens a new form.
    if (stamp != k + 1) {
      stamp = k + 1;
      form_at = out.forms.size();
      out.forms.push_back({.answer = static_cast<std::uint32_t>(*offset)});
      // The offset lies in the claims' block, where each request has a payment date, so the
      // dereference holds.
      out.form_payments.push_back(*requests[*offset].payment_date);
    }
    BookForm& form = out.forms[form_at];
    if (linear->floating) {
      form.any_floating = true;
      // (forward + spread) × year fraction × signed notional is split into a factor of the forward
      // and a constant. With a spread of 0.01, a year fraction of 0.25 and a signed notional of
      // 1,000,000, floating grows by 250,000 and fixed by 2,500.
      form.floating += linear->year_fraction * linear->signed_notional;
      form.fixed += linear->amount * linear->year_fraction * linear->signed_notional;
    } else {
      form.fixed += linear->amount * linear->signed_notional;
    }
  }
  for (std::size_t f = forms_begin; f < out.forms.size(); ++f) {
    // One check after the loop is enough, because a sum that has reached infinity or NaN never
    // becomes finite again by adding.
    if (!std::isfinite(out.forms[f].floating) || !std::isfinite(out.forms[f].fixed)) split.push_back(out.forms[f].answer);
  }
  for (const ContingentClaim& claim : *set.claims) {
    const std::optional<std::size_t> offset = claim.request_offset();
    const bool linear = offset && claim.linear_form();
    if (linear && std::ranges::find(split, *offset) == split.end()) continue;
    // A claim without a request offset is valued here too, linear or not, with kNoAnswer in place
    // of an answer index.
    out.claims.push_back({k, offset.value_or(BookClaim::kNoAnswer), &claim});
    out.claim_payments.push_back(claim.payment_date());
  }
  if (split.empty()) return;
  // Closes the gaps left by the split forms in place, keeping the order of the rest. The positions
  // held in slots go stale by this, which does no harm as the next set has another stamp.
  std::size_t kept = forms_begin;
  for (std::size_t f = forms_begin; f < out.forms.size(); ++f) {
    if (std::ranges::find(split, out.forms[f].answer) != split.end()) continue;
    out.forms[kept] = out.forms[f];
    out.form_payments[kept] = out.form_payments[f];
    ++kept;
  }
  out.forms.resize(kept);
  out.form_payments.resize(kept);
}

// A list's entries by payment date, latest first, keeping the order of equal ones.
template <class T>
void by_payment(std::vector<T>& list, std::vector<Date>& payments) {
  // Sorts indices rather than the entries, so that the list and its payment dates undergo the same
  // permutation.
  std::vector<std::size_t> order(list.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return payments[a] > payments[b]; });
  std::vector<T> sorted;
  std::vector<Date> sorted_payments;
  sorted.reserve(list.size());
  sorted_payments.reserve(list.size());
  for (const std::size_t i : order) {
    sorted.push_back(list[i]);
    sorted_payments.push_back(payments[i]);
  }
  list = std::move(sorted);
  payments = std::move(sorted_payments);
}

}  // namespace

// Sorts the requests into blocks and records in index_of where each old position went. For A
// dated, B paid in March, C on every date and D paid in June, the new order is C, D, B, A,
// index_of is {3, 2, 0, 1}, claims_begin is 1 and dated_begin is 3.
OrderedRequests order_requests(std::vector<SimulationRequest> requests, std::vector<std::optional<Date>> request_dates,
                               std::size_t numeraire) {
  const std::size_t n = requests.size();
  if (request_dates.size() != n || numeraire >= n) throw InternalFault("XVA request list without its dates or numeraire");
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    const Block block_a = block_of(requests[a], request_dates[a]);
    const Block block_b = block_of(requests[b], request_dates[b]);
    if (block_a != block_b) return block_a < block_b;
    // Outside the claims' block two requests count as equal, and the stable sort keeps them in the
    // order given.
    return block_a == Block::Claim && *requests[a].payment_date > *requests[b].payment_date;
  });
  OrderedRequests out;
  out.requests.reserve(n);
  out.request_dates.reserve(n);
  out.index_of.resize(n);
  for (std::size_t p = 0; p < n; ++p) {
    const std::size_t r = order[p];
    out.index_of[r] = p;
    const Block block = block_of(requests[r], request_dates[r]);
    // The blocks are contiguous by now, so the last assignment leaves each boundary one past the
    // block's final request.
    if (block == Block::EveryDate) out.blocks.claims_begin = p + 1;
    if (block != Block::Dated) out.blocks.dated_begin = p + 1;
    out.requests.push_back(std::move(requests[r]));
    out.request_dates.push_back(request_dates[r]);
  }
  out.blocks.numeraire = out.index_of[numeraire];
  return out;
}

// Expects dates in ascending order, for the binary searches, and requests as order_requests
// arranged them. The numeraire has to be in the block of every date, so that one answer index
// serves throughout.
BookLayout lay_out_book(std::span<const Date> dates, const std::vector<bool>& branches,
                        std::span<const BookSetInput> sets, std::span<const SimulationRequest> requests,
                        std::span<const std::optional<Date>> request_dates, const RequestBlocks& blocks) {
  const std::size_t n_dates = dates.size();
  if (branches.size() != n_dates || request_dates.size() != requests.size() || blocks.numeraire >= blocks.claims_begin ||
      blocks.claims_begin > blocks.dated_begin || blocks.dated_begin > requests.size()) {
    throw InternalFault("XVA book layout over inconsistent dates or request blocks");
  }
  BookLayout book;
  book.dates.assign(dates.begin(), dates.end());
  book.branches = branches;
  book.numeraire_answer = blocks.numeraire;
  book.per_date.resize(n_dates);

  // Each date's answers: those of every date, the claims' alive on it (none on a branch, which
  // only ends dates), and those dated to it, in request order.
  const std::span<const SimulationRequest> claim_requests =
      requests.subspan(blocks.claims_begin, blocks.dated_begin - blocks.claims_begin);
  std::vector<std::size_t> alive_requests(n_dates, 0);
  std::vector<std::vector<std::size_t>> dated(n_dates);
  for (std::size_t u = 0; u < n_dates; ++u) {
    if (!branches[u]) {
      alive_requests[u] = paid_after(claim_requests, dates[u], [](const SimulationRequest& r) { return *r.payment_date; });
    }
  }
  for (std::size_t r = blocks.dated_begin; r < requests.size(); ++r) {
    const Date on = *request_dates[r];
    const auto u = static_cast<std::size_t>(std::ranges::lower_bound(dates, on) - dates.begin());
    if (u == n_dates || dates[u] != on) continue;  // answered on no date of the run
    // A request whose payment date is not after its own date has nothing left to answer and gets
    // no place.
    if (requests[r].payment_date && !(on < *requests[r].payment_date)) continue;
    dated[u].push_back(r);
  }
  // Turns a run request into its answer index on date u, past the every-date answers and the
  // claims alive then. With claims_begin 2, five claim requests alive and r second among those
  // dated to u, the index is 2 + 5 + 1 = 8.
  const auto dated_place = [&](std::size_t u, std::size_t r) {
    const auto at = std::ranges::find(dated[u], r);
    if (at == dated[u].end()) throw InternalFault("XVA request " + std::to_string(r) + " not due on its date");
    return blocks.claims_begin + alive_requests[u] + static_cast<std::size_t>(at - dated[u].begin());
  };
  for (std::size_t u = 0; u < n_dates; ++u) {
    book.per_date[u].answers = blocks.claims_begin + alive_requests[u] + dated[u].size();
  }

  // The sets, their forms and claims.
  SetClaims claims;
  std::vector<std::pair<std::uint32_t, std::size_t>> slots(requests.size(), {0, 0});
  book.sets.resize(sets.size());
  // Counts are kept one place to the right so that the running sum below turns them into start
  // positions: 2, 0 and 1 sets on three dates are stored as 0, 2, 0, 1 and become 0, 2, 2, 3.
  std::vector<std::size_t> measured_count(n_dates + 1, 0);
  for (std::size_t k = 0; k < sets.size(); ++k) {
    const BookSetInput& input = sets[k];
    BookSet& set = book.sets[k];
    set.dates = input.dates;
    set.margin = input.margin;
    for (const Date d : input.dates) {
      const auto u = static_cast<std::size_t>(std::ranges::lower_bound(dates, d) - dates.begin());
      if (u == n_dates || dates[u] != d) throw InternalFault("XVA netting set date " + d.to_string() + " not the run's");
      set.run_dates.push_back(u);
      ++measured_count[u + 1];
    }
    if (input.margin != nullptr) {
      const VariationMarginSimulation& margin = *input.margin;
      // The set's last date gets no remuneration answer, as the bound i + 1 stops one short of it.
      for (std::size_t i = 0; i + 1 < set.dates.size() && i < margin.remuneration_requests.size(); ++i) {
        set.remuneration_answers.push_back(dated_place(set.run_dates[i], margin.remuneration_requests[i]));
      }
      if (margin.fx_request) {
        // The request index can serve directly as the answer index only in the every-date block,
        // hence the refusal of anything beyond it.
        if (*margin.fx_request >= blocks.claims_begin) throw InternalFault("XVA collateral FX request not on every date");
        set.fx_answer = *margin.fx_request;
      }
    }
    // The set's stretch of the forms in claim order, until they are sorted below.
    set.forms_begin = claims.forms.size();
    if (input.claims != nullptr) lay_out_set(static_cast<std::uint32_t>(k), input, blocks, requests, slots, claims);
    set.forms_end = claims.forms.size();
  }
  // Each set's forms by payment date, in place, so that a set's alive forms are the first of its own.
  std::vector<Date> form_payments;
  {
    std::vector<BookForm> forms;
    forms.reserve(claims.forms.size());
    form_payments.reserve(claims.forms.size());
    for (BookSet& set : book.sets) {
      const auto begin = static_cast<std::ptrdiff_t>(set.forms_begin);
      const auto end = static_cast<std::ptrdiff_t>(set.forms_end);
      std::vector<BookForm> own(claims.forms.begin() + begin, claims.forms.begin() + end);
      std::vector<Date> own_payments(claims.form_payments.begin() + begin, claims.form_payments.begin() + end);
      by_payment(own, own_payments);
      // The bounds now refer to the sorted list. The old ones were read into begin and end first,
      // as they index the unsorted list.
      set.forms_begin = forms.size();
      forms.insert(forms.end(), own.begin(), own.end());
      form_payments.insert(form_payments.end(), own_payments.begin(), own_payments.end());
      set.forms_end = forms.size();
    }
    book.forms = std::move(forms);
  }
  // Unlike the forms, the claims of all sets are sorted as one list, so a single count per date
  // covers them; equal payment dates keep set order, then claim order.
  by_payment(claims.claims, claims.claim_payments);
  book.claims = std::move(claims.claims);

  std::partial_sum(measured_count.begin(), measured_count.end(), measured_count.begin());
  book.measured.resize(measured_count[n_dates]);
  // A write cursor for each date, starting at the date's first entry in measured. As the sets are
  // visited in order, each date's entries end up in set order.
  std::vector<std::size_t> next(measured_count.begin(), measured_count.end() - 1);
  for (std::size_t k = 0; k < book.sets.size(); ++k) {
    const BookSet& set = book.sets[k];
    const std::span<const Date> payments(form_payments.data() + set.forms_begin, set.forms_end - set.forms_begin);
    for (std::size_t i = 0; i < set.run_dates.size(); ++i) {
      const std::size_t u = set.run_dates[i];
      // A branch date counts no form as alive, in line with its having no claim answers.
      const std::size_t alive = branches[u] ? 0 : paid_after(payments, dates[u], [](Date d) { return d; });
      book.measured[next[u]++] = {static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(i), alive};
    }
  }
  for (std::size_t u = 0; u < n_dates; ++u) {
    BookDate& date = book.per_date[u];
    date.measured_begin = measured_count[u];
    date.measured_end = measured_count[u + 1];
    if (branches[u]) continue;
    date.claims = paid_after(claims.claim_payments, dates[u], [](Date d) { return d; });
  }
  return book;
}

}  // namespace corvane
