#ifndef VELMORA_BENCH_DIRECT_HPP
#define VELMORA_BENCH_DIRECT_HPP

// Statements of the programs as a user writes them in Stan, in Stan Math's
// own functions: the pieces that the reference formulations share.

#include <stan/model/model_header.hpp>

namespace velmora_bench {

template <typename T>
using vector_t = Eigen::Matrix<T, Eigen::Dynamic, 1>;

template <typename T>
struct direct_coefficients {
  vector_t<T> beta0;
  vector_t<T> beta;
  T logsigma;
};

// beta0, beta (a simplex or free) and logsigma, in the program's order.
template <bool simplex, bool jacobian, typename T>
direct_coefficients<T> read_coefficients(stan::io::reader<T>& in, int K, int K1,
                                         T& log_jacobian) {
  direct_coefficients<T> c;
  c.beta0 = in.vector_constrain(K1);
  c.beta = !simplex   ? in.vector_constrain(K - K1)
           : jacobian ? in.simplex_constrain(K - K1, log_jacobian)
                      : in.simplex_constrain(K - K1);
  c.logsigma = in.scalar();
  return c;
}

// sigma = sqrt(square(exp(logsigma)) + square(yUncertainty))
template <typename T>
vector_t<T> observation_scale(const T& logsigma,
                              const Eigen::VectorXd& yUncertainty) {
  using namespace stan::math;
  return sqrt(add(square(exp(logsigma)), square(yUncertainty)));
}

// logsigma ~ student_t(3, 0, 1); beta0 ~ student_t(1, 0, 10) if K1 > 0;
// beta ~ student_t(3, 0, 5)
template <bool propto, typename T>
void add_coefficient_priors(stan::math::accumulator<T>& lp,
                            const direct_coefficients<T>& c) {
  using stan::math::student_t_lpdf;
  lp.add(student_t_lpdf<propto>(c.logsigma, 3, 0, 1));
  if (c.beta0.size() > 0)
    lp.add(student_t_lpdf<propto>(c.beta0, 1, 0, 10));
  lp.add(student_t_lpdf<propto>(c.beta, 3, 0, 5));
}

}  // namespace velmora_bench

#endif
