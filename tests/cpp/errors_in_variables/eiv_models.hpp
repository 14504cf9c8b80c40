/*
 * Gives the tests one description of each model and one source of data. The two tag types let
 * typed tests reach a model's class, name and program reader through TypeParam. The data lives in
 * eiv_values, which reference formulas read directly and whose builder turns the same numbers into
 * model input, so both sides of a comparison start from identical values.
 */
#ifndef VELMORA_TESTS_ERRORS_IN_VARIABLES_EIV_MODELS_HPP
#define VELMORA_TESTS_ERRORS_IN_VARIABLES_EIV_MODELS_HPP

#include "models/errors_in_variables/model_linRegUnConstrXU.hpp"
#include "models/errors_in_variables/model_linRegXU.hpp"
#include "support/construction.hpp"
#include "support/data_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora_test {

struct linRegXU {
  typedef model_linRegXU_namespace::model_linRegXU model;
  // Tests branch on this, and unconstrained_count uses it to subtract the value a simplex does not
  // need.
  static constexpr bool simplex = true;
  static std::string name() { return "model_linRegXU"; }
  static stan::io::program_reader reader() {
    return model_linRegXU_namespace::prog_reader__();
  }
};

struct linRegUnConstrXU {
  typedef model_linRegUnConstrXU_namespace::model_linRegUnConstrXU model;
  static constexpr bool simplex = false;
  static std::string name() { return "model_linRegUnConstrXU"; }
  static stan::io::program_reader reader() {
    return model_linRegUnConstrXU_namespace::prog_reader__();
  }
};

typedef ::testing::Types<linRegXU, linRegUnConstrXU> eiv_models;

// The unconstrained count: beta0, beta, logsigma, mu_x, log_sigma_x, XTRUE.
template <class M>
int unconstrained_count(int N, int K, int K1) {
  // For N = 3 and K = K1 = 2 the simplex term is -1 and cancels logsigma: 2 - 1 + 1 + 2 + 2 + 6 =
  // 12.
  return K1 + (K - K1 - (M::simplex ? 1 : 0)) + 1 + K + K + N * K;
}

// The data of one model object, kept at hand for the reference
// computations; matrices column-major.
struct eiv_values {
  int N, K, K1;
  std::vector<double> y, yUncertainty, xUncertaintyMatrix, X;

  // Indices are zero-based. With N = 3, row 1 of column 1 is X[4].
  double x(int n, int k) const { return X[k * N + n]; }
  double x_uncertainty(int n, int k) const {
    return xUncertaintyMatrix[k * N + n];
  }

  data_builder builder() const {
    return data_builder()
        .integer("N", N)
        .integer("K", K)
        .integer("K1", K1)
        .vector("y", y)
        .vector("yUncertainty", yUncertainty)
        .matrix("xUncertaintyMatrix", N, K, xUncertaintyMatrix)
        .matrix("X", N, K, X);
  }
};

// A small data set: X and xUncertaintyMatrix vary down each column and
// across the columns; every third yUncertainty is 0.
inline eiv_values eiv_small(int N, int K, int K1) {
  // The braces follow the member order, so reordering the fields would change which vector is
  // which.
  eiv_values d{N, K, K1, {}, {}, {}, {}};
  for (int n = 0; n < N; ++n) {
    d.y.push_back(0.5 + 0.7 * n - 0.1 * n * n);
    d.yUncertainty.push_back(0.1 * (n % 3));
  }
  for (int i = 0; i < N * K; ++i) {
    d.X.push_back(0.25 * (i + 1) - 0.03 * i * i);
    d.xUncertaintyMatrix.push_back(0.05 + 0.02 * (i % 4));
  }
  return d;
}

inline data_builder eiv_data(int N, int K, int K1) {
  return eiv_small(N, K, K1).builder();
}

}  // namespace velmora_test

#endif
