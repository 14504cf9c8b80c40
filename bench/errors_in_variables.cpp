// The errors-in-variables pair against its program written directly in Stan
// Math and against its gradient by hand.
#include "models/errors_in_variables/model_linRegUnConstrXU.hpp"
#include "models/errors_in_variables/model_linRegXU.hpp"

#include "by_hand.hpp"
#include "harness.hpp"
#include "simulate.hpp"
#include "support/stan_math_models.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace velmora_bench {
namespace {

// Simulates regressions whose predictors are observed with error, and computes their log density
// and gradient by hand on doubles to set against the model. One immutable data set per size is
// shared: the floor reads it directly, while the model and the reference formulation are built
// from its named-variable context. All three are evaluated at one unconstrained point, laid out as
// free coefficients, logsigma, the latent means, the latent log scales and then the latent matrix
// column by column. The point and the floor's offsets must follow the model's parameter order,
// because the agreement check compares partials by position.
struct eiv_data {
  int N, K, K1;
  Eigen::VectorXd y, yUncertainty;
  Eigen::MatrixXd xUncertaintyMatrix, X;

  velmora_test::data_builder builder() const {
    return velmora_test::data_builder()
        .integer("N", N)
        .integer("K", K)
        .integer("K1", K1)
        .vector("y", values(y))
        .vector("yUncertainty", values(yUncertainty))
        .matrix("xUncertaintyMatrix", N, K, values(xUncertaintyMatrix))
        .matrix("X", N, K, values(X));
  }
};

// X observes standard normal predictors with known errors of 0.05 to 0.2.
eiv_data simulate(int N, int K) {
  simulator draw(41 * N + K);
  eiv_data d{N, K, 1, {}, {}, {}, {}};
  const Eigen::MatrixXd truth = draw.normal(N, K);
  d.xUncertaintyMatrix = draw.uniform(N, K, 0.05, 0.2);
  d.X = truth + draw.normal(N, K).cwiseProduct(d.xUncertaintyMatrix);
  d.yUncertainty = draw.uniform(N, 1, 0.1, 0.4);
  // The outcome is drawn from the true predictors, not from the noisy X, so the latent values
  // carry the regression.
  d.y = outcome(draw, truth, simulated_coefficients(K), d.yUncertainty);
  return d;
}

// Two passes over the N K latent values: the latent and measurement terms
// with the fitted values, then the regression's share of each partial and
// XTRUE' r.
template <bool simplex>
class eiv_floor : public shares_data<eiv_data> {
 public:
  using shares_data::shares_data;

