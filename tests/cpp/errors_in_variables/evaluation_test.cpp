/*
 * Checks the numbers the two models compute against formulas written out independently. A test
 * builds a model from eiv_values, makes an unconstrained vector, evaluates the model on it, and
 * decodes the same vector with point_of for the reference functions. The comparison covers log
 * densities, gradients and write_array, and further tests pin the exception, text and program line
 * of failures. Autodiff evaluations share one memory arena that has to be released after use, also
 * when an evaluation throws. The current program line is static in each model class, so what ran
 * before can affect the line reported.
 */
#include "errors_in_variables/eiv_models.hpp"
#include "support/reference.hpp"

#include <boost/random/additive_combine.hpp>
#include <stan/model/log_prob_grad.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora_test {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The parameters on the constrained scale, read from an unconstrained
// vector in the program's order: beta0, beta, logsigma, mu_x, log_sigma_x,
// XTRUE column by column.
struct eiv_point {
  // beta is on the constrained scale: for the simplex model it holds all K - K1 elements, one more
  // than the unconstrained vector supplies.
  std::vector<double> beta0, beta;
  double logsigma;
  std::vector<double> mu_x, log_sigma_x, XTRUE;
  // Comes from the stick-breaking transform alone and stays 0 in the unconstrained model, where no
  // parameter is transformed.
  double log_jacobian;
  int N;

  // Zero-based row and column of the column-major storage: with N = 3, row 1 of column 0 is
  // XTRUE[1].
  double xtrue(int n, int k) const { return XTRUE[k * N + n]; }
  // The order matters, because coefficient k multiplies column k of XTRUE: beta0 covers the first
  // K1 columns and beta the others.
  std::vector<double> betaAll() const {
    std::vector<double> all = beta0;
    all.insert(all.end(), beta.begin(), beta.end());
    return all;
  }
};

// Takes consecutive slices of u, so the calls must stay in program order. The vector must hold the
// full unconstrained count. With simplex set, K must exceed K1, or the slice for beta would have a
// length of -1.
eiv_point point_of(const eiv_values& d, const std::vector<double>& u,
                   bool simplex) {
  size_t position = 0;
  // Advances the shared position by the count it returns, which makes each call start where the
  // last one ended.
  auto take = [&](int count) {
    std::vector<double> values(u.begin() + position,
                               u.begin() + position + count);
    position += count;
    return values;
  };
  eiv_point p;
  p.N = d.N;
  p.beta0 = take(d.K1);
  p.log_jacobian = 0;
  if (simplex) {
    // A simplex of K - K1 elements has one free value fewer. For K - K1 = 1 the slice is empty and
    // beta is the single element 1.
    simplex_point s = stick_breaking(take(d.K - d.K1 - 1));
    p.beta = s.values;
    p.log_jacobian = s.log_jacobian;
  } else {
    p.beta = take(d.K - d.K1);
  }
  p.logsigma = take(1)[0];
  p.mu_x = take(d.K);
  p.log_sigma_x = take(d.K);
  p.XTRUE = take(d.N * d.K);
  return p;
}

// Adds the model variance exp(logsigma)^2 and the known variance of each observation. Where
// yUncertainty is 0, as in the first row of eiv_small, sigma reduces to exp(logsigma).
std::vector<double> sigma_of(const eiv_values& d, const eiv_point& p) {
  std::vector<double> sigma;
  for (int n = 0; n < d.N; ++n)
    sigma.push_back(std::sqrt(std::exp(2 * p.logsigma)
                              + d.yUncertainty[n] * d.yUncertainty[n]));
  return sigma;
}

// Row n of XTRUE times the joined coefficients. It uses the latent XTRUE, not the observed X, and
// gives 0 when there are no predictors.
double fitted(const eiv_values& d, const eiv_point& p, int n) {
  std::vector<double> betaAll = p.betaAll();
  double mu = 0;
  for (int k = 0; k < d.K; ++k)
    mu += p.xtrue(n, k) * betaAll[k];
  return mu;
}

