// The Python class XvaConfig: a holder of the core XVA engine configuration (models, path
// count, seed, exposure frequency), made only from a dict or a JSON file; everything it
// holds is checked by the record reader and, when the engine is built, by the engine.
#include <pybind11/pybind11.h>

#include <string>

#include "conv/holders.hpp"
#include "conv/record_conversion.hpp"
#include "conv/text_argument.hpp"
#include "enums/enum_class.hpp"
#include "lib/loader_made_class.hpp"
#include "lib/registration.hpp"
#include "xva/xva_config_holder.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

constexpr const char* kWhat = "xva config";

struct XvaConfigMaking {
  static constexpr const char* name = "XvaConfig";
  static constexpr const char* summary =
      "XVA engine configuration (models, paths, seed, frequency).\n\n"
      "Credit, funding and collateral parameters are **not** part of this\n"
      "config \xe2\x80\x94 they are per client, see [`CsaTerms`].";
  static constexpr bool writes_back = false;
  static std::string how_made(const char* gap) { return made_from_dict_or_json_file(name, gap); }
};

}  // namespace

void register_xva_config(py::module_& scope) {
  py::options options;
  options.disable_function_signatures();
  py::class_<XvaConfigHolder> cls(scope, XvaConfigMaking::name, LoaderMadeClass<XvaConfigMaking>::class_doc().c_str(),
                                  py::is_final());
  forbid_weak_references(cls);
  LoaderMadeClass<XvaConfigMaking>::refuse_calls(cls);
  cls.def_static(
      "from_dict", [](py::handle obj) { return XvaConfigHolder{from_py_argument<XvaEngineConfig>(obj, kWhat, "XvaConfig.from_dict()")}; },
      py::arg("obj"), "from_dict(obj)\n--\n\nBuilds the configuration from a dict.");
  cls.def_static(
      "from_json",
      [](const TextArgument& path) { return XvaConfigHolder{from_json_file<XvaEngineConfig>(path.text, kWhat)}; },
      py::arg("path"), "from_json(path)\n--\n\nLoads the configuration from a JSON file.");
  cls.def("__repr__", [](const XvaConfigHolder& self) {
    return "XvaConfig(n_paths=" + std::to_string(self.config.n_paths) + ", seed=" + std::to_string(self.config.seed) +
           ", models=" + std::to_string(self.config.model_configs.size()) + ")";
  });
}

}  // namespace corvane
