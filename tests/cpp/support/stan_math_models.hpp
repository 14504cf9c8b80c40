/*
 * Evaluates the regressions' log densities for a generic scalar type, so one body serves plain
 * doubles and autodiff variables. Three class templates each cover two programs, chosen by a bool
 * or a tag type. A constructor copies the data out of the context; log_prob then reads the
 * parameters in sequence, derives scales and coefficients, and sums the terms in an accumulator.
 * propto drops constant terms, and jacobian adds the log determinants of the constraining
 * transforms.
 */
#ifndef VELMORA_TESTS_SUPPORT_STAN_MATH_MODELS_HPP
#define VELMORA_TESTS_SUPPORT_STAN_MATH_MODELS_HPP

// The six programs as a user writes them in Stan, statement by statement in
// Stan Math's own functions: what the models' values and gradients must
// match to rounding, and what the benchmarks time them against. Each reads
// its data from the context the model reads and offers what Stan's gradient
// code calls: num_params_r and log_prob.

#include <stan/model/model_header.hpp>

#include <string>
#include <vector>

namespace velmora_test {

namespace stan_math {

template <typename T>
using vector_t = Eigen::Matrix<T, Eigen::Dynamic, 1>;
template <typename T>
using matrix_t = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;

// The item must exist as an integer with at least one value, because element 0 is read without a
// check.
inline int integer(const stan::io::var_context& data, const std::string& name) {
  return data.vals_i(name)[0];
}

inline Eigen::VectorXd vector(const stan::io::var_context& data,
                              const std::string& name) {
  std::vector<double> values = data.vals_r(name);
  // The Map only views the local vector; converting it to the returned VectorXd copies the numbers
  // before that vector is destroyed.
  return Eigen::Map<Eigen::VectorXd>(values.data(), values.size());
}

// Needs an item with two dimensions. The context's values and Eigen's default layout are both
// column-major, so they can be mapped without reordering.
inline Eigen::MatrixXd matrix(const stan::io::var_context& data,
                              const std::string& name) {
  std::vector<double> values = data.vals_r(name);
  std::vector<size_t> dims = data.dims_r(name);
  return Eigen::Map<Eigen::MatrixXd>(values.data(), dims[0], dims[1]);
}

template <typename T>
struct coefficients {
  vector_t<T> beta0;
  vector_t<T> beta;
  T logsigma;
};

// beta0, beta (a simplex or free) and logsigma, in the program's order.
template <bool simplex, bool jacobian, typename T>
coefficients<T> read_coefficients(stan::io::reader<T>& in, int K, int K1,
                                  T& log_jacobian) {
  // The reader moves forward through params_r with each call, so these reads must keep their order
  // or values end up in the wrong parameter.
  coefficients<T> c;
  c.beta0 = in.vector_constrain(K1);
  // The size passed is that of the constrained vector; a simplex of K - K1 values takes one fewer
  // from the reader. Only the overload given log_jacobian adds to it.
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
  // The scalar variance is added to each element, so an observation with zero uncertainty gets
  // exactly exp(logsigma).
  return sqrt(add(square(exp(logsigma)), square(yUncertainty)));
}

// logsigma ~ student_t(3, 0, 1); beta0 ~ student_t(1, 0, 10) if K1 > 0;
// beta ~ student_t(3, 0, 5)
template <bool propto, typename T>
void add_coefficient_priors(stan::math::accumulator<T>& lp,
                            const coefficients<T>& c) {
  using stan::math::student_t_lpdf;
  lp.add(student_t_lpdf<propto>(c.logsigma, 3, 0, 1));
  if (c.beta0.size() > 0)
    lp.add(student_t_lpdf<propto>(c.beta0, 1, 0, 10));
  lp.add(student_t_lpdf<propto>(c.beta, 3, 0, 5));
}

}  // namespace stan_math

// model_linReg (simplex) and model_linRegUnConstr.
template <bool simplex>
class plain_in_stan_math {
 public:
  explicit plain_in_stan_math(const stan::io::var_context& data)
      : K(stan_math::integer(data, "K")),
        K1(stan_math::integer(data, "K1")),
        y(stan_math::vector(data, "y")),
        yUncertainty(stan_math::vector(data, "yUncertainty")),
        X(stan_math::matrix(data, "X")) {}

  // The simplex loses one free value, which offsets logsigma: K1 + (K - K1 - 1) + 1 = K. With K =
  // 3 that is 3 parameters, or 4 when beta is unconstrained.
  size_t num_params_r() const { return K + (simplex ? 0 : 1); }

