#ifndef VELMORA_MODELS_ERRORS_IN_VARIABLES_ERRORS_IN_VARIABLES_REGRESSION_HPP
#define VELMORA_MODELS_ERRORS_IN_VARIABLES_ERRORS_IN_VARIABLES_REGRESSION_HPP

#include "../common/normal_regression.hpp"
#include "../plain/plain_regression.hpp"

#include <vector>

// The regression of y on latent true predictors XTRUE, of which X is the
// observation with known uncertainty xUncertaintyMatrix; each column of XTRUE
// is normal about its own mu_x and exp(log_sigma_x).
namespace velmora {
namespace errors_in_variables {

// The floor under every measurement scale, so that a cell observed without
// error still has a proper density.
const double measurement_floor = 0.0001;

template <typename T>
struct latent_predictors {
  vector_t<T> mu_x;
  vector_t<T> log_sigma_x;
  Eigen::Map<const matrix_t<T> > XTRUE;
};

// The node of the latent and measurement densities of every column and of
// the regression on XTRUE. Its scalar operands (mu_x, sigma_x, logsigma)
// come with their partials; so do the latent values, as far as the column
// densities go. The regression's share, r[n] beta[k] for XTRUE[n, k] and
// the sum over n of XTRUE[n, k] r[n] for beta[k], is taken in the reverse
// pass, where each latent value's node is visited anyway.
class latent_regression_vari : public stan::math::precomputed_gradients_vari {
 public:
  latent_regression_vari(double value, size_t size, stan::math::vari** scalars,
                         double* scalar_partials, int N, int K,
                         stan::math::vari** xtrue,
                         const double* column_partials, stan::math::vari** beta,
                         const double* beta_values, const double* r)
      : precomputed_gradients_vari(value, size, scalars, scalar_partials),
        N_(N),
        K_(K),
        xtrue_(xtrue),
        column_partials_(column_partials),
        beta_(beta),
        beta_values_(beta_values),
        r_(r) {}

  void chain() override {
    precomputed_gradients_vari::chain();
    for (int k = 0; k < K_; ++k) {
      stan::math::vari** column = xtrue_ + k * N_;
      const double* partials = column_partials_ + k * N_;
      double dbeta = 0;
      for (int n = 0; n < N_; ++n) {
        dbeta += column[n]->val_ * r_[n];
        column[n]->adj_ += adj_ * (partials[n] + beta_values_[k] * r_[n]);
      }
      beta_[k]->adj_ += adj_ * dbeta;
    }
  }

 private:
  int N_;
  int K_;
  stan::math::vari** xtrue_;
  const double* column_partials_;
  stan::math::vari** beta_;
  const double* beta_values_;
  const double* r_;
};

// XTRUE as the regression's design in Stan Math's checks of the product.
struct latent_design {
  const Eigen::Map<const matrix_t<stan::math::var> >& XTRUE;
  matrix_d joined() const { return XTRUE.val(); }
};

// The two models differ only in beta's constraint (a simplex or
// unconstrained).
template <class ProgramT>
class regression : public model_frame<regression<ProgramT> > {
  typedef model_frame<regression<ProgramT> > frame;

 public:
  typedef ProgramT Program;
  using frame::log_prob;
  using frame::statement_line__;

  regression(stan::io::var_context& context__, unsigned int random_seed__,
             std::ostream* pstream__ = nullptr) {
    ctor_body(context__, random_seed__, pstream__);
  }

  void ctor_body(stan::io::var_context& context__, unsigned int random_seed__,
                 std::ostream*) {
    frame::construct(context__, random_seed__, [&](data_reader& data) {
      N = data.integer(2, "N");
      K = data.integer(3, "K");
      K1 = data.integer(4, "K1");
      y = data.vector(5, "y", {N, "N"});
      yUncertainty = data.vector(6, "yUncertainty", {N, "N"});
      xUncertaintyMatrix
          = data.matrix(7, "xUncertaintyMatrix", {N, "N"}, {K, "K"});
      X = data.matrix(8, "X", {N, "N"}, {K, "K"});
      frame::at_line(6);
      check_at_least_zero(Program::class_text(), "yUncertainty", yUncertainty);
      frame::at_line(7);
      check_at_least_zero(Program::class_text(), "xUncertaintyMatrix",
                          xUncertaintyMatrix);
    });
  }

