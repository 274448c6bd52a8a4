// NettingSetFailure: a failure of an XVA run that belongs to one netting set and, where it
// does, to one trade of it. It is the error as raised, kind and text unchanged, so it is
// caught and shown as any CvError, with the netting set's name and the trade's identifier
// kept as data for a caller that tells the user where in a book the run failed.
//
//   try { engine.run(sets); }
//   catch (const NettingSetFailure& f) { report(f.netting_set(), f.trade_id()); throw; }
#pragma once

#include <optional>
#include <string>

#include "utils/cv_error.hpp"

namespace corvane {

class NettingSetFailure : public CvError {
 public:
  NettingSetFailure(const CvError& error, std::string netting_set, std::optional<std::string> trade_id);

  const std::string& netting_set() const noexcept { return netting_set_; }
  // The identifier of the trade whose claim failed; none for a failure of the set itself.
  const std::optional<std::string>& trade_id() const noexcept { return trade_id_; }

 private:
  std::string netting_set_;
  std::optional<std::string> trade_id_;
};

}  // namespace corvane