  template <bool propto, bool jacobian, typename T>
  T log_prob(std::vector<T>& params_r, std::vector<int>& params_i,
             std::ostream* = nullptr) const {
    using namespace stan::math;
    // Stays 0 when beta is unconstrained or jacobian is false, so it can be added to the sum
    // unconditionally.
    T log_jacobian = 0;
    stan::io::reader<T> in(params_r, params_i);
    stan_math::coefficients<T> c
        = stan_math::read_coefficients<simplex, jacobian>(in, K, K1,
                                                          log_jacobian);
    stan_math::vector_t<T> sigma
        = stan_math::observation_scale(c.logsigma, yUncertainty);
    // beta0 belongs to the first K1 columns of X and beta to the rest, so the order of the two
    // parts matters.
    stan_math::vector_t<T> betaAll = append_row(c.beta0, c.beta);
    accumulator<T> lp;
    stan_math::add_coefficient_priors<propto>(lp, c);
    lp.add(normal_lpdf<propto>(y, multiply(X, betaAll), sigma));
    lp.add(log_jacobian);
    return lp.sum();
  }

 private:
  int K, K1;
  Eigen::VectorXd y, yUncertainty;
  Eigen::MatrixXd X;
};

// What sets the two horseshoe programs apart: whether zvalues is bounded
// below by 0, and the scale of beta2's prior, of the type the program
// writes.
struct non_negative_horseshoe {
  static constexpr bool bounded = true;
  static double beta2_scale() { return 0.5; }
};

struct signed_horseshoe {
  static constexpr bool bounded = false;
  static int beta2_scale() { return 5; }
};

// model_linRegHorseHoe (non_negative_horseshoe) and
// model_linRegHorseHoeUnConstr (signed_horseshoe).
template <class Program>
class horseshoe_in_stan_math {
 public:
  explicit horseshoe_in_stan_math(const stan::io::var_context& data)
      : K(stan_math::integer(data, "K")),
        K1(stan_math::integer(data, "K1")),
        K2(stan_math::integer(data, "K2")),
        y(data.vals_r("y")),
        yUncertainty(stan_math::vector(data, "yUncertainty")),
        X(stan_math::matrix(data, "X")),
        X2(stan_math::matrix(data, "X2")) {}

  // K1 + K2 free coefficients, three scalars (logsigma, r1_global, r2_global) and three vectors of
  // length K - K1. K = 4, K1 = 1, K2 = 2 gives 3 + 3 + 9 = 15.
  size_t num_params_r() const { return K1 + K2 + 3 + 3 * (K - K1); }

  template <bool propto, bool jacobian, typename T>
  T log_prob(std::vector<T>& params_r, std::vector<int>& params_i,
             std::ostream* = nullptr) const {
    using namespace stan::math;
    typedef stan_math::vector_t<T> vector_t;
    const int S = K - K1;
    T log_jacobian = 0;
    stan::io::reader<T> in(params_r, params_i);
    // Each call consumes size values from the reader and, with jacobian, adds the transform's log
    // determinant to log_jacobian. Calls therefore have to follow the parameter order, like the
    // direct reads around them.
    auto positive_vector = [&](int size) -> vector_t {
      return jacobian ? in.vector_lb_constrain(0, size, log_jacobian)
                      : in.vector_lb_constrain(0, size);
    };
    auto positive_scalar = [&]() -> T {
      return jacobian ? in.scalar_lb_constrain(0, log_jacobian)
                      : in.scalar_lb_constrain(0);
    };
    vector_t beta0 = in.vector_constrain(K1);
    vector_t beta2 = in.vector_constrain(K2);
    T logsigma = in.scalar();
    // Only the chosen branch runs, so S values are consumed either way and the reads that follow
    // start at the same position.
    vector_t zvalues
        = Program::bounded ? positive_vector(S) : in.vector_constrain(S);
    T r1_global = positive_scalar();
    T r2_global = positive_scalar();
    vector_t r1_local = positive_vector(S);
    vector_t r2_local = positive_vector(S);

    vector_t sigma = stan_math::observation_scale(logsigma, yUncertainty);
    // A half-normal times the square root of an inverse-gamma(0.5, 0.5) variable is half-Cauchy,
    // so this product gives each coefficient its half-Cauchy local scale. The priors below are set
    // on the two factors, not on lambda.
    vector_t lambda = elt_multiply(r1_local, sqrt(r2_local));
    // The global scale is built the same way and then multiplied by a typical noise level, the
    // root of exp(logsigma) squared plus the mean squared uncertainty. The mean needs at least one
    // observation.
    T tau = r1_global * sqrt(r2_global)
            * sqrt(square(exp(logsigma)) + mean(square(yUncertainty)));
    // beta is computed from standard normal zvalues and gets no prior term of its own, so no
    // Jacobian is needed for this step.
    vector_t beta = multiply(elt_multiply(zvalues, lambda), tau);
    // This order has to match the columns of append_col(X, X2): K1 for beta0 and K - K1 for beta
    // from X, then K2 for beta2 from X2.
    vector_t betaAll = append_row(append_row(beta0, beta), beta2);

    accumulator<T> lp;
    lp.add(student_t_lpdf<propto>(logsigma, 3, 0, 1));
    lp.add(normal_lpdf<propto>(zvalues, 0, 1));
    lp.add(normal_lpdf<propto>(r1_local, 0.0, 1.0));
    lp.add(inv_gamma_lpdf<propto>(r2_local, 0.5, 0.5));
    lp.add(normal_lpdf<propto>(r1_global, 0.0, 1));
    lp.add(inv_gamma_lpdf<propto>(r2_global, 0.5, 0.5));
    if (K1 > 0)
      lp.add(student_t_lpdf<propto>(beta0, 1, 0, 5));
    if (K2 > 0)
      lp.add(student_t_lpdf<propto>(beta2, 3, 0, Program::beta2_scale()));
    lp.add(normal_lpdf<propto>(y, multiply(append_col(X, X2), betaAll), sigma));
    // The priors above are densities of the constrained values; this term accounts for the
    // reader's transforms and is 0 when jacobian is false.
    lp.add(log_jacobian);
    return lp.sum();
  }

