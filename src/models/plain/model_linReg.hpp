/*
 * Fixes the plain regression template to a simplex beta; data reading, density and generated
 * quantities all come from that base.
 */
#ifndef VELMORA_MODELS_PLAIN_MODEL_LINREG_HPP
#define VELMORA_MODELS_PLAIN_MODEL_LINREG_HPP

#include "plain_regression.hpp"

// Linear regression whose last K - K1 coefficients form a simplex.
namespace model_linReg_namespace {

inline stan::io::program_reader prog_reader__() {
  return velmora::program_reader("model_linReg", 37, 35);
}

struct program {
  static const char* model_name() { return "model_linReg"; }
  static const char* class_text() {
    return "model_linReg_namespace::model_linReg";
  }
  static stan::io::program_reader reader() { return prog_reader__(); }
  // With K = 3 and K1 = 1, beta has two entries summing to 1 but one free value. K1 equal to K
  // makes read_beta throw.
  static constexpr velmora::constraint beta = velmora::constraint::simplex;
};

class model_linReg final : public velmora::plain::regression<program> {
 public:
  model_linReg(stan::io::var_context& context__, unsigned int random_seed__,
               std::ostream* pstream__ = nullptr)
      : regression(context__, random_seed__, pstream__) {}
};

}  // namespace model_linReg_namespace

#endif
