// The horseshoe pair against its program written directly in Stan Math and
// against its gradient by hand.
#include "models/horseshoe/model_linRegHorseHoe.hpp"
#include "models/horseshoe/model_linRegHorseHoeUnConstr.hpp"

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

// Simulates regressions with a few large and many small coefficients, and computes the horseshoe
// program's log density and gradient by hand on doubles. The floor turns the unconstrained point
// into scales and coefficients, runs the regression forward, then carries its derivatives back
// through the scales to the unconstrained values. One floor serves both programs: the Program type
// decides whether z is exponentiated and which prior scale beta2 gets. The data set is shared
// read-only with the floor, while the model and the reference are built from its context, and all
// are evaluated at a point in the same parameter order.
struct horseshoe_data {
  int N, K, K1, K2;
  std::vector<double> y;
  Eigen::VectorXd yUncertainty;
  Eigen::MatrixXd X, X2;

  int shrunk() const { return K - K1; }

  velmora_test::data_builder builder() const {
    return velmora_test::data_builder()
        .integer("N", N)
        .integer("K", K)
        .integer("K2", K2)
        .integer("K1", K1)
        .reals("y", y, {y.size()})
        .vector("yUncertainty", values(yUncertainty))
        .matrix("X", N, K, values(X))
        .matrix("X2", N, K2, values(X2));
  }
};

// Of the shrunk coefficients on X a few are large, the others near 0.
horseshoe_data simulate(int N, int K) {
  simulator draw(37 * N + K);
  horseshoe_data d{N, K, 1, 4, {}, {}, {}, {}};
  d.X = draw.normal(N, K);
  d.X2 = draw.normal(N, d.K2);
  d.yUncertainty = draw.uniform(N, 1, 0.1, 0.4);
  Eigen::MatrixXd design(N, K + d.K2);
  design << d.X, d.X2;
  // For K = 4 the eight coefficients become 0.8, 1.5, 0.7, 0.01 and four times 0.3: the head
  // covers the unshrunk one and two large shrunk ones, the tail covers X2.
  Eigen::VectorXd beta = Eigen::VectorXd::Constant(K + d.K2, 0.01);
  beta.head(3) << 0.8, 1.5, 0.7;
  beta.tail(d.K2).setConstant(0.3);
  d.y = values(outcome(draw, design, beta, d.yUncertainty));
  return d;
}

// Two passes over X and X2: the fitted values, then X' r and X2' r; then the
// chain through beta = zvalues .* lambda * tau by hand.
template <class Program>
class horseshoe_floor : public shares_data<horseshoe_data> {
 public:
  using shares_data::shares_data;

