/*
 * Recomputes the regression's log density on plain doubles as a yardstick for the models.
 * constrain splits the flat unconstrained vector into coefficients and scales, fitted forms one
 * linear predictor from them, and log_density adds priors and likelihood on top of both.
 */
#ifndef VELMORA_TESTS_PLAIN_PLAIN_REFERENCE_HPP
#define VELMORA_TESTS_PLAIN_PLAIN_REFERENCE_HPP

#include "support/reference.hpp"

#include <cmath>
#include <vector>

namespace velmora_test {

// The plain regression written out from its formulas, on plain doubles.
struct plain_problem {
  int N, K, K1;
  std::vector<double> y, uncertainty, X;  // X column-major
  bool simplex;

  struct point {
    std::vector<double> beta0, beta, betaAll, sigma;
    double logsigma, log_jacobian;
  };

  point constrain(const std::vector<double>& params_r) const {
    point p;
    p.beta0.assign(params_r.begin(), params_r.begin() + K1);
    // A simplex of n values has n - 1 free ones: K = 3, K1 = 1 reads one value here, against two
    // when unconstrained. The simplex case needs K1 < K, or the count becomes -1.
    const int beta_free = simplex ? K - K1 - 1 : K - K1;
    std::vector<double> free(params_r.begin() + K1,
                             params_r.begin() + K1 + beta_free);
    p.log_jacobian = 0;
    if (simplex) {
      simplex_point s = stick_breaking(free);
      p.beta = s.values;
      p.log_jacobian = s.log_jacobian;
    } else {
      p.beta = free;
    }
    p.logsigma = params_r[K1 + beta_free];
    p.betaAll = p.beta0;
    p.betaAll.insert(p.betaAll.end(), p.beta.begin(), p.beta.end());
    for (int n = 0; n < N; ++n)
      p.sigma.push_back(std::sqrt(std::exp(2 * p.logsigma)
                                  + uncertainty[n] * uncertainty[n]));
    return p;
  }

  double fitted(const point& p, int n) const {
    double mu = 0;
    // Row n of column k sits at k * N + n: with N = 5, row 2 of column 1 is entry 7.
    for (int k = 0; k < K; ++k)
      mu += X[k * N + n] * p.betaAll[k];
    return mu;
  }

  double log_density(const std::vector<double>& params_r, bool constants,
                     bool jacobian) const {
    point p = constrain(params_r);
    double lp = student_t_log(p.logsigma, 3, 0, 1, constants);
    for (double b : p.beta0)
      lp += student_t_log(b, 1, 0, 10, constants);
    for (double b : p.beta)
      lp += student_t_log(b, 3, 0, 5, constants);
    for (int n = 0; n < N; ++n)
      lp += normal_log(y[n], fitted(p, n), p.sigma[n], constants);
    return lp + (jacobian ? p.log_jacobian : 0);
  }
};

}  // namespace velmora_test

#endif
