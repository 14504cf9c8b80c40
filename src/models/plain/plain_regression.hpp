#ifndef VELMORA_MODELS_PLAIN_PLAIN_REGRESSION_HPP
#define VELMORA_MODELS_PLAIN_PLAIN_REGRESSION_HPP

#include "../common/frame.hpp"
#include "../common/normal_regression.hpp"

#include <string>
#include <vector>

// The plain regression of y on X with known uncertainty of y, and the pieces
// of it that the other models repeat: the coefficients beta0 and beta, the
// residual scale logsigma, their priors, the observation scale and the
// generated quantities of a fit.
namespace velmora {
namespace plain {

// beta0, beta and logsigma, declared at first_line and the two lines after.
// K - K1 is formed before K1 is checked: it is computed wide.
inline std::vector<parameter> coefficient_parameters(int K, int K1,
                                                     constraint beta_kind,
                                                     int first_line) {
  const long long shrunk = static_cast<long long>(K) - K1;
  return {{"beta0", first_line, {{K1, "K1"}}, constraint::none},
          {"beta", first_line + 1, {{shrunk, "(K - K1)"}}, beta_kind},
          {"logsigma", first_line + 2, {}, constraint::none}};
}

template <typename T>
struct coefficients {
  vector_t<T> beta0;
  vector_t<T> beta;
  T logsigma;
};

// A simplex of size 0 has no value at all, so a model with K equal to K1 is
// refused here, before anything is read.
template <bool jacobian, typename T>
vector_t<T> read_beta(stan::io::reader<T>& in, int size, constraint kind,
                      T& jacobian_total, const char* model_name) {
  if (kind == constraint::none)
    return in.vector_constrain(size);
  if (size == 0)
    throw std::invalid_argument(
        std::string(model_name)
        + ": beta is a simplex of size K - K1 = 0, which has no value;"
          " K1 must be less than K");
  return jacobian ? in.simplex_constrain(size, jacobian_total)
                  : in.simplex_constrain(size);
}

template <bool jacobian, typename T>
coefficients<T> read_coefficients(stan::io::reader<T>& in, int K, int K1,
                                  constraint beta_kind, T& jacobian_total,
                                  const char* model_name) {
  coefficients<T> c;
  c.beta0 = in.vector_constrain(K1);
  c.beta
      = read_beta<jacobian>(in, K - K1, beta_kind, jacobian_total, model_name);
  c.logsigma = in.scalar();
  return c;
}

// logsigma ~ student_t(3, 0, 1); beta0 ~ student_t(1, 0, 10) if K1 > 0;
// beta ~ student_t(3, 0, 5); from first_line on, as the program lays them out.
template <bool propto, typename T>
void add_coefficient_priors(log_density_terms<T>& target,
                            const coefficients<T>& c, int K1, int first_line,
                            int& line) {
  line = first_line;
  target.add(stan::math::student_t_lpdf<propto>(c.logsigma, 3, 0, 1));
  line = first_line + 1;
  if (K1 > 0) {
    line = first_line + 2;
    target.add(stan::math::student_t_lpdf<propto>(c.beta0, 1, 0, 10));
  }
  line = first_line + 4;
  target.add(stan::math::student_t_lpdf<propto>(c.beta, 3, 0, 5));
}

inline std::vector<output> fit_quantities(int N) {
  return {{"log_lik", {N}}, {"sigmasq", {N}}, {"rsq", {}}};
}

// log_lik, sigmasq and rsq of a fit whose observation n has the fitted value
// design row n times betaAll; declared at first_line and computed in the
// lines after it.
template <class Design>
void append_fit_quantities(std::vector<double>& vars, int first_line, int& line,
                           const vector_d& y, const vector_d& sigma,
                           const Design& design, const vector_d& betaAll) {
  const int N = y.size();
  line = first_line;
  vector_d log_lik = filled_vector("log_lik", {N, "N"}, quiet_nan());
  line = first_line + 1;
  vector_d sigmasq = filled_vector("sigmasq", {N, "N"}, quiet_nan());
  line = first_line + 2;
  double rsq = quiet_nan();
  line = first_line + 3;
  for (int n = 0; n < N; ++n) {
    line = first_line + 3;
    sigmasq(n) = sigma(n) * sigma(n);
  }
  line = first_line + 4;
  rsq = 1 - stan::math::mean(sigmasq) / stan::math::variance(y);
  pointwise_log_likelihood(log_lik, y, design, betaAll, sigma, first_line + 5,
                           line);
  line = first_line + 2;
  append_values(vars, log_lik, sigmasq, rsq);
}

// The regression itself, for the two models that differ only in beta's
// constraint (a simplex or unconstrained).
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
      X = data.matrix(7, "X", {N, "N"}, {K, "K"});
      frame::at_line(6);
      check_at_least_zero(Program::class_text(), "yUncertainty", yUncertainty);
    });
  }

  std::vector<parameter> parameters() const {
    return coefficient_parameters(K, K1, Program::beta, 10);
  }

  std::vector<output> transformed_parameters() const {
    return {{"betaAll", {K}}, {"sigma", {N}}};
  }

  std::vector<output> generated_quantities() const { return fit_quantities(N); }

  template <bool propto__, bool jacobian__, typename T__>
  T__ log_prob(std::vector<T__>& params_r__, std::vector<int>& params_i__,
               std::ostream* = nullptr) const {
    T__ fill = quiet_nan();
    T__ jacobian = 0;
    log_density_terms<T__> target;
    frame::located([&] {
      this->check_parameter_count(params_r__);
      stan::io::reader<T__> in(params_r__, params_i__);
      coefficients<T__> c = read_coefficients<jacobian__>(
          in, K, K1, Program::beta, jacobian, Program::model_name());
      transformed<T__> tp = compute_transformed(c, fill);
      check_defined("betaAll", tp.betaAll);
      check_defined("sigma", tp.sigma);

      add_coefficient_priors<propto__>(target, c, K1, 21, statement_line__);
      frame::at_line(26);
      target.add(normal_regression_lpdf<propto__>(y, data_columns(X),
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
    this->check_parameter_count(params_r__);
    stan::io::reader<double> in(params_r__, params_i__);
    double no_jacobian = 0;
    coefficients<double> c = read_coefficients<false>(
        in, K, K1, Program::beta, no_jacobian, Program::model_name());
    append_values(vars__, c.beta0, c.beta, c.logsigma);

    frame::located([&] {
      transformed<double> tp = compute_transformed(c, quiet_nan());
      frame::at_line(16);
      if (include_tparams__)
        append_values(vars__, tp.betaAll, tp.sigma);
      if (!include_gqs__)
        return;
      append_fit_quantities(vars__, 29, statement_line__, y, tp.sigma,
                            data_columns(X), tp.betaAll);
    });
  }

 private:
  template <typename T>
  struct transformed {
    vector_t<T> betaAll;
    observation_scale_t<T> sigma;
  };

  // betaAll = (beta0, beta); sigma from logsigma and yUncertainty.
  template <typename T>
  transformed<T> compute_transformed(const coefficients<T>& c,
                                     const T& fill) const {
    transformed<T> tp;
    frame::at_line(15);
    tp.betaAll = filled_vector("betaAll", {K, "K"}, fill);
    frame::at_line(16);
    // Computed whole at line 17: not filled first.
    validate_extents("sigma", {{N, "N"}});
    frame::at_line(17);
    tp.sigma = observation_scale(c.logsigma, yUncertainty);
    frame::at_line(18);
    stan::math::assign(tp.betaAll, stan::math::append_row(c.beta0, c.beta));
    return tp;
  }

  int N;
  int K;
  int K1;
  vector_d y;
  vector_d yUncertainty;
  matrix_d X;
};

}  // namespace plain
}  // namespace velmora

#endif
