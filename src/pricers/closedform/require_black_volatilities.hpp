// require_black_volatilities: the guard of a pricer that values options with the Black
// formula. A surface quoted in normal (price-point) volatilities holds numbers of another
// kind, and read as lognormal they give a value that is plainly wrong, so such a surface is
// refused before it is read.
//
//   require_black_volatilities(surface, "equity options");
#pragma once

#include <string_view>

namespace corvane {

class VolatilitySurface;

// InvalidValue "Volatility surface for index {index} is quoted as {type} volatilities;
// {valued} are valued with Black volatilities" for a surface not quoted as Black.
void require_black_volatilities(const VolatilitySurface& surface, std::string_view valued);

}  // namespace corvane