// The model's log density written out from its formulas.
double reference_log_density(const eiv_values& d, const eiv_point& p,
                             bool constants, bool jacobian) {
  // The constants flag is the opposite of the model's propto argument: false leaves out terms that
  // do not depend on the parameters. The sum starts with the prior of logsigma and adds one term
  // per element, so empty vectors contribute nothing.
  double lp = student_t_log(p.logsigma, 3, 0, 1, constants);
  for (double b : p.beta0)
    lp += student_t_log(b, 1, 0, 10, constants);
  for (double b : p.beta)
    lp += student_t_log(b, 3, 0, 5, constants);
  for (double m : p.mu_x)
    lp += student_t_log(m, 1, 0, 10, constants);
  for (double s : p.log_sigma_x)
    lp += student_t_log(s, 3, 0, 5, constants);
  for (int k = 0; k < d.K; ++k)
    for (int n = 0; n < d.N; ++n) {
      // Two terms tie the latent value down: its distribution across rows with mean mu_x[k], and
      // the observed X around it.
      lp += normal_log(p.xtrue(n, k), p.mu_x[k], std::exp(p.log_sigma_x[k]),
                       constants);
      // The scale consists of data alone, unlike that of the other normal terms. The added 0.0001
      // keeps it positive when the uncertainty is 0.
      lp += normal_log_data_scale(d.x(n, k), p.xtrue(n, k),
                                  d.x_uncertainty(n, k) + 0.0001, constants);
    }
  std::vector<double> sigma = sigma_of(d, p);
  for (int n = 0; n < d.N; ++n)
    lp += normal_log(d.y[n], fitted(d, p, n), sigma[n], constants);
  // The Jacobian belongs to the change of variables and not to the density itself, so it is added
  // only on request.
  return jacobian ? lp + p.log_jacobian : lp;
}

// What write_array should produce, from the same formulas.
std::vector<double> reference_values(const eiv_values& d, const eiv_point& p,
                                     bool include_tparams, bool include_gqs) {
  // The order built here is the expected output layout: constrained parameters first, then the
  // optional transformed parameters, then the optional generated quantities.
  std::vector<double> vars = p.beta0;
  auto append = [&vars](const std::vector<double>& x) {
    vars.insert(vars.end(), x.begin(), x.end());
  };
  append(p.beta);
  vars.push_back(p.logsigma);
  append(p.mu_x);
  append(p.log_sigma_x);
  append(p.XTRUE);
  std::vector<double> sigma = sigma_of(d, p);
  // sigma was computed before this test because the generated quantities need it even when the
  // transformed parameters are not written.
  if (include_tparams) {
    append(sigma);
    for (double s : p.log_sigma_x)
      vars.push_back(std::exp(s));
    append(p.betaAll());
  }
  if (include_gqs) {
    std::vector<double> log_lik, sigmasq;
    // The means are accumulated as shares of d.N. With no rows the loop is skipped, but the ratio
    // below would be 0 / 0, so the function is for at least one observation when include_gqs is
    // set.
    double mean_sigmasq = 0, mean_y = 0, squares = 0;
    for (int n = 0; n < d.N; ++n) {
      log_lik.push_back(normal_log(d.y[n], fitted(d, p, n), sigma[n]));
      sigmasq.push_back(sigma[n] * sigma[n]);
      mean_sigmasq += sigmasq.back() / d.N;
      mean_y += d.y[n] / d.N;
    }
    for (int n = 0; n < d.N; ++n)
      squares += (d.y[n] - mean_y) * (d.y[n] - mean_y);
    append(log_lik);
    append(sigmasq);
    // A single observation has sample variance 0.
    double variance = d.N > 1 ? squares / (d.N - 1) : 0;
    // One minus the mean residual variance over the sample variance of y. For a single observation
    // the division by 0 gives infinity and the result is minus infinity.
    vars.push_back(1 - mean_sigmasq / variance);
  }
  return vars;
}

// A point away from every symmetry: no two values alike.
std::vector<double> parameter_point(size_t count) {
  // The values stay between -0.8 and 0.8, so exponentials of the log scales remain moderate. They
  // depend only on the index, which makes failures repeatable.
  std::vector<double> u;
  for (size_t i = 0; i < count; ++i)
    u.push_back(0.8 * std::sin(1.3 * i + 0.4));
  return u;
}

// The same point with XTRUE close to the observed X, where the measurement
// terms stay moderate even at the smallest measurement scale.
std::vector<double> near_observed(const eiv_values& d, std::vector<double> u) {
  // XTRUE occupies the last N * K values in both models, so counting back from the end avoids a
  // case for beta. The vector must be at least as long as X, because the subtraction is unsigned.
  const size_t start = u.size() - d.X.size();
  for (size_t i = 0; i < d.X.size(); ++i)
    u[start + i] = d.X[i] + 0.0002 * std::cos(2.1 * i);
  return u;
}

