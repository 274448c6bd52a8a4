/*
 * Runs the passes in a fixed order over the same trees, since later ones rely on what earlier ones
 * found or wrote. Indexing comes first and fixes the slots, conditions are transformed before the
 * splits are marked, and the split marks are read back at the end. One processor object serves all
 * events, so its results cover the whole script.
 */
#include "scripting/passes/script_passes.hpp"

#include "scripting/evaluators/smoothing.hpp"
#include "scripting/nodes/event.hpp"
#include "scripting/nodes/node.hpp"
#include "scripting/passes/continuous_values.hpp"
#include "scripting/passes/if_condition_transform.hpp"
#include "scripting/passes/if_processor.hpp"
#include "scripting/passes/splitting_ifs.hpp"
#include "scripting/passes/var_indexer.hpp"

namespace corvane {
namespace {

// The dates after `reference_date` of the events that read the market (Spot, Df, RateIndex): how
// often the script watches it.
std::vector<Date> market_read_dates(const EventStream& events, Date reference_date) {
  std::vector<Date> dates;
  for (const Event& e : events.events()) {
    // Only the last date kept is compared, so equal dates merge when the events come in date
    // order. A date enters the list only once an event on it reads the market, so a later event on
    // that date is still examined if the first reads nothing.
    if (e.date <= reference_date || (!dates.empty() && dates.back() == e.date)) continue;
    bool reads = false;
    for_each_node(e.root, [&](const Node& node) {
      reads = reads || node.kind() == NodeKind::Spot || node.kind() == NodeKind::Df || node.kind() == NodeKind::RateIndex;
    });
    if (reads) dates.push_back(e.date);
  }
  return dates;
}

}  // namespace

ScriptPasses run_script_passes(EventStream& events, Date reference_date, Currency local_currency,
                               const MarketIndex& local_index) {
  ScriptPasses out;
  VarIndexer indexer = VarIndexer().with_local_market_index(local_index);
  indexer.set_local_currency(local_currency);
  indexer.set_reference_date(reference_date);
  indexer.visit_events(events);
  out.variable_names = indexer.variable_names();
  out.variable_indexes = indexer.variable_indexes();
  out.requests = indexer.requests();
  out.payment_count = indexer.payment_count();

  const ContinuousValues continuous(events, reference_date);
  IfConditionTransform transform(continuous);
  for (Event& e : events.events()) transform.visit(e.root);
  IfProcessor ifs;
  for (Event& e : events.events()) ifs.visit(e.root);
  mark_splitting_ifs(events, continuous);
  out.max_if_depth = ifs.max_depth();
  out.level_sizes = ifs.level_sizes();

  DomainProcessor domains(out.variable_names.size());
  for (Event& e : events.events()) domains.visit(e.root);
  out.decisions = domains.decisions_taken();
  // Pushed in slot order, so domains[slot] belongs to variable_names[slot].
  for (std::size_t slot = 0; slot < out.variable_names.size(); ++slot) out.domains.push_back(domains.domain(slot));

  out.ramp_scale = ramp_scale(market_read_dates(events, reference_date));
  for (const Event& e : events.events()) {
    for_each_node(e.root, [&](const Node& node) {
      // Has to follow mark_splitting_ifs, which sets the marks read here.
      out.may_split = out.may_split || splits_a_path(node);
    });
  }
  return out;
}

}  // namespace corvane
