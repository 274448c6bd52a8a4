// The object behind each configuration class's instances: one core record, never changed
// after creation. Apart from the class template so that units taking configurations as
// arguments need neither pybind11's container casters nor the JSON library.
//
//   held<ConfigurationHolder<CurveConfigurationTraits>>(obj)->value  // the CurveConfiguration
#pragma once

namespace corvane {

template <class Traits>
struct ConfigurationHolder {
  typename Traits::Record value;
};

}  // namespace corvane