// Takes its own copy of u, as log_prob wants a vector it may modify, and callers go on using
// theirs.
template <bool propto, bool jacobian, class Model>
double log_prob_double(const Model& model, std::vector<double> u) {
  std::vector<int> params_i;
  return model.template log_prob<propto, jacobian>(u, params_i, nullptr);
}

// Evaluates with autodiff variables, for which propto has terms to keep. With plain doubles all
// terms count as constants, so the tests use propto only here and in the gradients.
template <bool propto, bool jacobian, class Model>
double log_prob_var(const Model& model, const std::vector<double>& u) {
  std::vector<stan::math::var> params_r(u.begin(), u.end());
  std::vector<int> params_i;
  double value
      = model.template log_prob<propto, jacobian>(params_r, params_i, nullptr)
            .val();
  // The number is read out first, because the autodiff values live in the arena released here. If
  // log_prob throws, this line is not reached and the caller has to release the arena.
  stan::math::recover_memory();
  return value;
}

// Convenience form for tests that look only at the values. The seed is fixed, so repeated calls
// can be compared exactly.
template <class Model>
std::vector<double> write_array(const Model& model, std::vector<double> u,
                                bool include_tparams, bool include_gqs) {
  boost::ecuyer1988 rng(7);
  std::vector<int> params_i;
  std::vector<double> vars;
  model.write_array(rng, u, params_i, vars, include_tparams, include_gqs,
                    nullptr);
  return vars;
}

// Agreement to a relative 1e-12: the sums run in another order.
void expect_close(double actual, double expected, const std::string& what) {
  // Adding 1 turns the limit into an absolute one near 0: expected values of 0 and 99 allow
  // differences of 1e-12 and 1e-10.
  EXPECT_NEAR(actual, expected, 1e-12 * (1 + std::fabs(expected))) << what;
}

// Checks the lengths first, since the loop indexes both vectors. An infinite value has no usable
// distance, as infinity minus infinity is NaN, so it is compared for equality instead. An expected
// NaN would therefore fail.
void expect_near_all(const std::vector<double>& actual,
                     const std::vector<double>& expected,
                     const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isfinite(expected[i])) {
      EXPECT_NEAR(actual[i], expected[i], 1e-10 * (1 + std::fabs(expected[i])))
          << what << " at " << i;
    } else {
      EXPECT_EQ(actual[i], expected[i]) << what << " at " << i;
    }
  }
}

struct data_case {
  const char* what;
  eiv_values data;
  bool simplex_model_too;  // false where K = K1 leaves no simplex
};

// Works on its own copy, so the data set passed in keeps its uncertainties.
eiv_values with_zero_x_uncertainty(eiv_values d) {
  for (double& u : d.xUncertaintyMatrix)
    u = 0;
  return d;
}

// Chosen for the places where a term disappears or a scale reaches its limit. A single row also
// makes rsq infinite, which the write_array test relies on. New cases are picked up by the
// density, gradient and write_array tests together.
std::vector<data_case> density_cases() {
  return {
      {"N 4, K 3, K1 1", eiv_small(4, 3, 1), true},
      {"K1 0: no beta0 term", eiv_small(4, 3, 0), true},
      {"K - K1 = 1: beta is the simplex (1)", eiv_small(3, 2, 1), true},
      {"N 1", eiv_small(1, 2, 0), true},
      {"all-zero xUncertaintyMatrix: scale 0.0001",
       with_zero_x_uncertainty(eiv_small(3, 2, 1)), true},
      {"K = K1: beta empty", eiv_small(3, 2, 2), false},
  };
}

// Runs body(case, model, point) for every case the model M can take, at a
// point with XTRUE close to X.
template <class M, class Body>
void for_each_density_case(Body body) {
  for (const data_case& c : density_cases()) {
    // With K = K1 the simplex model constructs but cannot be evaluated, and point_of could not
    // decode such a point either.
    if (M::simplex && !c.simplex_model_too)
      continue;
    stan::io::array_var_context context = c.data.builder().context();
    // Built afresh for each case, which also resets the static program line before the body runs.
    typename M::model model(context, 0, nullptr);
    body(c, model,
         near_observed(c.data, parameter_point(model.num_params_r())));
  }
}

