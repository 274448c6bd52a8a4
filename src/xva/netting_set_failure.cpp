/*
 * Copies the caught error into the base and stores the netting set and optional trade beside it.
 */
#include "xva/netting_set_failure.hpp"

#include <utility>

namespace corvane {

NettingSetFailure::NettingSetFailure(const CvError& error, std::string netting_set,
                                     std::optional<std::string> trade_id)
    : CvError(error), netting_set_(std::move(netting_set)), trade_id_(std::move(trade_id)) {}

}  // namespace corvane