 private:
  int K, K1, K2;
  std::vector<double> y;
  Eigen::VectorXd yUncertainty;
  Eigen::MatrixXd X, X2;
};

// model_linRegXU (simplex) and model_linRegUnConstrXU.
template <bool simplex>
class errors_in_variables_in_stan_math {
 public:
  explicit errors_in_variables_in_stan_math(const stan::io::var_context& data)
      : N(stan_math::integer(data, "N")),
        K(stan_math::integer(data, "K")),
        K1(stan_math::integer(data, "K1")),
        y(stan_math::vector(data, "y")),
        yUncertainty(stan_math::vector(data, "yUncertainty")),
        xUncertaintyMatrix(stan_math::matrix(data, "xUncertaintyMatrix")),
        X(stan_math::matrix(data, "X")) {}

  // The coefficients and logsigma as in the plain model, then K values each for mu_x and
  // log_sigma_x, then N * K for XTRUE. For the simplex with N = 5, K = 3 that is 3 + 6 + 15 = 24.
  size_t num_params_r() const { return K + (simplex ? 0 : 1) + 2 * K + N * K; }

  template <bool propto, bool jacobian, typename T>
  T log_prob(std::vector<T>& params_r, std::vector<int>& params_i,
             std::ostream* = nullptr) const {
    using namespace stan::math;
    typedef stan_math::vector_t<T> vector_t;
    T log_jacobian = 0;
    stan::io::reader<T> in(params_r, params_i);
    stan_math::coefficients<T> c
        = stan_math::read_coefficients<simplex, jacobian>(in, K, K1,
                                                          log_jacobian);
    vector_t mu_x = in.vector_constrain(K);
    vector_t log_sigma_x = in.vector_constrain(K);
    // The true predictors are parameters themselves, one for each entry of X.
    stan_math::matrix_t<T> XTRUE = in.matrix_constrain(N, K);

    vector_t sigma = stan_math::observation_scale(c.logsigma, yUncertainty);
    vector_t sigma_x = exp(log_sigma_x);
    vector_t betaAll = append_row(c.beta0, c.beta);

    accumulator<T> lp;
    stan_math::add_coefficient_priors<propto>(lp, c);
    lp.add(student_t_lpdf<propto>(mu_x, 1, 0, 10));
    lp.add(student_t_lpdf<propto>(log_sigma_x, 3, 0, 5));
    for (int k = 1; k <= K; ++k) {
      // col counts from 1 as in Stan, while element access on an Eigen vector counts from 0, hence
      // k beside k - 1.
      lp.add(normal_lpdf<propto>(col(XTRUE, k), mu_x(k - 1), sigma_x(k - 1)));
      // The measured X enters the density only here, as a noisy reading of XTRUE. Adding 0.0001
      // keeps the scale positive where the stated uncertainty is 0, since normal_lpdf rejects a
      // zero scale.
      lp.add(normal_lpdf<propto>(col(X, k), col(XTRUE, k),
                                 add(col(xUncertaintyMatrix, k), 0.0001)));
    }
    // The regression runs on XTRUE and not on X, so y also informs the true predictors.
    lp.add(normal_lpdf<propto>(y, multiply(XTRUE, betaAll), sigma));
    lp.add(log_jacobian);
    return lp.sum();
  }

 private:
  int N, K, K1;
  Eigen::VectorXd y, yUncertainty;
  Eigen::MatrixXd xUncertaintyMatrix, X;
};

}  // namespace velmora_test

#endif
