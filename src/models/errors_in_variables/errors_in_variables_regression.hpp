#ifndef VELMORA_MODELS_ERRORS_IN_VARIABLES_ERRORS_IN_VARIABLES_REGRESSION_HPP
#define VELMORA_MODELS_ERRORS_IN_VARIABLES_ERRORS_IN_VARIABLES_REGRESSION_HPP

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
  matrix_t<T> XTRUE;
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
    stan::services::util::create_rng(random_seed__, 0);
    frame::located([&] {
      data_reader data(context__, statement_line__);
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
      frame::size_parameters();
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
      latent_predictors<T__> x = read_latent_predictors(in);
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
      // Per column: the latent predictors about their population, and the
      // observed X about the latent predictors.
      frame::at_line(34);
      for (int k = 0; k < K; ++k) {
        frame::at_line(35);
        vector_t<T__> true_column = x.XTRUE.col(k);
        target.add(stan::math::normal_lpdf<propto__>(true_column, x.mu_x(k),
                                                     tp.sigma_x(k)));
        frame::at_line(36);
        vector_d observed_column = X.col(k);
        target.add(stan::math::normal_lpdf<propto__>(
            observed_column, true_column, measurement_scale(k)));
      }
      // The regression is on the latent predictors, not on the observed X.
      frame::at_line(38);
      target.add(stan::math::normal_lpdf<propto__>(
          y, stan::math::multiply(x.XTRUE, tp.betaAll), tp.sigma));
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
    latent_predictors<double> x = read_latent_predictors(in);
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
                                   x.XTRUE, tp.betaAll);
    });
  }

 private:
  template <typename T>
  struct transformed {
    vector_t<T> sigma;
    vector_t<T> sigma_x;
    vector_t<T> betaAll;
  };

  template <typename T>
  latent_predictors<T> read_latent_predictors(stan::io::reader<T>& in) const {
    latent_predictors<T> x;
    x.mu_x = in.vector_constrain(K);
    x.log_sigma_x = in.vector_constrain(K);
    x.XTRUE = in.matrix_constrain(N, K);
    return x;
  }

  // sigma from logsigma and yUncertainty; sigma_x = exp(log_sigma_x);
  // betaAll = (beta0, beta).
  template <typename T>
  transformed<T> compute_transformed(const plain::coefficients<T>& c,
                                     const latent_predictors<T>& x,
                                     const T& fill) const {
    transformed<T> tp;
    frame::at_line(19);
    tp.sigma = filled_vector("sigma", {N, "N"}, fill);
    frame::at_line(20);
    tp.sigma_x = filled_vector("sigma_x", {K, "K"}, fill);
    frame::at_line(21);
    tp.betaAll = filled_vector("betaAll", {K, "K"}, fill);
    frame::at_line(22);
    stan::math::assign(tp.sigma,
                       plain::observation_scale(c.logsigma, yUncertainty));
    frame::at_line(23);
    stan::math::assign(tp.sigma_x, stan::math::exp(x.log_sigma_x));
    frame::at_line(24);
    stan::math::assign(tp.betaAll, stan::math::append_row(c.beta0, c.beta));
    return tp;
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