  double operator()(const std::vector<double>& u,
                    std::vector<double>& gradient) const {
    const eiv_data& d = data();
    const int N = d.N, K = d.K;
    // The timing loop passes the same vector again and resize keeps its old entries, so each
    // partial has to be assigned before anything is added to it.
    gradient.resize(u.size());
    const coefficients_by_hand c(u.data(), K, d.K1, simplex);
    // With K = 4 and a simplex there are 3 free coefficients: logsigma sits at 3, the means at 4
    // to 7, the log scales at 8 to 11 and the latent matrix starts at 12. Without the simplex
    // everything after the coefficients moves up by one.
    const int at_logsigma = c.free_count(), at_mu_x = at_logsigma + 1,
              at_log_sigma_x = at_mu_x + K, at_xtrue = at_log_sigma_x + K;
    const double logsigma = u[at_logsigma];
    Eigen::Map<const Eigen::MatrixXd> xtrue(u.data() + at_xtrue, N, K);
    Eigen::Map<Eigen::MatrixXd> dxtrue(gradient.data() + at_xtrue, N, K);
    const Eigen::VectorXd& betaAll = c.betaAll();

    double value = c.log_jacobian();
    Eigen::VectorXd mu = Eigen::VectorXd::Zero(N);
    for (int k = 0; k < K; ++k) {
      const double mu_x = u[at_mu_x + k], log_sigma_x = u[at_log_sigma_x + k];
      const double sigma_x = std::exp(log_sigma_x);
      const double inverse_variance = 1 / (sigma_x * sigma_x);
      double dmu_x = 0, squares = 0, column_value = 0;
      for (int n = 0; n < N; ++n) {
        const double x = xtrue(n, k);
        const double latent = x - mu_x;
        // The offset keeps the divisor above zero where a known error is 0. This scale is data, so
        // its logarithm is a constant and stays out of the value.
        const double scale = d.xUncertaintyMatrix(n, k) + 0.0001;
        const double inverse_scale_squared = 1 / (scale * scale);
        const double measured = d.X(n, k) - x;
        const double latent_squared = latent * latent * inverse_variance;
        column_value += -0.5 * latent_squared
                        - 0.5 * measured * measured * inverse_scale_squared;
        squares += latent_squared;
        dmu_x += latent * inverse_variance;
        dxtrue(n, k)
            = -latent * inverse_variance + measured * inverse_scale_squared;
        mu[n] += x * betaAll[k];
      }
      value += column_value - N * log_sigma_x;
      gradient[at_mu_x + k] = dmu_x;
      // With respect to log_sigma_x, each squared term gives latent^2 / sigma_x^2 and each
      // -log_sigma_x gives -1, hence the sum of squares less N.
      gradient[at_log_sigma_x + k] = squares - N;
    }

    const double residual_scale = std::exp(logsigma);
    Eigen::VectorXd r;
    double dlogsigma = 0;
    value += regression_kernel(d.y, mu, d.yUncertainty,
                               residual_scale * residual_scale, r, dlogsigma);
    Eigen::VectorXd dbetaAll(K);
    for (int k = 0; k < K; ++k) {
      dbetaAll[k] = xtrue.col(k).dot(r);
      // Since mu[n] sums x * betaAll[k], its slope in x is betaAll[k]. This adds to the latent and
      // measurement share that the first pass assigned.
      dxtrue.col(k) += betaAll[k] * r;
    }

    // The priors add to dbetaAll and dlogsigma, so they come after the regression's share is in
    // place and before reverse maps dbetaAll to the free values.
    value += c.priors(logsigma, dbetaAll, dlogsigma);
    value += student_t_kernel(u.data() + at_mu_x, K, 1, 10,
                              gradient.data() + at_mu_x);
    value += student_t_kernel(u.data() + at_log_sigma_x, K, 3, 5,
                              gradient.data() + at_log_sigma_x);
    c.reverse(dbetaAll, gradient.data());
    gradient[at_logsigma] = dlogsigma;
    return value;
  }
};

// Near the simulated truth, the latent values close to what X observes.
std::vector<double> point(const eiv_data& d, bool simplex) {
  std::vector<double> u = point_near_simulated(d.K, simplex);
  for (int k = 0; k < d.K; ++k)
    u.push_back(0.1 * std::sin(k + 2.0));
  for (int k = 0; k < d.K; ++k)
    u.push_back(0.1 * std::cos(k + 2.0));
  // Eigen stores X by columns, so the flat index i matches the column-major map that the floor
  // lays over this block.
  for (int i = 0; i < d.N * d.K; ++i)
    u.push_back(d.X.data()[i] + 0.05 * std::sin(0.37 * i));
  return u;
}

template <class Model, bool simplex>
void register_model(const std::string& name) {
  const int largest = errors_in_variables_observation_counts.back();
  for (int N : errors_in_variables_observation_counts)
    for (int K : predictor_counts) {
      auto d = std::make_shared<const eiv_data>(simulate(N, K));
      stan::io::array_var_context context = d->builder().context();
      // Only the largest N, here 1000, carries the bound of 3.0; the 0 elsewhere keeps a size out
      // of the count of floor targets.
      register_case(
          name, N, K, N == largest ? 3.0 : 0.0, Model(context, 0, nullptr),
          velmora_test::errors_in_variables_in_stan_math<simplex>(context),
          eiv_floor<simplex>(d), point(*d, simplex));
    }
}

}  // namespace

void register_errors_in_variables() {
  register_model<model_linRegXU_namespace::model_linRegXU, true>(
      "model_linRegXU");
  register_model<model_linRegUnConstrXU_namespace::model_linRegUnConstrXU,
                 false>("model_linRegUnConstrXU");
}

}  // namespace velmora_bench
