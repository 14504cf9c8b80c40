#ifndef VELMORA_MODELS_COMMON_NORMAL_REGRESSION_HPP
#define VELMORA_MODELS_COMMON_NORMAL_REGRESSION_HPP

#include "frame.hpp"

#include <cmath>
#include <cstddef>
#include <utility>

// y ~ normal(design * betaAll, sigma) with sigma[n] = sqrt(exp(logsigma)^2 +
// yUncertainty[n]^2), the likelihood of every model. On autodiff variables
// it is one node whose partials are computed with its value: one pass over
// the design for the fitted values and one for design' r, where Stan Math
// would record a node per observation for sigma and the product and copy the
// design onto its arena. The checks are Stan Math's own, in its order.
namespace velmora {

// sigma on doubles, element by element in the program's order of
// operations.
inline vector_d observation_scale(double logsigma,
                                  const vector_d& yUncertainty) {
  const double residual_scale = std::exp(logsigma);
  const double residual_variance = residual_scale * residual_scale;
  vector_d sigma(yUncertainty.size());
  for (Eigen::Index n = 0; n < sigma.size(); ++n)
    sigma[n] = std::sqrt(residual_variance + yUncertainty[n] * yUncertainty[n]);
  return sigma;
}

// sigma on autodiff variables, held as its one parameter: the likelihood
// computes each element's variance and takes logsigma's partial itself.
struct autodiff_observation_scale {
  stan::math::var logsigma;
  double residual_scale;  // exp(logsigma)
  const vector_d* yUncertainty;

  double residual_variance() const { return residual_scale * residual_scale; }

  vector_d values() const {
    return observation_scale(logsigma.val(), *yUncertainty);
  }
};

inline autodiff_observation_scale observation_scale(
    const stan::math::var& logsigma, const vector_d& yUncertainty) {
  return {logsigma, std::exp(logsigma.val()), &yUncertainty};
}

template <typename T>
using observation_scale_t = decltype(observation_scale(
    std::declval<const T&>(), std::declval<const vector_d&>()));

// Every element of such a sigma is computed, none filled.
inline void check_defined(const char*, const autodiff_observation_scale&) {}

// Memory that lives as long as the autodiff nodes of this evaluation.
template <typename T>
T* arena_array(size_t size) {
  return stan::math::ChainableStack::instance_->memalloc_.alloc_array<T>(size);
}

// One node for terms whose partials are computed with their value: its
// operands and partials lie on Stan Math's arena, written in place. Every
// partial handed out must be set before the node is made.
class fused_term {
 public:
  explicit fused_term(size_t operand_count)
      : operands_(arena_array<stan::math::vari*>(operand_count)),
        partials_(arena_array<double>(operand_count)),
        used_(0) {}

  // The partials of x's elements, in x's storage order.
  template <int R, int C>
  Eigen::Map<Eigen::Matrix<double, R, C> > partials_of(
      const Eigen::Matrix<stan::math::var, R, C>& x) {
    Eigen::Map<Eigen::Matrix<stan::math::vari*, R, C> >(operands_ + used_,
                                                        x.rows(), x.cols())
        = x.vi();
    return next_partials<R, C>(x.rows(), x.cols());
  }

  double& partial_of(const stan::math::var& x) {
    operands_[used_] = x.vi_;
    return partials_[used_++];
  }

  // The node: Stan Math's, or one that takes further partials in its
  // reverse pass, made from the same operands and partials and rest.
  template <class Node = stan::math::precomputed_gradients_vari, class... Rest>
  stan::math::var node(double value, Rest&&... rest) const {
    return stan::math::var(new Node(value, used_, operands_, partials_,
                                    std::forward<Rest>(rest)...));
  }

 private:
  template <int R, int C>
  Eigen::Map<Eigen::Matrix<double, R, C> > next_partials(Eigen::Index rows,
                                                         Eigen::Index cols) {
    Eigen::Map<Eigen::Matrix<double, R, C> > partials(partials_ + used_, rows,
                                                      cols);
    used_ += rows * cols;
    return partials;
  }

