#ifndef VELMORA_TESTS_HORSESHOE_HORSESHOE_MODELS_HPP
#define VELMORA_TESTS_HORSESHOE_HORSESHOE_MODELS_HPP

#include "models/horseshoe/model_linRegHorseHoe.hpp"
#include "models/horseshoe/model_linRegHorseHoeUnConstr.hpp"
#include "support/construction.hpp"
#include "support/data_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora_test {

// What the two models' programs say, written out for the tests: lines are
// given as the non-negative program numbers them.
struct linRegHorseHoe {
  typedef model_linRegHorseHoe_namespace::model_linRegHorseHoe model;
  static constexpr bool non_negative = true;
  static double beta2_scale() { return 0.5; }
  static std::string name() { return "model_linRegHorseHoe"; }
  static int line(int line) { return line; }
  // The unconstrained value that gives zvalues the element z.
  static double unconstrained_z(double z) { return std::log(z); }
};

struct linRegHorseHoeUnConstr {
  typedef model_linRegHorseHoeUnConstr_namespace::model_linRegHorseHoeUnConstr
      model;
  static constexpr bool non_negative = false;
  static double beta2_scale() { return 5; }
  static std::string name() { return "model_linRegHorseHoeUnConstr"; }
  // One line lower from the parameters on.
  static int line(int line) { return line >= 13 ? line - 1 : line; }
  static double unconstrained_z(double z) { return z; }
};

typedef ::testing::Types<linRegHorseHoe, linRegHorseHoeUnConstr>
    horseshoe_models;

// A data set of the horseshoe models, with its values at hand for the
// reference computations.
struct horseshoe_data {
  int N, K, K1, K2;
  std::vector<double> y, yUncertainty;
  std::vector<double> X, X2;  // column-major

  horseshoe_data(int N_, int K_, int K1_, int K2_)
      : N(N_), K(K_), K1(K1_), K2(K2_) {
    for (int n = 0; n < N; ++n) {
      y.push_back(1.2 - 0.9 * n + 0.15 * n * n);
      yUncertainty.push_back(0.1 + 0.05 * (n % 3));
    }
    for (int i = 0; i < N * K; ++i)
      X.push_back(std::sin(0.7 * i + 0.2));
    for (int i = 0; i < N * K2; ++i)
      X2.push_back(std::cos(1.1 * i + 0.5));
  }

  double x(int n, int k) const { return X[k * N + n]; }
  double x2(int n, int k) const { return X2[k * N + n]; }
  int shrunk() const { return K - K1; }
  // The unconstrained count: every transform keeps sizes.
  int unconstrained_count() const { return K1 + K2 + 3 + 3 * (K - K1); }

  data_builder builder() const {
    return data_builder()
        .integer("N", N)
        .integer("K", K)
        .integer("K2", K2)
        .integer("K1", K1)
        .reals("y", y, {y.size()})
        .vector("yUncertainty", yUncertainty)
        .matrix("X", N, K, X)
        .matrix("X2", N, K2, X2);
  }
};

template <class Model>
Model construct(const data_builder& data) {
  stan::io::array_var_context context = data.context();
  return Model(context, 0, nullptr);
}

}  // namespace velmora_test

#endif
