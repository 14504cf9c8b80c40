// Every model against its program written directly in Stan Math: the same
// values and gradients to rounding, and where the likelihood fails, the same
// exception with the model's line attached.
#include "errors_in_variables/eiv_models.hpp"
#include "horseshoe/horseshoe_models.hpp"
#include "plain/plain_models.hpp"
#include "support/stan_math_models.hpp"
#include "support/stan_texts.hpp"

#include <stan/model/log_prob_grad.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

namespace velmora_test {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Data set and unconstrained point of one comparison.
struct evaluation_point {
  data_builder data;
  std::vector<double> u;
};

// Changes a data set or a point, then says at which line the model fails,
// or 0 where it does not.
struct changed_point {
  const char* what;
  std::function<void(evaluation_point&)> change;
  int line;
};

// A data item with one value replaced, its dimensions kept.
void set_data(evaluation_point& p, const std::string& name, size_t index,
              double value) {
  stan::io::array_var_context context = p.data.context();
  std::vector<double> values = context.vals_r(name);
  values.at(index) = value;
  p.data.reals(name, values, context.dims_r(name));
}

// A data item with every value replaced.
void set_all_data(evaluation_point& p, const std::string& name, double value) {
  stan::io::array_var_context context = p.data.context();
  std::vector<double> values(context.vals_r(name).size(), value);
  p.data.reals(name, values, context.dims_r(name));
}

std::vector<double> smooth_point(size_t count) {
  std::vector<double> u;
  for (size_t i = 0; i < count; ++i)
    u.push_back(0.6 * std::sin(1.1 * i + 0.3));
  return u;
}

// Failures of the likelihood at line, and values at its edges that are no
// failure.
std::vector<changed_point> likelihood_edges(int line) {
  return {
      {"a NaN predictor", [](evaluation_point& p) { set_data(p, "X", 2, nan); },
       line},
      {"a residual whose square overflows",
       [](evaluation_point& p) { set_data(p, "y", 1, 1e200); }, 0},
      {"an observation scale that underflows to 0",
       [](evaluation_point& p) {
         set_data(p, "yUncertainty", 2, 0);
         for (double& u : p.u)
           u = -400;
       },
       line},
  };
}

std::vector<changed_point> with(std::vector<changed_point> edges,
                                const std::vector<changed_point>& more) {
  edges.insert(edges.end(), more.begin(), more.end());
  return edges;
}

// Where the predictors are data, an infinite one fails the likelihood's
// location.
std::vector<changed_point> data_predictor_edges(int line) {
  return with(likelihood_edges(line),
              {{"an infinite predictor",
                [](evaluation_point& p) { set_data(p, "X", 3, inf); }, line}});
}

// Where a model's fitted values sit in its unconstrained vector or its data.
struct regression_layout {
  size_t logsigma;  // position in the unconstrained vector
  std::function<void(evaluation_point&)> zero_fitted_values;
};

// Magnitudes far from the ordinary at which Stan Math's density still gives
// a number or an infinity, and its partials numbers: a likelihood scale below
// 1e-154, whose square is subnormal, about fitted values met exactly or
// nearly; one above 1e154, whose square overflows (line: where the model
// fails there, 0 where it does not); a residual whose square overflows on a
// scale wide enough to keep it finite once scaled.
std::vector<changed_point> extreme_edges(const regression_layout& layout,
                                         int large_scale_line) {
  auto tiny_scale = [layout](evaluation_point& p, double residual) {
    set_all_data(p, "yUncertainty", 0);
    set_all_data(p, "y", 0);
    set_data(p, "y", 1, residual);
    layout.zero_fitted_values(p);
    p.u[layout.logsigma] = -368;
  };
  return {
      {"a scale below 1e-154 about fitted values met exactly",
       [tiny_scale](evaluation_point& p) { tiny_scale(p, 0); }, 0},
      {"a scale below 1e-154 and a residual of 1e-170",
       [tiny_scale](evaluation_point& p) { tiny_scale(p, 1e-170); }, 0},
      {"a scale above 1e154",
       [layout](evaluation_point& p) { p.u[layout.logsigma] = 360; },
       large_scale_line},
      {"a residual of 1e155 on a scale of 1e3",
       [](evaluation_point& p) {
         set_data(p, "y", 1, 1e155);
         set_data(p, "yUncertainty", 1, 1e3);
       },
       0},
  };
}

// The first data set's: K = 3, and beta0 and beta come before logsigma.
regression_layout plain_layout(bool simplex) {
  return {simplex ? 2u : 3u,
          [](evaluation_point& p) { set_all_data(p, "X", 0); }};
}

struct linReg_in_stan_math : linReg {
  typedef plain_in_stan_math<true> reference;
  static std::vector<data_builder> data_sets() {
    return {plain_data(5, 3, 1), plain_data(4, 4, 0), plain_data(6, 2, 1)};
  }
  static std::vector<changed_point> edges() { return data_predictor_edges(26); }
  static std::vector<changed_point> extremes() {
    return extreme_edges(plain_layout(simplex), 0);
  }
};

struct linRegUnConstr_in_stan_math : linRegUnConstr {
  typedef plain_in_stan_math<false> reference;
  static std::vector<data_builder> data_sets() {
    return {plain_data(5, 3, 1), plain_data(4, 4, 0), plain_data(6, 2, 2)};
  }
  static std::vector<changed_point> edges() { return data_predictor_edges(26); }
  static std::vector<changed_point> extremes() {
    return extreme_edges(plain_layout(simplex), 0);
  }
};

// X2's values join X's in the likelihood's location.
std::vector<changed_point> horseshoe_edges(int line) {
  return with(
      data_predictor_edges(line),
      {{"an infinite predictor in X2",
        [](evaluation_point& p) { set_data(p, "X2", 1, -inf); }, line}});
}

// The first data set's: logsigma follows beta0 (K1 = 1) and beta2 (K2 = 2).
regression_layout horseshoe_layout() {
  return {3, [](evaluation_point& p) {
            set_all_data(p, "X", 0);
            set_all_data(p, "X2", 0);
          }};
}

struct linRegHorseHoe_in_stan_math : linRegHorseHoe {
  typedef horseshoe_in_stan_math<non_negative_horseshoe> reference;
  static std::vector<data_builder> data_sets() {
    return {horseshoe_data(5, 4, 1, 2).builder(),
            horseshoe_data(4, 3, 0, 1).builder(),
            horseshoe_data(3, 2, 2, 0).builder()};
  }
  static std::vector<changed_point> edges() {
    return horseshoe_edges(line(49));
  }
  // Above 1e154 the global scale tau, and with it beta, is infinite.
  static std::vector<changed_point> extremes() {
    return extreme_edges(horseshoe_layout(), line(49));
  }
};

struct linRegHorseHoeUnConstr_in_stan_math : linRegHorseHoeUnConstr {
  typedef horseshoe_in_stan_math<signed_horseshoe> reference;
  static std::vector<data_builder> data_sets() {
    return linRegHorseHoe_in_stan_math::data_sets();
  }
  static std::vector<changed_point> edges() {
    return horseshoe_edges(line(49));
  }
  // Above 1e154 the global scale tau, and with it beta, is infinite.
  static std::vector<changed_point> extremes() {
    return extreme_edges(horseshoe_layout(), line(49));
  }
};

// X observes XTRUE: a NaN in X fails its measurement density at line 36, an
// infinite one makes the density minus infinity; an infinite latent value
// fails as the measurement's location, an infinite mu_x as the latent
// column's. With K = 3 and K1 = 1, mu_x follows beta0, beta's free values
// (one fewer in the simplex model) and logsigma.
template <bool simplex>
std::vector<changed_point> errors_in_variables_edges() {
  std::vector<changed_point> edges = likelihood_edges(38);
  edges[0].line = 36;
  const int second_mu_x = simplex ? 4 : 5;
  return with(
      edges,
      {{"an infinite X", [](evaluation_point& p) { set_data(p, "X", 3, inf); },
        0},
       {"an infinite latent value",
        [](evaluation_point& p) { p.u[p.u.size() - 5] = inf; }, 36},
       {"an infinite mu_x",
        [second_mu_x](evaluation_point& p) { p.u[second_mu_x] = -inf; }, 35}});
}

// The first data set's (N = 4, K = 3): the fitted values are XTRUE's,
// which ends the unconstrained vector.
regression_layout errors_in_variables_layout(bool simplex) {
  return {plain_layout(simplex).logsigma, [](evaluation_point& p) {
            std::fill(p.u.end() - 12, p.u.end(), 0.0);
          }};
}

struct linRegXU_in_stan_math : linRegXU {
  typedef errors_in_variables_in_stan_math<true> reference;
  static std::vector<data_builder> data_sets() {
    return {eiv_data(4, 3, 1), eiv_data(3, 2, 0), eiv_data(5, 4, 2)};
  }
  static std::vector<changed_point> edges() {
    return errors_in_variables_edges<true>();
  }
  static std::vector<changed_point> extremes() {
    return extreme_edges(errors_in_variables_layout(simplex), 0);
  }
};

struct linRegUnConstrXU_in_stan_math : linRegUnConstrXU {
  typedef errors_in_variables_in_stan_math<false> reference;
  static std::vector<data_builder> data_sets() {
    return {eiv_data(4, 3, 1), eiv_data(3, 2, 0), eiv_data(3, 2, 2)};
  }
  static std::vector<changed_point> edges() {
    return errors_in_variables_edges<false>();
  }
  static std::vector<changed_point> extremes() {
    return extreme_edges(errors_in_variables_layout(simplex), 0);
  }
};

typedef ::testing::Types<linReg_in_stan_math, linRegUnConstr_in_stan_math,
                         linRegHorseHoe_in_stan_math,
                         linRegHorseHoeUnConstr_in_stan_math,
                         linRegXU_in_stan_math, linRegUnConstrXU_in_stan_math>
    models_in_stan_math;

template <class M>
class StanMathAgreement : public ::testing::Test {};
TYPED_TEST_SUITE(StanMathAgreement, models_in_stan_math);

// What one form of log_prob gives: a value and gradient, or an exception.
struct outcome {
  bool failed = false;
  std::string kind, text;
  double value = 0;
  std::vector<double> gradient;
};

// The autodiff form with both flags through Stan's gradient code, or the
// double form with the Jacobian.
template <class Model>
outcome evaluate(const Model& model, std::vector<double> u, bool autodiff) {
  outcome result;
  std::vector<int> params_i;
  try {
    result.value = autodiff ? stan::model::log_prob_grad<true, true>(
                       model, u, params_i, result.gradient)
                            : model.template log_prob<false, true>(u, params_i);
  } catch (const std::exception& e) {
    result.failed = true;
    result.kind = typeid(e).name();
    result.text = e.what();
  }
  return result;
}

bool close(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-12 * (1 + std::fabs(b));
}

template <class M>
void expect_agreement(const evaluation_point& p, int line,
                      const std::string& what) {
  stan::io::array_var_context context = p.data.context();
  typename M::model model(context, 0, nullptr);
  typename M::reference reference(context);
  ASSERT_EQ(model.num_params_r(), reference.num_params_r()) << what;
  for (bool autodiff : {false, true}) {
    const std::string form = what + (autodiff ? ", autodiff" : ", double");
    const outcome expected = evaluate(reference, p.u, autodiff);
    const outcome actual = evaluate(model, p.u, autodiff);
    ASSERT_EQ(actual.failed, expected.failed)
        << form << ": " << actual.text << expected.text;
    if (expected.failed) {
      EXPECT_EQ(actual.kind, expected.kind) << form;
      EXPECT_EQ(actual.text,
                "Exception: " + expected.text + at_line(M::name(), line))
          << form;
      continue;
    }
    EXPECT_EQ(line, 0) << form << ": no failure";
    EXPECT_PRED2(close, actual.value, expected.value) << form;
    ASSERT_EQ(actual.gradient.size(), expected.gradient.size()) << form;
    for (size_t i = 0; i < expected.gradient.size(); ++i)
      EXPECT_PRED2(close, actual.gradient[i], expected.gradient[i])
          << form << ", partial " << i;
  }
}

TYPED_TEST(StanMathAgreement, ValuesAndGradientsAgreeToRounding) {
  int set = 0;
  for (const data_builder& data : TypeParam::data_sets()) {
    stan::io::array_var_context context = data.context();
    typename TypeParam::model model(context, 0, nullptr);
    expect_agreement<TypeParam>({data, smooth_point(model.num_params_r())}, 0,
                                "data set " + std::to_string(set++));
  }
}

// Each change made to the first data set and a smooth point.
template <class M>
void expect_agreement_at(const std::vector<changed_point>& edges) {
  for (const changed_point& edge : edges) {
    evaluation_point p{M::data_sets()[0], {}};
    stan::io::array_var_context context = p.data.context();
    typename M::model model(context, 0, nullptr);
    p.u = smooth_point(model.num_params_r());
    edge.change(p);
    expect_agreement<M>(p, edge.line, edge.what);
  }
}

TYPED_TEST(StanMathAgreement, LikelihoodFailuresAreStanMathsOwn) {
  expect_agreement_at<TypeParam>(TypeParam::edges());
}

TYPED_TEST(StanMathAgreement, ExtremeMagnitudesAgreeWithStanMath) {
  expect_agreement_at<TypeParam>(TypeParam::extremes());
}

}  // namespace
}  // namespace velmora_test