  stan::math::vari** operands_;
  double* partials_;
  size_t used_;
};

// The columns of one data matrix, or of two side by side as append_col
// would join them, without joining them.
class data_columns {
 public:
  explicit data_columns(Eigen::Ref<const matrix_d> left)
      : left_(left), right_(nullptr) {}
  data_columns(const matrix_d& left, const matrix_d& right)
      : left_(left), right_(&right) {}

  Eigen::Index rows() const { return left_.rows(); }
  Eigen::Index cols() const {
    return left_.cols() + (right_ ? right_->cols() : 0);
  }

  vector_d times(const vector_d& beta) const {
    if (!right_)
      return left_ * beta;
    vector_d product = left_ * beta.head(left_.cols());
    product.noalias() += *right_ * beta.tail(right_->cols());
    return product;
  }

  // design' r into product, of cols() elements.
  template <class Product>
  void transpose_times(const vector_d& r, Product&& product) const {
    product.head(left_.cols()).noalias() = left_.transpose() * r;
    if (right_)
      product.tail(right_->cols()).noalias() = right_->transpose() * r;
  }

  // Row n as append_col would join it, into row of cols() elements.
  void copy_row(Eigen::Index n,
                Eigen::Matrix<double, 1, Eigen::Dynamic>& row) const {
    row.head(left_.cols()) = left_.row(n);
    if (right_)
      row.tail(right_->cols()) = right_->row(n);
  }

  matrix_d joined() const {
    matrix_d columns(rows(), cols());
    columns.leftCols(left_.cols()) = left_;
    if (right_)
      columns.rightCols(right_->cols()) = *right_;
    return columns;
  }

