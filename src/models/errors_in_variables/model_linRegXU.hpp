/*
 * Binds the shared regression template to a simplex constraint on beta through the traits in
 * program; the class adds only a constructor that passes its arguments on.
 */
#ifndef VELMORA_MODELS_ERRORS_IN_VARIABLES_MODEL_LINREGXU_HPP
#define VELMORA_MODELS_ERRORS_IN_VARIABLES_MODEL_LINREGXU_HPP

#include "errors_in_variables_regression.hpp"

// Errors-in-variables regression whose last K - K1 coefficients form a
// simplex.
namespace model_linRegXU_namespace {

inline stan::io::program_reader prog_reader__() {
  return velmora::program_reader("model_linRegXU", 49, 47);
}

struct program {
  static const char* model_name() { return "model_linRegXU"; }
  static const char* class_text() {
    return "model_linRegXU_namespace::model_linRegXU";
  }
  static stan::io::program_reader reader() { return prog_reader__(); }
  // With K = 5 and K1 = 2, beta holds three non-negative values summing to 1, so only two of them
  // vary freely.
  static constexpr velmora::constraint beta = velmora::constraint::simplex;
};

class model_linRegXU final
    : public velmora::errors_in_variables::regression<program> {
 public:
  model_linRegXU(stan::io::var_context& context__, unsigned int random_seed__,
                 std::ostream* pstream__ = nullptr)
      : regression(context__, random_seed__, pstream__) {}
};

}  // namespace model_linRegXU_namespace

#endif