  std::vector<parameter> parameters() const {
    std::vector<parameter> p
        = plain::coefficient_parameters(K, K1, Program::beta, 11);
    p.push_back({"mu_x", 14, {{K, "K"}}, constraint::none});
    p.push_back({"log_sigma_x", 15, {{K, "K"}}, constraint::none});
    p.push_back({"XTRUE", 16, {{N, "N"}, {K, "K"}}, constraint::none});
    return p;
  }

  std::vector<output> transformed_parameters() const {
    return {{"sigma", {N}}, {"sigma_x", {K}}, {"betaAll", {K}}};
  }

  std::vector<output> generated_quantities() const {
    return plain::fit_quantities(N);
  }

  template <bool propto__, bool jacobian__, typename T__>
  T__ log_prob(std::vector<T__>& params_r__, std::vector<int>& params_i__,
               std::ostream* = nullptr) const {
    T__ fill = quiet_nan();
    T__ jacobian = 0;
    log_density_terms<T__> target;
    frame::located([&] {
      this->check_parameter_count(params_r__);
      stan::io::reader<T__> in(params_r__, params_i__);
      plain::coefficients<T__> c = plain::read_coefficients<jacobian__>(
          in, K, K1, Program::beta, jacobian, Program::model_name());
      latent_predictors<T__> x = read_latent_predictors(in, params_r__);
      transformed<T__> tp = compute_transformed(c, x, fill);
      check_defined("sigma", tp.sigma);
      check_defined("sigma_x", tp.sigma_x);
      check_defined("betaAll", tp.betaAll);

      plain::add_coefficient_priors<propto__>(target, c, K1, 27,
                                              statement_line__);
      frame::at_line(32);
      target.add(stan::math::student_t_lpdf<propto__>(x.mu_x, 1, 0, 10));
      frame::at_line(33);
      target.add(stan::math::student_t_lpdf<propto__>(x.log_sigma_x, 3, 0, 5));
      add_predictor_terms<propto__>(target, x, tp);
    });
    target.add(jacobian);
    return target.total();
  }

  template <typename RNG>
  void write_array(RNG&, std::vector<double>& params_r__,
                   std::vector<int>& params_i__, std::vector<double>& vars__,
                   bool include_tparams__ = true, bool include_gqs__ = true,
                   std::ostream* = nullptr) const {
    vars__.resize(0);
    this->check_parameter_count(params_r__);
    stan::io::reader<double> in(params_r__, params_i__);
    double no_jacobian = 0;
    plain::coefficients<double> c = plain::read_coefficients<false>(
        in, K, K1, Program::beta, no_jacobian, Program::model_name());
    latent_predictors<double> x = read_latent_predictors(in, params_r__);
    append_values(vars__, c.beta0, c.beta, c.logsigma, x.mu_x, x.log_sigma_x,
                  x.XTRUE);

    frame::located([&] {
      transformed<double> tp = compute_transformed(c, x, quiet_nan());
      frame::at_line(21);
      if (include_tparams__)
        append_values(vars__, tp.sigma, tp.sigma_x, tp.betaAll);
      if (!include_gqs__)
        return;
      // The fit is judged on the latent predictors, not on the observed X.
      plain::append_fit_quantities(vars__, 41, statement_line__, y, tp.sigma,
                                   data_columns(x.XTRUE), tp.betaAll);
    });
  }

 private:
  template <typename T>
  struct transformed {
    observation_scale_t<T> sigma;
    vector_t<T> sigma_x;
    vector_t<T> betaAll;
  };

