// The Python class BondPricingAnchor: the market observation a bond position is priced to
// (a clean or dirty price, a Z-spread or an OAS). The named constructors store the value
// as given; the rules are checked when a position takes the anchor, so a bad anchor fails
// where it is used, with the core's message.
#include <pybind11/pybind11.h>

#include "conv/dict_bridge.hpp"
#include "conv/holders.hpp"
#include "conv/record_conversion.hpp"
#include "enums/enum_class.hpp"
#include "lib/registration.hpp"
#include "trades/trade_arguments.hpp"
#include "trades/trade_holders.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kBondPricingAnchorDoc =
    "Market observable used to anchor native straight or callable bond pricing.\n\n"
    "Use one of the named constructors; clean and dirty prices are quoted per\n"
    "the bond's units. Price anchors imply Z-spread for straight bonds and OAS\n"
    "for bonds with an issuer-call schedule.";

void add_named_constructor(py::class_<BondPricingAnchorHolder>& cls, const char* name, BondPricingAnchorKind kind,
                           const char* doc) {
  cls.def_static(
      name, [kind](py::handle value) { return BondPricingAnchorHolder{{kind, float_argument(value, "value")}}; },
      py::arg("value"), doc);
}

void build_bond_pricing_anchor_class(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<BondPricingAnchorHolder> cls(scope, "BondPricingAnchor", kBondPricingAnchorDoc, py::is_final());
  add_named_constructor(cls, "clean_price", BondPricingAnchorKind::CleanPrice,
                        "clean_price(value)\n--\n\nAnchors the trade to a clean price.");
  add_named_constructor(cls, "dirty_price", BondPricingAnchorKind::DirtyPrice,
                        "dirty_price(value)\n--\n\nAnchors the trade to a dirty price.");
  add_named_constructor(cls, "z_spread", BondPricingAnchorKind::ZSpread,
                        "z_spread(value)\n--\n\nAnchors a straight bond to a continuously compounded Z-spread.");
  add_named_constructor(cls, "OAS", BondPricingAnchorKind::OAS, "OAS(value)\n--\n\nAnchors an issuer-call bond to an OAS.");
  cls.def_static(
      "from_dict",
      [](py::handle obj) {
        if (held<BondPricingAnchorHolder>(obj) == nullptr) {
          require_record_argument(obj, "bond pricing anchor", "BondPricingAnchor.from_dict()");
        }
        return BondPricingAnchorHolder{pricing_anchor_argument(obj)};
      },
      py::arg("obj"),
      "from_dict(obj)\n--\n\nLoads an anchor such as `{\"CleanPrice\": 99.5}` or `{\"OAS\": 0.0075}`.");
  cls.def(
      "to_dict",
      [](const BondPricingAnchorHolder& self) { return python_from_json(self.value.to_record()); },
      "to_dict(self)\n--\n\nSerializes the native anchor enum.");
  forbid_construction(cls);
  forbid_weak_references(cls);
}
}  // namespace

void register_bond_pricing_anchor(py::module_& scope) { build_bond_pricing_anchor_class(scope); }

}  // namespace corvane
