/*
 * Binds the shared horseshoe regression template to one set of compile-time choices. The template
 * takes program as its argument, and the final class adds only a constructor that forwards to that
 * base.
 */
#ifndef VELMORA_MODELS_HORSESHOE_MODEL_LINREGHORSEHOE_HPP
#define VELMORA_MODELS_HORSESHOE_MODEL_LINREGHORSEHOE_HPP

#include "horseshoe_regression.hpp"

// Horseshoe regression whose shrunk coefficients beta are non-negative.
namespace model_linRegHorseHoe_namespace {

inline stan::io::program_reader prog_reader__() {
  return velmora::program_reader("model_linRegHorseHoe", 56, 54);
}

struct program {
  static const char* model_name() { return "model_linRegHorseHoe"; }
  static const char* write_array_text() {
    return "model_linRegHorseHoe_namespace::write_array";
  }
  static stan::io::program_reader reader() { return prog_reader__(); }
  // Goes with beta_at_least_zero: the signed variant has none and false here, so change the two
  // together.
  static constexpr velmora::constraint zvalues
      = velmora::constraint::lower_bound_zero;
  static constexpr bool beta_at_least_zero = true;
  // A double: the (vector, int, int, double) instantiation of
  // student_t_lpdf.
  static double beta2_scale() { return 0.5; }
  // Tied to the layout of the program's text: the signed variant, one line shorter before its
  // parameters, has 12.
  static constexpr int first_parameter_line = 13;
};

class model_linRegHorseHoe final
    : public velmora::horseshoe::regression<program> {
 public:
  model_linRegHorseHoe(stan::io::var_context& context__,
                       unsigned int random_seed__,
                       std::ostream* pstream__ = nullptr)
      : regression(context__, random_seed__, pstream__) {}
};

}  // namespace model_linRegHorseHoe_namespace

#endif