  // XTRUE is read in place, where the reader would copy its N K values.
  template <typename T>
  latent_predictors<T> read_latent_predictors(
      stan::io::reader<T>& in, const std::vector<T>& params_r) const {
    vector_t<T> mu_x = in.vector_constrain(K);
    vector_t<T> log_sigma_x = in.vector_constrain(K);
    const T* xtrue = params_r.data() + (params_r.size() - in.available());
    return {std::move(mu_x), std::move(log_sigma_x),
            Eigen::Map<const matrix_t<T> >(xtrue, N, K)};
  }

  // sigma from logsigma and yUncertainty; sigma_x = exp(log_sigma_x);
  // betaAll = (beta0, beta).
  template <typename T>
  transformed<T> compute_transformed(const plain::coefficients<T>& c,
                                     const latent_predictors<T>& x,
                                     const T& fill) const {
    transformed<T> tp;
    frame::at_line(19);
    // Computed whole at line 22: not filled first.
    validate_extents("sigma", {{N, "N"}});
    frame::at_line(20);
    tp.sigma_x = filled_vector("sigma_x", {K, "K"}, fill);
    frame::at_line(21);
    tp.betaAll = filled_vector("betaAll", {K, "K"}, fill);
    frame::at_line(22);
    tp.sigma = observation_scale(c.logsigma, yUncertainty);
    frame::at_line(23);
    stan::math::assign(tp.sigma_x, stan::math::exp(x.log_sigma_x));
    frame::at_line(24);
    stan::math::assign(tp.betaAll, stan::math::append_row(c.beta0, c.beta));
    return tp;
  }

  // Lines 34 to 38 on doubles, in Stan Math: per column the latent
  // predictors about their population and the observed X about the latent
  // predictors, then the regression on the latent predictors, not on X.
  template <bool propto>
  void add_predictor_terms(log_density_terms<double>& target,
                           const latent_predictors<double>& x,
                           const transformed<double>& tp) const {
    frame::at_line(34);
    for (int k = 0; k < K; ++k) {
      frame::at_line(35);
      vector_d true_column = x.XTRUE.col(k);
      target.add(stan::math::normal_lpdf<propto>(true_column, x.mu_x(k),
                                                 tp.sigma_x(k)));
      frame::at_line(36);
      vector_d observed_column = X.col(k);
      target.add(stan::math::normal_lpdf<propto>(observed_column, true_column,
                                                 measurement_scale(k)));
    }
    frame::at_line(38);
    target.add(normal_regression_lpdf<propto>(y, data_columns(x.XTRUE),
                                              tp.betaAll, tp.sigma));
  }

  // The same on autodiff variables as one node over XTRUE, mu_x, sigma_x,
  // betaAll and logsigma, its value and the column densities' partials
  // computed in one pass over XTRUE, the regression's partials in its
  // reverse pass. A column's densities can fail only where its sum is not
  // finite: there Stan Math's checks run at their lines.
  template <bool propto>
  void add_predictor_terms(log_density_terms<stan::math::var>& target,
                           const latent_predictors<stan::math::var>& x,
                           const transformed<stan::math::var>& tp) const {
    static_assert(propto, "the autodiff forms drop the constants");
    fused_term scalars(2 * K + 1);
    auto dmu_x = scalars.partials_of(x.mu_x);
    auto dsigma_x = scalars.partials_of(tp.sigma_x);
    stan::math::vari** xtrue = arena_array<stan::math::vari*>(N * K);
    double* column_partials = arena_array<double>(N * K);
    double* beta = arena_array<double>(K);
    stan::math::vari** beta_operands = arena_array<stan::math::vari*>(K);
    for (int k = 0; k < K; ++k) {
      beta[k] = tp.betaAll(k).val();
      beta_operands[k] = tp.betaAll(k).vi_;
    }
    vector_d mu = vector_d::Zero(N);
    double value = 0;
    frame::at_line(34);
    for (int k = 0; k < K; ++k) {
      frame::at_line(35);
      frame::at_line(36);
      const double column_value
          = latent_column(k, x.XTRUE.data() + k * N, xtrue + k * N,
                          x.mu_x(k).val(), tp.sigma_x(k).val(), beta[k],
                          column_partials + k * N, dmu_x(k), dsigma_x(k), mu);
      if (!std::isfinite(column_value))
        check_latent_column(k, x.XTRUE.col(k).val(), x.mu_x(k).val(),
                            tp.sigma_x(k).val());
      value += column_value;
    }
    frame::at_line(38);
    stan::math::check_multiplicable("multiply", "A", x.XTRUE, "B", tp.betaAll);
    vector_d dmu;
    value += regression_kernel(scalars, y, latent_design{x.XTRUE}, tp.betaAll,
                               mu, tp.sigma, dmu);
    double* r = arena_array<double>(N);
    Eigen::Map<vector_d>(r, N) = dmu;
    target.add(scalars.node<latent_regression_vari>(
        value, N, K, xtrue, column_partials, beta_operands, beta, r));
  }