template <class M>
class EivLogDensity : public ::testing::Test {};
TYPED_TEST_SUITE(EivLogDensity, eiv_models);

// Covers double and autodiff evaluation, each with and without the Jacobian. The double forms are
// compared with all constants included and the autodiff forms without them, matching their propto
// arguments.
TYPED_TEST(EivLogDensity, EveryFormMatchesTheClosedForm) {
  for_each_density_case<TypeParam>([](const data_case& c,
                                      const typename TypeParam::model& model,
                                      std::vector<double> u) {
    eiv_point p = point_of(c.data, u, TypeParam::simplex);
    double with_jacobian = log_prob_double<false, true>(model, u);
    expect_close(log_prob_double<false, false>(model, u),
                 reference_log_density(c.data, p, true, false),
                 std::string(c.what) + ", double, no Jacobian");
    expect_close(with_jacobian, reference_log_density(c.data, p, true, true),
                 std::string(c.what) + ", double, Jacobian");
    expect_close(log_prob_var<true, false>(model, u),
                 reference_log_density(c.data, p, false, false),
                 std::string(c.what) + ", var, no Jacobian");
    expect_close(log_prob_var<true, true>(model, u),
                 reference_log_density(c.data, p, false, true),
                 std::string(c.what) + ", var, Jacobian");
    Eigen::VectorXd eigen_u = Eigen::Map<Eigen::VectorXd>(u.data(), u.size());
    // Exact equality is right here: both overloads must do the same arithmetic in the same order,
    // and only the type of the argument differs.
    EXPECT_EQ((model.template log_prob<false, true>(eigen_u, nullptr)),
              with_jacobian)
        << c.what;
    // A completed evaluation ends on the regression statement, so 38 is also the line that a
    // following early failure would report.
    EXPECT_EQ(TypeParam::model::statement_line__, 38) << c.what;
  });
}

// Differentiates the reference density numerically, not the model's own, so a model whose value
// and gradient are wrong in the same way is still caught.
TYPED_TEST(EivLogDensity, GradientsMatchFiniteDifferences) {
  for_each_density_case<TypeParam>([](const data_case& c,
                                      const typename TypeParam::model& model,
                                      std::vector<double> u) {
    for (bool jacobian : {false, true}) {
      std::vector<int> params_i;
      std::vector<double> gradient;
      // The flags are template arguments and must be compile-time constants, so the loop variable
      // can only choose between two written-out calls.
      if (jacobian)
        stan::model::log_prob_grad<true, true>(model, u, params_i, gradient);
      else
        stan::model::log_prob_grad<true, false>(model, u, params_i, gradient);
      std::vector<double> expected = finite_difference_gradient(
          [&](const std::vector<double>& x) {
            return reference_log_density(
                c.data, point_of(c.data, x, TypeParam::simplex), false,
                jacobian);
          },
          u);
      ASSERT_EQ(gradient.size(), expected.size()) << c.what;
      for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(gradient[i], expected[i],
                    1e-5 * (1 + std::fabs(expected[i])))
            << c.what << ", jacobian " << jacobian << ", value " << i;
    }
  });
}

// Bad input can come from the data or from one replaced parameter. The line is that of the
// statement expected to throw.
struct failing_evaluation {
  const char* what;
  eiv_values data;
  int position;  // of the unconstrained value replaced, or -1 for none
  double value;
  int line;
  std::string message;
};

// The position is zero-based and column-major: with N = 3, position 4 is row 2 of column 2.
eiv_values with_x(eiv_values d, int position, double value) {
  d.X[position] = value;
  return d;
}

eiv_values with_y(eiv_values d, int position, double value) {
  d.y[position] = value;
  return d;
}

// Requires the same exception type and text from the double and the autodiff form. An exception of
// another type is not caught and fails the calling test. The model must accept u by length, so
// that the failure comes from a statement.
template <class Exception, class Model>
void expect_located_failure(const Model& model, const std::vector<double>& u,
                            const std::string& name, int line,
                            const std::string& message,
                            const std::string& what) {
  const std::string expected = "Exception: " + message + at_line(name, line);
  try {
    log_prob_double<false, true>(model, u);
    ADD_FAILURE() << what << ": no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), expected) << what;
  }
  try {
    log_prob_var<true, true>(model, u);
    ADD_FAILURE() << what << ": no failure in the autodiff form";
  } catch (const Exception& e) {
    // The throw skipped the release inside log_prob_var, so it is done here to keep leftovers out
    // of the next evaluation.
    stan::math::recover_memory();
    EXPECT_EQ(std::string(e.what()), expected) << what;
  }
  // The static line stays at the failing statement after the exception, because nothing moves it
  // on.
  EXPECT_EQ(Model::statement_line__, line) << what;
}

