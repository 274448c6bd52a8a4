// IMM dates: the third Wednesday of a month, the settlement day of the money-market
// futures of the International Monetary Market, and the two-character codes (a month
// letter and the last digit of the year, "H5" for March 2025) that name them.
//
//   Date d = IMM::date("H5", Date(2024, 1, 1));  // 2025-03-19
#pragma once

#include <string_view>

#include "time/date.hpp"

namespace corvane {

class IMM {
 public:
  // The month letters F G H J K M N Q U V X Z, January to December.
  static constexpr std::string_view kMonthLetters = "FGHJKMNQUVXZ";

  // A Wednesday between the 15th and the 21st of its month.
  static bool is_imm_date(Date date);

  // The first IMM date strictly after `date`, in any month, or with `main_cycle` only in
  // March, June, September and December. The null date is CvError::InvalidValue
  // "No reference date provided".
  static Date next_date(Date date, bool main_cycle);

  // The IMM date a code names: the first such date on or after `reference`, looking at
  // the reference's decade and then the next one. The code is read without regard to
  // case; characters after the second are ignored. Errors are CvError::InvalidValue:
  // "Invalid IMM month letter", "Invalid IMM year number: {reason}", "Invalid IMM code:
  // {code}" (shorter than two characters), "No reference date provided".
  static Date date(std::string_view code, Date reference);
};

}  // namespace corvane
