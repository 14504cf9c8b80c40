#ifndef VELMORA_MODELS_HORSESHOE_HORSESHOE_REGRESSION_HPP
#define VELMORA_MODELS_HORSESHOE_HORSESHOE_REGRESSION_HPP

#include "../common/frame.hpp"
#include "../common/normal_regression.hpp"
#include "../plain/plain_regression.hpp"

#include <vector>

// Regression of y on the columns of X and then of X2, with known uncertainty
// of y. Of X's K coefficients the first K1 (beta0) are free and the other
// K - K1 (beta) shrink under a horseshoe prior: beta = zvalues .* lambda *
// tau, with local scales lambda and a global scale tau, each a half-normal
// times the square root of an inverse-gamma. X2's coefficients are beta2.
namespace velmora {
namespace horseshoe {

// Program is the model's traits: its texts and reader, whether zvalues is
// bounded below by 0 and beta checked to be at least 0, the scale of beta2's
// prior (whose type selects Stan Math's instantiation) and the line of the
// first parameter declaration.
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
      K2 = data.integer(4, "K2");
      K1 = data.integer(5, "K1");
      y = data.real_array(6, "y", {N, "N"});
      yUncertainty = data.vector(7, "yUncertainty", {N, "N"});
      X = data.matrix(8, "X", {N, "N"}, {K, "K"});
      X2 = data.matrix(9, "X2", {N, "N"}, {K2, "K2"});
      // betaAll's size, checked here: every later K + K2 is then an int.
      validate_extents("betaAll",
                       {{static_cast<long long>(K) + K2, "(K + K2)"}});
    });
  }

  // K - K1 is formed before K1 is checked: it is computed wide.
  std::vector<parameter> parameters() const {
    const extent shrunk = {static_cast<long long>(K) - K1, "(K - K1)"};
    return {{"beta0", line(13), {{K1, "K1"}}, constraint::none},
            {"beta2", line(14), {{K2, "K2"}}, constraint::none},
            {"logsigma", line(15), {}, constraint::none},
            {"zvalues", line(16), {shrunk}, Program::zvalues},
            {"r1_global", line(17), {}, constraint::lower_bound_zero},
            {"r2_global", line(18), {}, constraint::lower_bound_zero},
            {"r1_local", line(19), {shrunk}, constraint::lower_bound_zero},
            {"r2_local", line(20), {shrunk}, constraint::lower_bound_zero}};
  }

  std::vector<output> transformed_parameters() const {
    return {{"tau", {}},
            {"lambda", {K - K1}},
            {"beta", {K - K1}},
            {"betaAll", {K + K2}},
            {"sigma", {N}}};
  }

  std::vector<output> generated_quantities() const {
    return {{"log_lik", {N}}};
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
      parameter_values<T__> p = read_parameters<jacobian__>(in, jacobian);
      transformed<T__> tp = compute_transformed(p, fill);
      check_defined("tau", tp.tau);
      check_defined("lambda", tp.lambda);
      check_defined("beta", tp.beta);
      check_defined("betaAll", tp.betaAll);
      check_defined("sigma", tp.sigma);
      check_bounds(tp, "validate transformed params");

      // The literals keep the program's kinds, int or double: they select
      // Stan Math's instantiations.
      frame::at_line(line(35));
      target.add(stan::math::student_t_lpdf<propto__>(p.logsigma, 3, 0, 1));
      frame::at_line(line(37));
      target.add(stan::math::normal_lpdf<propto__>(p.zvalues, 0, 1));
      frame::at_line(line(38));
      target.add(stan::math::normal_lpdf<propto__>(p.r1_local, 0.0, 1.0));
      frame::at_line(line(39));
      target.add(stan::math::inv_gamma_lpdf<propto__>(p.r2_local, 0.5, 0.5));
      frame::at_line(line(41));
      target.add(stan::math::normal_lpdf<propto__>(p.r1_global, 0.0, 1));
      frame::at_line(line(42));
      target.add(stan::math::inv_gamma_lpdf<propto__>(p.r2_global, 0.5, 0.5));
      frame::at_line(line(43));
      if (K1 > 0) {
        frame::at_line(line(44));
        target.add(stan::math::student_t_lpdf<propto__>(p.beta0, 1, 0, 5));
      }
      frame::at_line(line(46));
      if (K2 > 0) {
        frame::at_line(line(47));
        target.add(stan::math::student_t_lpdf<propto__>(
            p.beta2, 3, 0, Program::beta2_scale()));
      }
      frame::at_line(line(49));
      target.add(normal_regression_lpdf<propto__>(y, data_columns(X, X2),
                                                  tp.betaAll, tp.sigma));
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
    // Reading lies outside the located region: its failures carry no line.
    this->check_parameter_count(params_r__);
    stan::io::reader<double> in(params_r__, params_i__);
    double no_jacobian = 0;
    parameter_values<double> p = read_parameters<false>(in, no_jacobian);
    append_values(vars__, p.beta0, p.beta2, p.logsigma, p.zvalues, p.r1_global,
                  p.r2_global, p.r1_local, p.r2_local);

    frame::located([&] {
      transformed<double> tp = compute_transformed(p, quiet_nan());
      check_bounds(tp, Program::write_array_text());
      if (include_tparams__)
        append_values(vars__, tp.tau, tp.lambda, tp.beta, tp.betaAll, tp.sigma);
      if (!include_gqs__)
        return;

      frame::at_line(line(52));
      vector_d log_lik = filled_vector("log_lik", {N, "N"}, quiet_nan());
      pointwise_log_likelihood(log_lik, y, data_columns(X, X2), tp.betaAll,
                               tp.sigma, line(53), statement_line__);
      frame::at_line(line(52));
      append_values(vars__, log_lik);
    });
  }

 private:
  // Lines from the parameters on, numbered as in the program with
  // non-negative coefficients, which declares its first parameter at line 13.
  static constexpr int line(int non_negative_program_line) {
    return non_negative_program_line - 13 + Program::first_parameter_line;
  }

  template <typename T>
  struct parameter_values {
    vector_t<T> beta0;
    vector_t<T> beta2;
    T logsigma;
    vector_t<T> zvalues;
    T r1_global;
    T r2_global;
    vector_t<T> r1_local;
    vector_t<T> r2_local;
  };

  template <typename T>
  struct transformed {
    T tau;
    vector_t<T> lambda;
    vector_t<T> beta;
    vector_t<T> betaAll;
    observation_scale_t<T> sigma;
  };

  // x = exp(u) for a lower bound of 0; the Jacobian term is u.
  template <bool jacobian, typename T>
  static T at_least_zero(stan::io::reader<T>& in, T& jacobian_total) {
    return jacobian ? in.scalar_lb_constrain(0, jacobian_total)
                    : in.scalar_lb_constrain(0);
  }

  template <bool jacobian, typename T>
  static vector_t<T> at_least_zero(stan::io::reader<T>& in, int size,
                                   T& jacobian_total) {
    return jacobian ? in.vector_lb_constrain(0, size, jacobian_total)
                    : in.vector_lb_constrain(0, size);
  }

  template <bool jacobian, typename T>
  parameter_values<T> read_parameters(stan::io::reader<T>& in,
                                      T& jacobian_total) const {
    parameter_values<T> p;
    p.beta0 = in.vector_constrain(K1);
    p.beta2 = in.vector_constrain(K2);
    p.logsigma = in.scalar();
    p.zvalues = Program::zvalues == constraint::lower_bound_zero
                    ? at_least_zero<jacobian>(in, K - K1, jacobian_total)
                    : in.vector_constrain(K - K1);
    p.r1_global = at_least_zero<jacobian>(in, jacobian_total);
    p.r2_global = at_least_zero<jacobian>(in, jacobian_total);
    p.r1_local = at_least_zero<jacobian>(in, K - K1, jacobian_total);
    p.r2_local = at_least_zero<jacobian>(in, K - K1, jacobian_total);
    return p;
  }

  template <typename T>
  transformed<T> compute_transformed(const parameter_values<T>& p,
                                     const T& fill) const {
    const extent shrunk = {K - K1, "(K - K1)"};
    transformed<T> tp;
    frame::at_line(line(23));
    tp.tau = fill;
    frame::at_line(line(24));
    tp.lambda = filled_vector("lambda", shrunk, fill);
    frame::at_line(line(25));
    tp.beta = filled_vector("beta", shrunk, fill);
    frame::at_line(line(26));
    tp.betaAll = filled_vector("betaAll", {K + K2, "(K + K2)"}, fill);
    frame::at_line(line(27));
    // Computed whole at line 28: not filled first.
    validate_extents("sigma", {{N, "N"}});

    frame::at_line(line(28));
    tp.sigma = observation_scale(p.logsigma, yUncertainty);
    frame::at_line(line(29));
    stan::math::assign(
        tp.lambda,
        stan::math::elt_multiply(p.r1_local, stan::math::sqrt(p.r2_local)));
    frame::at_line(line(30));
    tp.tau = global_scale(p);
    frame::at_line(line(31));
    stan::math::assign(
        tp.beta, stan::math::multiply(
                     stan::math::elt_multiply(p.zvalues, tp.lambda), tp.tau));
    frame::at_line(line(32));
    stan::math::assign(tp.betaAll,
                       stan::math::append_row(
                           stan::math::append_row(p.beta0, tp.beta), p.beta2));
    return tp;
  }

  // tau = r1_global * sqrt(r2_global) * sqrt(exp(logsigma)^2 +
  // mean(yUncertainty^2)): the global scale follows the typical scale of an
  // observation. An empty yUncertainty has no mean and fails here.
  template <typename T>
  T global_scale(const parameter_values<T>& p) const {
    double mean_uncertainty_squared
        = stan::math::mean(stan::math::square(yUncertainty));
    T typical_scale
        = stan::math::sqrt(stan::math::square(stan::math::exp(p.logsigma))
                           + mean_uncertainty_squared);
    return p.r1_global * stan::math::sqrt(p.r2_global) * typical_scale;
  }

  // Each declaration's line in turn; betaAll and sigma carry no bound.
  template <typename T>
  void check_bounds(const transformed<T>& tp, const char* function) const {
    frame::at_line(line(23));
    stan::math::check_greater_or_equal(function, "tau", tp.tau, 0);
    frame::at_line(line(24));
    stan::math::check_greater_or_equal(function, "lambda", tp.lambda, 0);
    frame::at_line(line(25));
    if (Program::beta_at_least_zero)
      stan::math::check_greater_or_equal(function, "beta", tp.beta, 0);
    frame::at_line(line(27));
  }

  int N;
  int K;
  int K2;
  int K1;
  std::vector<double> y;
  vector_d yUncertainty;
  matrix_d X;
  matrix_d X2;
};

}  // namespace horseshoe
}  // namespace velmora

#endif