TYPED_TEST(EivLogDensity, BadValuesFailAtTheirLine) {
  // N = 3, K = 2, K1 = 1: beta0, beta (unconstrained model only), logsigma,
  // mu_x, log_sigma_x, XTRUE.
  const int o = TypeParam::simplex ? 0 : 1;
  // Since K - K1 = 1, the simplex has no free value and o shifts the later positions: logsigma is
  // at 1 + o, mu_x at 2 + o, log_sigma_x at 4 + o and XTRUE from 6 + o.
  const eiv_values d = eiv_small(3, 2, 1);
  const std::string nan_variate
      = "Random variable[2] is nan, but must not "
        "be nan!";
  std::vector<failing_evaluation> cases = {
      {"NaN logsigma", d, 1 + o, nan, 27,
       "student_t_lpdf: Random variable is nan, but must not be nan!"},
      {"NaN beta0", d, 0, nan, 29,
       "student_t_lpdf: Random variable[1] is nan, but must not be nan!"},
      {"NaN mu_x[2]", d, 3 + o, nan, 32, "student_t_lpdf: " + nan_variate},
      {"NaN log_sigma_x[2]", d, 5 + o, nan, 33,
       "student_t_lpdf: " + nan_variate},
      {"NaN XTRUE[2, 1]", d, 7 + o, nan, 35, "normal_lpdf: " + nan_variate},
      {"sigma_x[2] underflows to 0", d, 5 + o, -800, 35,
       "normal_lpdf: Scale parameter is 0, but must be > 0!"},
      {"NaN in X, row 2 of column 2", with_x(d, 4, nan), -1, 0, 36,
       "normal_lpdf: " + nan_variate},
      {"NaN in y", with_y(d, 2, nan), -1, 0, 38,
       "normal_lpdf: Random variable[3] is nan, but must not be nan!"},
      {"NaN in y and X: X first", with_x(with_y(d, 0, nan), 1, nan), -1, 0, 36,
       "normal_lpdf: " + nan_variate},
      {"exp(logsigma)^2 underflows beside a yUncertainty of 0", d, 1 + o, -400,
       38, "normal_lpdf: Scale parameter[1] is 0, but must be > 0!"},
  };
  for (const failing_evaluation& c : cases) {
    stan::io::array_var_context context = c.data.builder().context();
    typename TypeParam::model model(context, 0, nullptr);
    std::vector<double> u = parameter_point(model.num_params_r());
    // A position of -1 leaves the point alone, for the cases whose bad value is in the data.
    if (c.position >= 0)
      u[c.position] = c.value;
    expect_located_failure<std::domain_error>(model, u, TypeParam::name(),
                                              c.line, c.message, c.what);
  }
}

