/*
 * Supplies the typed tests with two regression models and one shared data set. Each tag struct
 * pairs a model type with the name its error messages carry and a flag for whether beta is a
 * simplex, and plain_models lists both tags so that one test body runs on each.
 */
#ifndef VELMORA_TESTS_PLAIN_PLAIN_MODELS_HPP
#define VELMORA_TESTS_PLAIN_PLAIN_MODELS_HPP

#include "models/plain/model_linReg.hpp"
#include "models/plain/model_linRegUnConstr.hpp"
#include "support/construction.hpp"
#include "support/data_builder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora_test {

struct linReg {
  typedef model_linReg_namespace::model_linReg model;
  static constexpr bool simplex = true;
  static std::string name() { return "model_linReg"; }
};

struct linRegUnConstr {
  typedef model_linRegUnConstr_namespace::model_linRegUnConstr model;
  static constexpr bool simplex = false;
  static std::string name() { return "model_linRegUnConstr"; }
};

typedef ::testing::Types<linReg, linRegUnConstr> plain_models;

// A small regression: X's values run 1, 2, 3, ... down each column.
inline data_builder plain_data(int N, int K, int K1) {
  std::vector<double> y, uncertainty, X;
  for (int n = 0; n < N; ++n) {
    y.push_back(0.5 + 0.7 * n - 0.1 * n * n);
    // The uncertainty cycles through 0, 0.1, 0.2, so row 0 covers the zero case.
    uncertainty.push_back(0.1 * (n % 3));
  }
  // Filled in column-major order: i = 0, 1, 2 give 0.25, 0.47, 0.63.
  for (int i = 0; i < N * K; ++i)
    X.push_back(0.25 * (i + 1) - 0.03 * i * i);
  return data_builder()
      .integer("N", N)
      .integer("K", K)
      .integer("K1", K1)
      .vector("y", y)
      .vector("yUncertainty", uncertainty)
      .matrix("X", N, K, X);
}

}  // namespace velmora_test

#endif