 private:
  Eigen::Ref<const matrix_d> left_;
  const matrix_d* right_;
};

// The product design * betaAll on doubles, with Stan Math's checks.
template <class Design>
vector_d fitted_values(const Design& design, const vector_d& betaAll) {
  stan::math::check_multiplicable("multiply", "m1", design, "m2", betaAll);
  return design.times(betaAll);
}

template <bool propto, class Y, class Design>
double normal_regression_lpdf(const Y& y, const Design& design,
                              const vector_d& betaAll, const vector_d& sigma) {
  return stan::math::normal_lpdf<propto>(y, fitted_values(design, betaAll),
                                         sigma);
}

// log_lik[n] = the normal density of y[n] about row n of the design times
// betaAll with scale sigma[n], every constant kept, one observation after
// another with Stan Math's checks, each at line. Each fitted value is Stan
// Math's product of the row and betaAll, as the program has it: one product
// over the design rounds differently and turns NaN operands into a NaN of
// another sign, which the density's message prints. One row buffer serves
// every observation.
template <class Y, class Design>
void pointwise_log_likelihood(vector_d& log_lik, const Y& y,
                              const Design& design, const vector_d& betaAll,
                              const vector_d& sigma, int line,
                              int& statement_line) {
  statement_line = line;
  Eigen::Matrix<double, 1, Eigen::Dynamic> row(design.cols());
  for (Eigen::Index n = 0; n < design.rows(); ++n) {
    statement_line = line;
    design.copy_row(n, row);
    log_lik[n] = stan::math::normal_lpdf<false>(
        y[n], stan::math::multiply(row, betaAll), sigma[n]);
  }
}

// The value without constants and the partials, each term as Stan Math's
// normal density has it; the variance of observation n is v +
// yUncertainty[n]^2. It squares before it scales, which spares a square
// root per observation and agrees with Stan Math to rounding wherever its
// value and logsigma's partial come out finite.
template <class Y>
double normal_kernel(const Y& y, const vector_d& mu,
                     const autodiff_observation_scale& sigma, vector_d& dmu,
                     double& dlogsigma) {
  const double v = sigma.residual_variance();
  const vector_d& uncertainty = *sigma.yUncertainty;
  const Eigen::Index N = mu.size();
  dmu.resize(N);
  // Held once: through dmu itself the loop would fetch it anew each time.
  double* const dmu_values = dmu.data();
  double value = 0, scale_sum = 0;
  for (Eigen::Index n = 0; n < N; ++n) {
    const double variance = v + uncertainty[n] * uncertainty[n];
    const double inverse_variance = 1 / variance;
    const double residual = y[n] - mu[n];
    const double z_squared = residual * residual * inverse_variance;
    value += -0.5 * std::log(variance) - 0.5 * z_squared;
    dmu_values[n] = residual * inverse_variance;
    scale_sum += (z_squared - 1) * inverse_variance;
  }
  // d sigma[n] / d logsigma = v / sigma[n]
  dlogsigma = v * scale_sum;
  return value;
}

// The same in Stan Math's own order of operations: sigma[n] itself, each
// residual scaled before it is squared, and logsigma's partial passed back
// through sqrt, the square and exp one factor at a time, as the autodiff
// nodes of Stan Math's sigma pass it. Where the kernel above overflows or
// meets infinity times zero, this gives Stan Math's numbers.
template <class Y>
double scaled_normal_kernel(const Y& y, const vector_d& mu,
                            const autodiff_observation_scale& sigma,
                            vector_d& dmu, double& dlogsigma) {
  const vector_d& uncertainty = *sigma.yUncertainty;
  const Eigen::Index N = mu.size();
  dmu.resize(N);
  const double v = sigma.residual_variance();
  double value = 0, dvariance = 0;
  for (Eigen::Index n = 0; n < N; ++n) {
    const double scale = std::sqrt(v + uncertainty[n] * uncertainty[n]);
    const double inverse_scale = 1 / scale;
    const double z = (y[n] - mu[n]) * inverse_scale;
    const double z_squared = z * z;
    value += -std::log(scale) - 0.5 * z_squared;
    dmu[n] = inverse_scale * z;
    const double dscale = -inverse_scale + inverse_scale * z_squared;
    dvariance += dscale / (2 * scale);
  }
  dlogsigma = dvariance * 2 * sigma.residual_scale * sigma.residual_scale;
  return value;
}

// Every check of Stan Math's product and density fails only where a value
// turns the sum non-finite; there they run, in order, and raise their own
// errors. Of the design only its values are needed, joined().
template <class Y, class Design>
void check_regression(const Y& y, const Design& design,
                      const vector_t<stan::math::var>& betaAll,
                      const vector_d& mu,
                      const autodiff_observation_scale& sigma) {
  stan::math::check_not_nan("multiply", "A", design.joined());
  stan::math::check_not_nan("multiply", "B", betaAll);
  stan::math::check_not_nan("normal_lpdf", "Random variable", y);
  stan::math::check_finite("normal_lpdf", "Location parameter", mu);
  stan::math::check_positive("normal_lpdf", "Scale parameter", sigma.values());
}

// The regression from its fitted values mu on: its value without
// constants, logsigma's partial set in term and dmu, the partials for mu.
// Where the fast kernel's sum or logsigma's partial is not finite, Stan
// Math's checks run, then the scaled kernel computes it all again.
template <class Y, class Design>
double regression_kernel(fused_term& term, const Y& y, const Design& design,
                         const vector_t<stan::math::var>& betaAll,
                         const vector_d& mu,
                         const autodiff_observation_scale& sigma,
                         vector_d& dmu) {
  double& dlogsigma = term.partial_of(sigma.logsigma);
  const double value = normal_kernel(y, mu, sigma, dmu, dlogsigma);
  if (std::isfinite(value) && std::isfinite(dlogsigma))
    return value;
  check_regression(y, design, betaAll, mu, sigma);
  return scaled_normal_kernel(y, mu, sigma, dmu, dlogsigma);
}

template <bool propto, class Y, class Design>
stan::math::var normal_regression_lpdf(
    const Y& y, const Design& design, const vector_t<stan::math::var>& betaAll,
    const autodiff_observation_scale& sigma) {
  static_assert(propto, "the autodiff forms drop the constants");
  stan::math::check_multiplicable("multiply", "A", design, "B", betaAll);
  fused_term term(betaAll.size() + 1);
  const vector_d mu = design.times(stan::math::value_of(betaAll));
  vector_d dmu;
  const double value
      = regression_kernel(term, y, design, betaAll, mu, sigma, dmu);
  design.transpose_times(dmu, term.partials_of(betaAll));
  return term.node(value);
}

}  // namespace velmora

#endif
