// A class whose objects come only from its loaders (from_dict, from_json, ...) says which,
// wherever a user looks for a way to make one: its docstring ends "Not made by calling the
// class: make one from a dict with X.from_dict(obj) ...", the __init__ that help() lists says
// "Not called: make one ...", and a call of the class raises TypeError "cannot create
// 'corvane.X' instances by calling the class: make one ...". It has no text signature: help()
// would take one for the class's own and show the class called with arguments.
//
//   py::class_<QuoteStoreHolder> cls(scope, "QuoteStore", LoaderMadeClass<QuoteStoreMaking>::class_doc().c_str(),
//                                    py::is_final());
//   LoaderMadeClass<QuoteStoreMaking>::refuse_calls(cls);
#pragma once

#include <pybind11/pybind11.h>

#include <new>
#include <string>

namespace corvane {

// "make one from a dict with X.from_dict(obj) or from a JSON file with X.from_json(path)", for
// the classes with these two loaders, its parts joined by `gap`.
inline std::string made_from_dict_or_json_file(const std::string& name, const char* gap) {
  return "make one from a dict with" + (gap + name) + ".from_dict(obj) or from a JSON file with" + (gap + name) +
         ".from_json(path)";
}

// Making: `name`; `summary`, the docstring's opening; `how_made(gap)`, the loaders in words
// ("make one from a dict with X.from_dict(obj) ..."), its parts joined by `gap`, a blank in a
// message and a line break in a docstring; `writes_back`, whether to_dict gives the record back.
template <class Making>
class LoaderMadeClass {
 public:
  // The texts live as long as the process: the type and its functions keep pointers to them.
  // Their initialisers call nothing of the interpreter's.
  static const std::string& class_doc() {
    static const std::string text =
        std::string(Making::summary) + "\n\nNot made by calling the class: " + Making::how_made("\n") + "." +
        (Making::writes_back ? "\n`to_dict()` gives the record back as a dict." : "");
    return text;
  }

  // pybind11 makes its objects through tp_alloc, never tp_new, so a tp_new that refuses stops
  // only a call of the class, and says what to call. help() lists the class's __init__: it
  // says the same rather than "Initialize self".
  template <class Class>
  static void refuse_calls(Class& cls) {
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_new = &refuse_call;
    cls.def(
        "__init__",
        [](pybind11::handle, const pybind11::args&, const pybind11::kwargs&) { throw pybind11::type_error(refusal()); },
        init_doc().c_str());
  }

 private:
  // "cannot create 'corvane.QuoteStore' instances by calling the class: make one ...".
  static const std::string& refusal() {
    static const std::string text =
        std::string("cannot create 'corvane.") + Making::name + "' instances by calling the class: " + Making::how_made(" ");
    return text;
  }

  static const std::string& init_doc() {
    static const std::string text = "Not called: " + Making::how_made("\n") + ".";
    return text;
  }

  static PyObject* refuse_call(PyTypeObject*, PyObject*, PyObject*) {
    try {  // nothing may leave a slot the interpreter calls but its error indicator
      PyErr_SetString(PyExc_TypeError, refusal().c_str());
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    }
    return nullptr;
  }
};

}  // namespace corvane
