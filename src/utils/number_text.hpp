// The text of a plain number inside the math module's error messages: the shortest
// decimal that reads back to the same double ("0.1", "1e-12", "nan", "-inf").
//
//   throw CvError::interpolation("... got " + number_text(x));
#pragma once

#include <string>

namespace corvane {

std::string number_text(double x);
// The same digits with NaN spelt "NaN", for messages that print a user's value as given
// ("Interest rate must be finite, got NaN").
std::string display_number_text(double x);

}  // namespace corvane