// Statements over empty columns pass, and the first failure is the matrix product, which does not
// accept an empty matrix. The double and autodiff products name their first argument differently,
// m1 and A, so the two texts are spelled out separately.
TYPED_TEST(EivLogDensity, NoObservationsFailAtTheRegression) {
  stan::io::array_var_context context = eiv_data(0, 2, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  std::vector<double> u = parameter_point(model.num_params_r());
  const std::string text
      = " must have a positive size, but is 0; dimension size expression = "
        "rows()";
  std::vector<int> params_i;
  try {
    model.template log_prob<false, true>(u, params_i, nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Exception: multiply: m1" + text
                                         + at_line(TypeParam::name(), 38));
  }
  std::vector<stan::math::var> params_v(u.begin(), u.end());
  try {
    model.template log_prob<true, true>(params_v, params_i, nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "Exception: multiply: A" + text + at_line(TypeParam::name(), 38));
  }
  // Needed because the autodiff call ended in an exception and released nothing itself.
  stan::math::recover_memory();
}

TEST(EivLogDensityUnconstrained, NoPredictorsFailAtTheRegression) {
  stan::io::array_var_context context = eiv_data(3, 0, 0).context();
  model_linRegUnConstrXU_namespace::model_linRegUnConstrXU model(context, 0,
                                                                 nullptr);
  // Without predictors logsigma is the only parameter left. XTRUE is 3 x 0, so the product
  // complains about its columns here, not its rows.
  std::vector<double> u = {0.3};
  std::vector<int> params_i;
  try {
    model.log_prob<false, true>(u, params_i, nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "Exception: multiply: m1 must have a positive size, but is 0; "
              "dimension size expression = cols()"
                  + at_line("model_linRegUnConstrXU", 38));
  }
}

// A simplex of size 0 has no value: with K = K1 the simplex model
// constructs, but every evaluation says why it cannot be done.
TEST(EivEmptySimplex, EveryEvaluationFailsWithTheReason) {
  // Only the simplex model has this text. In the other model an empty beta is an ordinary empty
  // vector.
  const std::string reason
      = "model_linRegXU: beta is a simplex of size K - K1 = 0, which has no "
        "value; K1 must be less than K";
  for (int K : {2, 0}) {
    stan::io::array_var_context context = eiv_data(3, K, K).context();
    model_linRegXU_namespace::model_linRegXU model(context, 0, nullptr);
    // For N = 3 the count is 3K for beta0, mu_x and log_sigma_x, plus NK for XTRUE; the -1 of the
    // empty simplex cancels logsigma. That gives 12 for K = 2 and 0 for K = 0.
    EXPECT_EQ(model.num_params_r(), static_cast<size_t>(3 * K + 3 * K));
    std::vector<double> u = parameter_point(model.num_params_r());
    std::vector<int> params_i;
    std::vector<stan::math::var> params_v(u.begin(), u.end());
    const std::string located
        = "Exception: " + reason + at_line("model_linRegXU", 16);
    try {
      model.log_prob<false, false>(u, params_i, nullptr);
      ADD_FAILURE() << K;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), located) << K;
    }
    try {
      model.log_prob<true, true>(params_v, params_i, nullptr);
      ADD_FAILURE() << K;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), located) << K;
    }
    stan::math::recover_memory();
    try {
      write_array(model, u, true, true);
      ADD_FAILURE() << K;
    } catch (const std::invalid_argument& e) {
      // write_array gives the bare reason, while log_prob wraps it with a prefix and a line.
      EXPECT_EQ(std::string(e.what()), reason) << K;
    }
  }
}

// The frame refuses a vector shorter than the count before anything is
// read; log_prob locates it at the line held before the call.
TYPED_TEST(EivLogDensity, ShortParameterVectorsAreRefused) {
  stan::io::array_var_context context = eiv_data(3, 2, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  const size_t count = model.num_params_r();
  std::vector<double> full = parameter_point(count);
  // One value too few is the tightest case, and XTRUE is the parameter left incomplete.
  std::vector<double> short_u(full.begin(), full.end() - 1);
  const std::string reason
      = TypeParam::name() + ": the unconstrained parameter vector holds "
        + std::to_string(count - 1) + " values, but the model has "
        + std::to_string(count) + " unconstrained parameters";
  std::vector<int> params_i;
  for (int line_before : {16, 38}) {
    try {
      model.template log_prob<false, true>(short_u, params_i, nullptr);
      ADD_FAILURE() << "no failure";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(
          std::string(e.what()),
          "Exception: " + reason + at_line(TypeParam::name(), line_before));
    }
    log_prob_double<false, true>(model, full);
  }
  // Here the message has no location, so the line left by the calls above does not matter.
  try {
    write_array(model, short_u, true, true);
    ADD_FAILURE() << "no failure";
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), reason);
  }
}

template <class M>
class EivWriteArray : public ::testing::Test {};
TYPED_TEST_SUITE(EivWriteArray, eiv_models);

