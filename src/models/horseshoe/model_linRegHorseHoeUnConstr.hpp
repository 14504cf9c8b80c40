#ifndef VELMORA_MODELS_HORSESHOE_MODEL_LINREGHORSEHOEUNCONSTR_HPP
#define VELMORA_MODELS_HORSESHOE_MODEL_LINREGHORSEHOEUNCONSTR_HPP

#include "horseshoe_regression.hpp"

// Horseshoe regression with signed shrunk coefficients beta and a wider
// prior on beta2.
namespace model_linRegHorseHoeUnConstr_namespace {

inline stan::io::program_reader prog_reader__() {
  return velmora::program_reader("model_linRegHorseHoeUnConstr", 55, 53);
}

struct program {
  static const char* model_name() { return "model_linRegHorseHoeUnConstr"; }
  static const char* write_array_text() {
    return "model_linRegHorseHoeUnConstr_namespace::write_array";
  }
  static stan::io::program_reader reader() { return prog_reader__(); }
  static constexpr velmora::constraint zvalues = velmora::constraint::none;
  static constexpr bool beta_at_least_zero = false;
  // An int: the all-int instantiation of student_t_lpdf, as for beta0.
  static int beta2_scale() { return 5; }
  // This program has one line less before its parameters.
  static constexpr int first_parameter_line = 12;
};

class model_linRegHorseHoeUnConstr final
    : public velmora::horseshoe::regression<program> {
 public:
  model_linRegHorseHoeUnConstr(stan::io::var_context& context__,
                               unsigned int random_seed__,
                               std::ostream* pstream__ = nullptr)
      : regression(context__, random_seed__, pstream__) {}
};

}  // namespace model_linRegHorseHoeUnConstr_namespace

#endif
