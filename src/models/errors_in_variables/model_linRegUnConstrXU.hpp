/*
 * Supplies the traits that turn the shared regression template into a concrete model: program
 * carries the texts, the reader and beta's constraint, and the final class only forwards its
 * arguments to the base constructor, which reads the data.
 */
#ifndef VELMORA_MODELS_ERRORS_IN_VARIABLES_MODEL_LINREGUNCONSTRXU_HPP
#define VELMORA_MODELS_ERRORS_IN_VARIABLES_MODEL_LINREGUNCONSTRXU_HPP

#include "errors_in_variables_regression.hpp"

// Errors-in-variables regression with all K coefficients unconstrained.
namespace model_linRegUnConstrXU_namespace {

inline stan::io::program_reader prog_reader__() {
  return velmora::program_reader("model_linRegUnConstrXU", 49, 47);
}

struct program {
  static const char* model_name() { return "model_linRegUnConstrXU"; }
  static const char* class_text() {
    return "model_linRegUnConstrXU_namespace::model_linRegUnConstrXU";
  }
  static stan::io::program_reader reader() { return prog_reader__(); }
  // Used both to declare the parameters and to read them, so the two agree on beta's form.
  static constexpr velmora::constraint beta = velmora::constraint::none;
};

class model_linRegUnConstrXU final
    : public velmora::errors_in_variables::regression<program> {
 public:
  model_linRegUnConstrXU(stan::io::var_context& context__,
                         unsigned int random_seed__,
                         std::ostream* pstream__ = nullptr)
      : regression(context__, random_seed__, pstream__) {}
};

}  // namespace model_linRegUnConstrXU_namespace

#endif
