// The plain pair against the regression written directly in Stan Math and
// against its gradient by hand.
#include "models/plain/model_linReg.hpp"
#include "models/plain/model_linRegUnConstr.hpp"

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

// Simulates regression data for a grid of observation and predictor counts and registers one
// benchmark case per size and model. For each case, the compiled model, a Stan Math form and a
// hand-written gradient work from the same simulated data and start at the same point.
// Registration draws the data, passes it on as a context and gives the hand-written form the
// struct itself.
struct plain_data {
  int N, K, K1;
  Eigen::VectorXd y, yUncertainty;
  Eigen::MatrixXd X;

  velmora_test::data_builder builder() const {
    return velmora_test::data_builder()
        .integer("N", N)
        .integer("K", K)
        .integer("K1", K1)
        .vector("y", values(y))
        .vector("yUncertainty", values(yUncertainty))
        .matrix("X", N, K, values(X));
  }
};

plain_data simulate(int N, int K) {
  // The seed depends on the size alone, so N = 100 and K = 5 give 3105 on every run. X,
  // yUncertainty and the noise share this one stream, so reordering the draws changes the data.
  simulator draw(31 * N + K);
  plain_data d{N, K, 1, {}, {}, {}};
  d.X = draw.normal(N, K);
  d.yUncertainty = draw.uniform(N, 1, 0.1, 0.4);
  d.y = outcome(draw, d.X, simulated_coefficients(K), d.yUncertainty);
  return d;
}

// Two passes over X: the fitted values, then X' r.
template <bool simplex>
class plain_floor : public shares_data<plain_data> {
 public:
  using shares_data::shares_data;

  double operator()(const std::vector<double>& u,
                    std::vector<double>& gradient) const {
    const plain_data& d = data();
    gradient.resize(u.size());
    const coefficients_by_hand c(u.data(), d.K, d.K1, simplex);
    // logsigma follows the free coefficients: with K = 5 the simplex form has beta0 and 3 free
    // values, which puts it at index 4.
    const double logsigma = u[c.free_count()];
    const double residual_scale = std::exp(logsigma);
    Eigen::VectorXd mu = d.X * c.betaAll();
    Eigen::VectorXd r;
    double dlogsigma = 0;
    double value = regression_kernel(
        d.y, mu, d.yUncertainty, residual_scale * residual_scale, r, dlogsigma);
    // Chain rule: r holds the partials for mu, and X' r sums them into those for betaAll.
    Eigen::VectorXd dbetaAll = d.X.transpose() * r;
    // The priors take both partials, so this precedes reverse and the storing of dlogsigma.
    value += c.priors(logsigma, dbetaAll, dlogsigma) + c.log_jacobian();
    c.reverse(dbetaAll, gradient.data());
    gradient[c.free_count()] = dlogsigma;
    return value;
  }
};

// The flag must match Model, as it also sets the point's length: for K = 5, 5 values with a
// simplex, 6 without.
template <class Model, bool simplex>
void register_model(const std::string& name) {
  for (int N : observation_counts)
    for (int K : predictor_counts) {
      auto d = std::make_shared<const plain_data>(simulate(N, K));
      stan::io::array_var_context context = d->builder().context();
      register_case(name, N, K, N == observation_counts.back() ? 2.0 : 0.0,
                    Model(context, 0, nullptr),
                    velmora_test::plain_in_stan_math<simplex>(context),
                    plain_floor<simplex>(d),
                    point_near_simulated(K, simplex));
    }
}

}  // namespace

void register_plain() {
  register_model<model_linReg_namespace::model_linReg, true>("model_linReg");
  register_model<model_linRegUnConstr_namespace::model_linRegUnConstr, false>(
      "model_linRegUnConstr");
}

}  // namespace velmora_bench