  // Column k of XTRUE ~ normal(mu_x, sigma_x) and column k of X ~
  // normal(column k of XTRUE, measurement scale) without their constants, as
  // Stan Math's densities compute them, with their partials; in the same
  // pass the column's operands are taken and its share of the fitted values
  // XTRUE * betaAll is added to mu. The densities of empty columns are 0.
  double latent_column(int k, const stan::math::var* column,
                       stan::math::vari** operands, double mu_x, double sigma_x,
                       double beta, double* dxtrue, double& dmu_x,
                       double& dsigma_x, vector_d& mu) const {
    const double inverse_sigma_x = 1 / sigma_x;
    double value = 0, latent_squares = 0, dmu = 0;
    for (int n = 0; n < N; ++n) {
      operands[n] = column[n].vi_;
      const double xtrue = column[n].vi_->val_;
      const double latent = (xtrue - mu_x) * inverse_sigma_x;
      const double inverse_scale
          = 1 / (xUncertaintyMatrix(n, k) + measurement_floor);
      const double measured = (X(n, k) - xtrue) * inverse_scale;
      value += -0.5 * latent * latent - 0.5 * measured * measured;
      latent_squares += latent * latent;
      dmu += inverse_sigma_x * latent;
      dxtrue[n] = inverse_scale * measured - inverse_sigma_x * latent;
      mu[n] += xtrue * beta;
    }
    dmu_x = dmu;
    dsigma_x = inverse_sigma_x * (latent_squares - N);
    return N == 0 ? 0 : value - N * std::log(sigma_x);
  }

  // Stan Math's checks of the two densities of column k, at their lines.
  template <class Column>
  void check_latent_column(int k, const Column& xtrue, double mu_x,
                           double sigma_x) const {
    const vector_d true_column = xtrue;
    frame::at_line(35);
    stan::math::check_not_nan("normal_lpdf", "Random variable", true_column);
    stan::math::check_finite("normal_lpdf", "Location parameter", mu_x);
    stan::math::check_positive("normal_lpdf", "Scale parameter", sigma_x);
    frame::at_line(36);
    stan::math::check_not_nan("normal_lpdf", "Random variable",
                              vector_d(X.col(k)));
    stan::math::check_finite("normal_lpdf", "Location parameter", true_column);
    stan::math::check_positive("normal_lpdf", "Scale parameter",
                               measurement_scale(k));
  }

  vector_d measurement_scale(int k) const {
    return (xUncertaintyMatrix.col(k).array() + measurement_floor).matrix();
  }

  int N;
  int K;
  int K1;
  vector_d y;
  vector_d yUncertainty;
  matrix_d xUncertaintyMatrix;
  matrix_d X;
};

}  // namespace errors_in_variables
}  // namespace velmora

#endif
