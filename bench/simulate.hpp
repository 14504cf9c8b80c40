#ifndef VELMORA_BENCH_SIMULATE_HPP
#define VELMORA_BENCH_SIMULATE_HPP

// Simulated data sets with a fixed seed, and their hand-over to the models as
// data contexts.

#include "support/data_builder.hpp"

#include <Eigen/Dense>

#include <cmath>
#include <random>
#include <vector>

namespace velmora_bench {

class simulator {
 public:
  explicit simulator(unsigned seed) : engine_(seed) {}

  Eigen::MatrixXd normal(int rows, int columns, double mean = 0,
                         double sd = 1) {
    return draw(rows, columns, std::normal_distribution<double>(mean, sd));
  }

  Eigen::MatrixXd uniform(int rows, int columns, double low, double high) {
    return draw(rows, columns,
                std::uniform_real_distribution<double>(low, high));
  }

 private:
  template <class Distribution>
  Eigen::MatrixXd draw(int rows, int columns, Distribution distribution) {
    Eigen::MatrixXd x(rows, columns);
    for (int j = 0; j < columns; ++j)
      for (int i = 0; i < rows; ++i)
        x(i, j) = distribution(engine_);
    return x;
  }

  std::mt19937 engine_;
};

inline std::vector<double> values(const Eigen::MatrixXd& x) {
  return std::vector<double>(x.data(), x.data() + x.size());
}

// y = X beta + residual, the residual's scale combining 0.3 with each
// observation's known uncertainty.
inline Eigen::VectorXd outcome(simulator& draw, const Eigen::MatrixXd& X,
                               const Eigen::VectorXd& beta,
                               const Eigen::VectorXd& uncertainty) {
  Eigen::VectorXd noise = draw.normal(X.rows(), 1);
  for (int n = 0; n < X.rows(); ++n)
    noise[n] *= std::sqrt(0.09 + uncertainty[n] * uncertainty[n]);
  return X * beta + noise;
}

// The coefficients the plain and errors-in-variables data are simulated
// with: beta0 = 0.8, the K - 1 others even.
inline Eigen::VectorXd simulated_coefficients(int K) {
  Eigen::VectorXd beta = Eigen::VectorXd::Constant(K, 1.0 / (K - 1));
  beta[0] = 0.8;
  return beta;
}

// The unconstrained beta0, beta and logsigma near those coefficients and
// sigma 0.3, beta slightly uneven.
inline std::vector<double> point_near_simulated(int K, bool simplex) {
  std::vector<double> u = {0.8};
  for (int k = 0; k < (simplex ? K - 2 : K - 1); ++k)
    u.push_back((simplex ? 0 : 1.0 / (K - 1)) + 0.1 * std::sin(k + 1.0));
  u.push_back(std::log(0.3));
  return u;
}

}  // namespace velmora_bench

#endif