// Compares values, number of names and final program line for the four flag combinations, so a
// block written without its names, or named without being written, is noticed.
TYPED_TEST(EivWriteArray, LayoutsUnderEveryFlagMatchTheFormulasAndNames) {
  for_each_density_case<TypeParam>([](const data_case& c,
                                      const typename TypeParam::model& model,
                                      std::vector<double> u) {
    eiv_point p = point_of(c.data, u, TypeParam::simplex);
    for (bool include_tparams : {false, true})
      for (bool include_gqs : {false, true}) {
        const std::string what = std::string(c.what) + ", flags "
                                 + std::to_string(include_tparams)
                                 + std::to_string(include_gqs);
        boost::ecuyer1988 rng(7);
        // A copy taken before the call shows afterwards that write_array drew no random numbers.
        const boost::ecuyer1988 untouched = rng;
        std::vector<int> params_i;
        // Old contents must be discarded, not extended; three leftover values would make the
        // length comparison fail.
        std::vector<double> vars = {1, 2, 3};
        model.write_array(rng, u, params_i, vars, include_tparams, include_gqs,
                          nullptr);
        EXPECT_TRUE(rng == untouched) << what;
        // Stated outright so that this edge does not rest on the reference formula alone: one
        // observation has variance 0, and 1 minus infinity is minus infinity.
        if (c.data.N == 1 && include_gqs) {
          EXPECT_EQ(vars.back(), -inf) << what;
        }
        expect_near_all(
            vars, reference_values(c.data, p, include_tparams, include_gqs),
            what);
        std::vector<std::string> names;
        model.constrained_param_names(names, include_tparams, include_gqs);
        EXPECT_EQ(names.size(), vars.size()) << what;
        EXPECT_EQ(TypeParam::model::statement_line__, include_gqs ? 43 : 21)
            << what;
      }
  });
}

// For N = K = 2 the values 1, 2, 3, 4 fill XTRUE column by column: row 1 is
// (1, 3), row 2 is (2, 4).
TYPED_TEST(EivWriteArray, XtrueTravelsColumnByColumn) {
  // Follows one matrix from initial values through the unconstrained vector to the written output,
  // where a transposition at any step would exchange the values 2 and 3.
  eiv_values d = eiv_small(2, 2, 1);
  stan::io::array_var_context context = d.builder().context();
  typename TypeParam::model model(context, 0, nullptr);
  stan::io::array_var_context inits = data_builder()
                                          .vector("beta0", {0.4})
                                          .vector("beta", {1})
                                          .real("logsigma", -0.5)
                                          .vector("mu_x", {0, 0})
                                          .vector("log_sigma_x", {0, 0})
                                          .matrix("XTRUE", 2, 2, {1, 2, 3, 4})
                                          .context();
  std::vector<double> u;
  std::vector<int> params_i;
  model.transform_inits(inits, params_i, u, nullptr);
  // Before XTRUE come beta0, logsigma, two mu_x and two log_sigma_x, six values in all. The
  // unconstrained model adds one for beta, while a one-element simplex adds none.
  const size_t start = TypeParam::simplex ? 6 : 7;
  ASSERT_EQ(u.size(), start + 4);
  EXPECT_EQ(std::vector<double>(u.begin() + start, u.end()),
            (std::vector<double>{1, 2, 3, 4}));

  // Leaving out the transformed parameters puts log_lik directly after XTRUE. On the constrained
  // scale beta counts in both models, so XTRUE is at 7 to 10 and log_lik starts at 11.
  std::vector<double> vars = write_array(model, u, false, true);
  // beta0, beta, logsigma, mu_x, log_sigma_x, then XTRUE.
  EXPECT_EQ(std::vector<double>(vars.begin() + 7, vars.begin() + 11),
            (std::vector<double>{1, 2, 3, 4}));
  std::vector<double> sigma
      = {std::sqrt(std::exp(-1.0) + d.yUncertainty[0] * d.yUncertainty[0]),
         std::sqrt(std::exp(-1.0) + d.yUncertainty[1] * d.yUncertainty[1])};
  // Checks that the rows are used as rows: the fitted values are 0.4 + 3 = 3.4 and 0.8 + 4 = 4.8.
  // Reading XTRUE by rows would give 2.4 and 5.2.
  EXPECT_NEAR(vars[11], normal_log(d.y[0], 1 * 0.4 + 3 * 1.0, sigma[0]), 1e-12);
  EXPECT_NEAR(vars[12], normal_log(d.y[1], 2 * 0.4 + 4 * 1.0, sigma[1]), 1e-12);
}