  double operator()(const std::vector<double>& u,
                    std::vector<double>& gradient) const {
    const horseshoe_data& d = data();
    const int S = d.shrunk(), K1 = d.K1, K2 = d.K2;
    // With K = 4, K1 = 1 and K2 = 4 there are S = 3 shrunk coefficients: logsigma is at 5, z at 6
    // to 8, the global pair at 9 and 10, r1_local at 11 to 13 and r2_local at 14 to 16, 17 values
    // in all.
    const int at_logsigma = K1 + K2, at_z = at_logsigma + 1,
              at_r1_global = at_z + S, at_r2_global = at_r1_global + 1,
              at_r1_local = at_r2_global + 1, at_r2_local = at_r1_local + S;
    gradient.resize(u.size());
    double value = 0;  // the log Jacobian, then every term

    Eigen::VectorXd z(S), r1_local(S), r2_local(S), lambda(S);
    Eigen::VectorXd coefficients(d.K);
    coefficients.head(K1) = Eigen::Map<const Eigen::VectorXd>(u.data(), K1);
    Eigen::Map<const Eigen::VectorXd> beta2(u.data() + K1, K2);
    const double logsigma = u[at_logsigma];
    const double r1_global = std::exp(u[at_r1_global]);
    const double r2_global = std::exp(u[at_r2_global]);
    // For x = exp(u) the log Jacobian is u itself, so each exponentiated parameter adds its
    // unconstrained value here and a 1 to its partial at the end.
    value += u[at_r1_global] + u[at_r2_global];
    for (int k = 0; k < S; ++k) {
      z[k] = Program::bounded ? std::exp(u[at_z + k]) : u[at_z + k];
      r1_local[k] = std::exp(u[at_r1_local + k]);
      r2_local[k] = std::exp(u[at_r2_local + k]);
      lambda[k] = r1_local[k] * std::sqrt(r2_local[k]);
      value += (Program::bounded ? u[at_z + k] : 0) + u[at_r1_local + k]
               + u[at_r2_local + k];
    }
    const double residual_scale = std::exp(logsigma);
    const double v = residual_scale * residual_scale;
    // The mean squared uncertainty joins v, so tau depends on logsigma as well as on the global
    // pair; that path is added to dlogsigma further down.
    const double typical_variance = v + d.yUncertainty.squaredNorm() / d.N;
    const double typical_scale = std::sqrt(typical_variance);
    const double tau = r1_global * std::sqrt(r2_global) * typical_scale;
    for (int k = 0; k < S; ++k)
      coefficients[K1 + k] = z[k] * lambda[k] * tau;

    Eigen::VectorXd mu = d.X * coefficients + d.X2 * beta2;
    Eigen::VectorXd r;
    double dlogsigma = 0;
    value += regression_kernel(d.y, mu, d.yUncertainty, v, r, dlogsigma);
    Eigen::VectorXd dcoefficients = d.X.transpose() * r;
    Eigen::VectorXd dbeta2 = d.X2.transpose() * r;

    value += student_t_kernel(logsigma, 3, 1, dlogsigma);
    // Both start from their priors' derivatives; the share that arrives through tau is added once
    // dtau is complete. At r2_global = 0.8 the second is -1.875 + 0.78125 = -1.09375.
    double dr1_global = -r1_global;
    double dr2_global = -1.5 / r2_global + 0.5 / (r2_global * r2_global);
    value += -0.5 * r1_global * r1_global - 1.5 * std::log(r2_global)
             - 0.5 / r2_global;
    // Only the first K1 coefficients have a prior of their own, with scale 5 here and not the 10
    // used in coefficients_by_hand. The shrunk ones are governed by the priors on z and the
    // scales.
    value += student_t_kernel(coefficients.data(), K1, 1, 5,
                              dcoefficients.data());
    value += student_t_kernel(beta2.data(), K2, 3, Program::beta2_scale(),
                              dbeta2.data());

    // Each shrunk coefficient is the product z * lambda * tau, so its derivative reaches every
    // factor multiplied by the other two. tau is common to all of them, so its share is summed
    // over k.
    double dtau = 0;
    for (int k = 0; k < S; ++k) {
      const double dbeta = dcoefficients[K1 + k];
      dtau += dbeta * z[k] * lambda[k];
      const double dz = dbeta * lambda[k] * tau - z[k];
      const double dlambda = dbeta * z[k] * tau;
      const double dr1_local = dlambda * std::sqrt(r2_local[k]) - r1_local[k];
      const double dr2_local
          = dlambda * r1_local[k] * 0.5 / std::sqrt(r2_local[k])
            - 1.5 / r2_local[k] + 0.5 / (r2_local[k] * r2_local[k]);
      value += -0.5 * z[k] * z[k] - 0.5 * r1_local[k] * r1_local[k]
               - 1.5 * std::log(r2_local[k]) - 0.5 / r2_local[k];
      // When z = exp(u), the chain rule multiplies by z and the Jacobian adds 1; otherwise z is
      // the free value and dz is already its partial.
      gradient[at_z + k] = Program::bounded ? dz * z[k] + 1 : dz;
      gradient[at_r1_local + k] = dr1_local * r1_local[k] + 1;
      gradient[at_r2_local + k] = dr2_local * r2_local[k] + 1;
    }
    // These need the full sum in dtau, so they cannot move into the loop. Each is dtau times the
    // slope of tau in that factor.
    dr1_global += dtau * std::sqrt(r2_global) * typical_scale;
    dr2_global += dtau * r1_global * typical_scale * 0.5 / std::sqrt(r2_global);
    // The slope of typical_variance in logsigma is 2 * v, and the square root halves it, which
    // leaves tau * v / typical_variance.
    dlogsigma += dtau * tau * v / typical_variance;

    for (int k = 0; k < K1; ++k)
      gradient[k] = dcoefficients[k];
    for (int k = 0; k < K2; ++k)
      gradient[K1 + k] = dbeta2[k];
    gradient[at_logsigma] = dlogsigma;
    gradient[at_r1_global] = dr1_global * r1_global + 1;
    gradient[at_r2_global] = dr2_global * r2_global + 1;
    return value;
  }
};

// Scales of order one; the shrunk coefficients start small but apart.
std::vector<double> point(const horseshoe_data& d, bool bounded) {
  // The single starting value stands for beta0 and so relies on K1 = 1; a larger K1 would shift
  // every later entry against the floor's offsets.
  std::vector<double> u = {0.8};
  for (int k = 0; k < d.K2; ++k)
    u.push_back(0.3 + 0.05 * std::sin(k + 1.0));
  u.push_back(std::log(0.3));
  for (int k = 0; k < d.shrunk(); ++k) {
    // The sine keeps z between 0.2 and 0.8, so its logarithm exists and both programs are
    // evaluated at the same z, 0.752 for k = 0.
    const double z = 0.5 + 0.3 * std::sin(2.0 * k + 1);
    u.push_back(bounded ? std::log(z) : z);
  }
  u.push_back(std::log(0.5));
  u.push_back(std::log(0.8));
  for (int k = 0; k < d.shrunk(); ++k)
    u.push_back(0.2 * std::cos(k + 1.0));
  for (int k = 0; k < d.shrunk(); ++k)
    u.push_back(0.3 * std::sin(3.0 * k + 0.5));
  return u;
}

template <class Model, class Program>
void register_model(const std::string& name) {
  for (int N : observation_counts)
    for (int K : predictor_counts) {
      auto d = std::make_shared<const horseshoe_data>(simulate(N, K));
      stan::io::array_var_context context = d->builder().context();
      // The bound of 2.0 applies at the largest N alone, here 10000; smaller sizes pass 0 and are
      // timed without a floor target.
      register_case(name, N, K, N == observation_counts.back() ? 2.0 : 0.0,
                    Model(context, 0, nullptr),
                    velmora_test::horseshoe_in_stan_math<Program>(context),
                    horseshoe_floor<Program>(d), point(*d, Program::bounded));
    }
}

}  // namespace

void register_horseshoe() {
  register_model<model_linRegHorseHoe_namespace::model_linRegHorseHoe,
                 velmora_test::non_negative_horseshoe>("model_linRegHorseHoe");
  register_model<
      model_linRegHorseHoeUnConstr_namespace::model_linRegHorseHoeUnConstr,
      velmora_test::signed_horseshoe>("model_linRegHorseHoeUnConstr");
}

}  // namespace velmora_bench
