/*
 * Fixes the plain regression template to an unconstrained beta; data reading, density and
 * generated quantities all come from that base.
 */
#ifndef VELMORA_MODELS_PLAIN_MODEL_LINREGUNCONSTR_HPP
#define VELMORA_MODELS_PLAIN_MODEL_LINREGUNCONSTR_HPP

#include "plain_regression.hpp"

// Linear regression with all K coefficients unconstrained.
namespace model_linRegUnConstr_namespace {

inline stan::io::program_reader prog_reader__() {
  return velmora::program_reader("model_linRegUnConstr", 37, 35);
}

struct program {
  static const char* model_name() { return "model_linRegUnConstr"; }
  static const char* class_text() {
    return "model_linRegUnConstr_namespace::model_linRegUnConstr";
  }
  static stan::io::program_reader reader() { return prog_reader__(); }
  // With K = 3 and K1 = 1, beta takes two free values, so logsigma sits at index 3 of the
  // unconstrained vector. K1 equal to K is accepted: read_beta returns an empty vector before its
  // size check.
  static constexpr velmora::constraint beta = velmora::constraint::none;
};

class model_linRegUnConstr final : public velmora::plain::regression<program> {
 public:
  model_linRegUnConstr(stan::io::var_context& context__,
                       unsigned int random_seed__,
                       std::ostream* pstream__ = nullptr)
      : regression(context__, random_seed__, pstream__) {}
};

}  // namespace model_linRegUnConstr_namespace

#endif