// The second data set has a NaN and a changed value in X, yet the output must be identical. The
// NaN would make log_prob fail, but write_array does not use X.
TYPED_TEST(EivWriteArray, LogLikDependsOnXtrueNeverOnX) {
  eiv_values d = eiv_small(3, 2, 1);
  eiv_values other = with_x(d, 2, nan);
  other.X[3] = 40;
  stan::io::array_var_context context = d.builder().context();
  stan::io::array_var_context other_context = other.builder().context();
  typename TypeParam::model model(context, 0, nullptr);
  typename TypeParam::model other_model(other_context, 0, nullptr);
  std::vector<double> u = parameter_point(model.num_params_r());
  std::vector<double> vars = write_array(model, u, true, true);
  EXPECT_EQ(write_array(other_model, u, true, true), vars);

  // Row 2 of XTRUE moves log_lik[2] alone.
  std::vector<double> moved = u;
  // XTRUE fills the last six places, so the fifth from the end is its second value, row 2 of
  // column 1.
  moved[moved.size() - 5] += 0.7;
  std::vector<double> moved_vars = write_array(model, moved, false, true);
  // The generated quantities are three log_lik, three sigmasq and rsq, so log_lik starts seven
  // from the end.
  const size_t log_lik = moved_vars.size() - 7;
  std::vector<double> before = write_array(model, u, false, true);
  EXPECT_EQ(moved_vars[log_lik], before[log_lik]);
  EXPECT_NE(moved_vars[log_lik + 1], before[log_lik + 1]);
  EXPECT_EQ(moved_vars[log_lik + 2], before[log_lik + 2]);
}

// Asks for the generated quantities in each call and returns whatever write_array had stored
// before it threw, so that callers can check how far the output got.
template <class Exception, class Model>
std::vector<double> expect_write_array_failure(
    const Model& model, std::vector<double> u, bool include_tparams,
    const std::string& message, int line, const std::string& name) {
  boost::ecuyer1988 rng(7);
  std::vector<int> params_i;
  std::vector<double> vars;
  try {
    model.write_array(rng, u, params_i, vars, include_tparams, true, nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Exception: " + message + at_line(name, line));
  }
  return vars;
}

// Without rows the parameters and transformed parameters can still be written. The failure comes
// from the mean of an empty vector, after those blocks are stored, and the remaining output has 7
// values, or 11 with the transformed ones.
TYPED_TEST(EivWriteArray, NoObservationsFailOnlyForGeneratedQuantities) {
  stan::io::array_var_context context = eiv_data(0, 2, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  std::vector<double> u = parameter_point(model.num_params_r());
  // The 3K + 1 parameter values, then sigma_x and betaAll of K each.
  const size_t parameters = 7, transformed = 4;
  EXPECT_EQ(write_array(model, u, true, false).size(),
            parameters + transformed);
  for (bool include_tparams : {false, true}) {
    std::vector<double> vars
        = expect_write_array_failure<std::invalid_argument>(
            model, u, include_tparams,
            "mean: m has size 0, but must have a non-zero size", 45,
            TypeParam::name());
    EXPECT_EQ(vars.size(), parameters + (include_tparams ? transformed : 0))
        << include_tparams;
  }
}

// The message has no index, unlike that of log_prob, because each row is scored as a single number
// here. Nothing from row 1 is kept, so the block is written only after all its values exist.
TYPED_TEST(EivWriteArray, NanInYFailsTheLogLikOfItsRow) {
  stan::io::array_var_context context
      = with_y(eiv_small(3, 2, 1), 1, nan).builder().context();
  typename TypeParam::model model(context, 0, nullptr);
  std::vector<double> u = parameter_point(model.num_params_r());
  std::vector<double> vars = expect_write_array_failure<std::domain_error>(
      model, u, true,
      "normal_lpdf: Random variable is nan, but must not be nan!", 46,
      TypeParam::name());
  // Nothing of the generated quantities: 3K + 1 + N K parameter values and
  // N + 2K transformed ones.
  EXPECT_EQ(vars.size(), 13u + 7u);
}

TEST(EivWriteArrayUnconstrained, EmptyBetaAndNoPredictorsAreWritten) {
  struct sizes {
    int K, K1;
  };
  // Both sizes leave beta empty. With K = 0 log_prob fails at its matrix product, but write_array
  // still succeeds and treats each fitted value as 0, as the reference does.
  for (sizes s : std::vector<sizes>{{2, 2}, {0, 0}}) {
    eiv_values d = eiv_small(3, s.K, s.K1);
    stan::io::array_var_context context = d.builder().context();
    model_linRegUnConstrXU_namespace::model_linRegUnConstrXU model(context, 0,
                                                                   nullptr);
    std::vector<double> u = parameter_point(model.num_params_r());
    expect_near_all(write_array(model, u, true, true),
                    reference_values(d, point_of(d, u, false), true, true),
                    "K " + std::to_string(s.K));
  }
}

}  // namespace
}  // namespace velmora_test
