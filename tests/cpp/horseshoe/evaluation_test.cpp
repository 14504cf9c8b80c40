// Log density, gradients, constrained values and generated quantities of the
// two horseshoe models, against a closed-form computation of their program.
#include "horseshoe_models.hpp"
#include "support/reference.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora_test {
namespace {

// Each test feeds one unconstrained point both to the model and to evaluate(), which recomputes
// the program in plain double arithmetic; log_density() then sums the same densities. Tests of
// failures compare the exception text and the program line instead. Since the variables of Stan's
// reverse mode live in memory shared by the whole thread, TearDown releases it, also after a test
// that stopped early on an exception or a failed assertion.
template <class M>
class HorseshoeEvaluation : public ::testing::Test {
 protected:
  void TearDown() override { stan::math::recover_memory(); }
};
TYPED_TEST_SUITE(HorseshoeEvaluation, horseshoe_models);

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The program evaluated by hand at one unconstrained point.
struct reference_point {
  // These are constrained values: those with a lower bound have already been through exp.
  std::vector<double> beta0, beta2, zvalues, r1_local, r2_local;
  double logsigma, r1_global, r2_global;
  // The sum of the free values of all bounded parameters, added up by evaluate() as it reads them.
  double log_jacobian = 0;
  double tau;
  std::vector<double> lambda, beta, betaAll, sigma, mu, log_lik;

  // The order is that of the parameter declarations, which is also the order write_array uses and
  // evaluate() reads in.
  std::vector<double> parameters() const {
    std::vector<double> values = beta0;
    values.insert(values.end(), beta2.begin(), beta2.end());
    values.push_back(logsigma);
    values.insert(values.end(), zvalues.begin(), zvalues.end());
    values.push_back(r1_global);
    values.push_back(r2_global);
    values.insert(values.end(), r1_local.begin(), r1_local.end());
    values.insert(values.end(), r2_local.begin(), r2_local.end());
    return values;
  }

  // Follows the parameters in the output when tparams is set. mu is left out because the model
  // does not write it, and log_lik because it is a generated quantity with a flag of its own.
  std::vector<double> transformed_parameters() const {
    std::vector<double> values = {tau};
    for (const std::vector<double>* v : {&lambda, &beta, &betaAll, &sigma})
      values.insert(values.end(), v->begin(), v->end());
    return values;
  }
};

// Reads u from front to back, so the calls of take() must stay in the order of declaration. A
// vector that is too short makes at() throw rather than shift values between parameters.
reference_point evaluate(const horseshoe_data& d, const std::vector<double>& u,
                         bool non_negative) {
  reference_point p;
  size_t next = 0;
  auto take = [&](int n, bool at_least_zero) {
    std::vector<double> values;
    for (int i = 0; i < n; ++i) {
      double x = u.at(next++);
      if (at_least_zero) {
        // For y = exp(x) the logarithm of the derivative is x itself, so the free value is added
        // before it is transformed.
        p.log_jacobian += x;
        x = std::exp(x);
      }
      values.push_back(x);
    }
    return values;
  };
  const int shrunk = d.shrunk();
  p.beta0 = take(d.K1, false);
  p.beta2 = take(d.K2, false);
  p.logsigma = take(1, false)[0];
  // zvalues is the one parameter whose bound depends on the model.
  p.zvalues = take(shrunk, non_negative);
  p.r1_global = take(1, true)[0];
  p.r2_global = take(1, true)[0];
  p.r1_local = take(shrunk, true);
  p.r2_local = take(shrunk, true);

  const double residual_variance = std::exp(2 * p.logsigma);
  double mean_uncertainty_squared = 0;
  for (int n = 0; n < d.N; ++n) {
    p.sigma.push_back(
        std::sqrt(residual_variance + d.yUncertainty[n] * d.yUncertainty[n]));
    // Dividing inside the loop means N = 0 never divides by zero. Uncertainties 0.1 and 0.3 with N
    // = 2 give 0.005 + 0.045 = 0.05.
    mean_uncertainty_squared += d.yUncertainty[n] * d.yUncertainty[n] / d.N;
  }
  // tau scales with the average total spread: the residual variance plus the mean squared
  // uncertainty, under one root. sigma[n] above uses the observation's own squared uncertainty
  // instead.
  p.tau = p.r1_global * std::sqrt(p.r2_global)
          * std::sqrt(residual_variance + mean_uncertainty_squared);
  for (int k = 0; k < shrunk; ++k) {
    p.lambda.push_back(p.r1_local[k] * std::sqrt(p.r2_local[k]));
    // The sign of beta comes from zvalues alone, as lambda and tau are not negative. This is why
    // beta can break its bound only through NaN in the non-negative model.
    p.beta.push_back(p.zvalues[k] * p.lambda[k] * p.tau);
  }
  // The order has to match the columns of X followed by those of X2. With K = 4, K1 = 2 and K2 =
  // 1, elements 0 and 1 are beta0, 2 and 3 are beta, and 4 is beta2, which is found at d.K + k.
  p.betaAll = p.beta0;
  p.betaAll.insert(p.betaAll.end(), p.beta.begin(), p.beta.end());
  p.betaAll.insert(p.betaAll.end(), p.beta2.begin(), p.beta2.end());
  for (int n = 0; n < d.N; ++n) {
    // With no coefficients both loops are skipped and mu stays 0, which is what the test without
    // coefficients relies on.
    double mu = 0;
    for (int k = 0; k < d.K; ++k)
      mu += d.x(n, k) * p.betaAll[k];
    for (int k = 0; k < d.K2; ++k)
      mu += d.x2(n, k) * p.betaAll[d.K + k];
    p.mu.push_back(mu);
    p.log_lik.push_back(normal_log(d.y[n], mu, p.sigma[n]));
  }
  return p;
}

// Without constants, each density keeps only what varies with the
// parameters, as Stan's propto does.
double log_density(const horseshoe_data& d, const reference_point& p,
                   double beta2_scale, bool constants, bool jacobian) {
  // The pairs r1 and r2 describe half-Cauchy scales as products: a half-normal r1 times the root
  // of an inverse gamma r2 with shape and scale 0.5. No log 2 is added for cutting the normal at
  // 0, so the full value uses the plain normal density for r1 and for bounded zvalues.
  double lp = student_t_log(p.logsigma, 3, 0, 1, constants);
  for (double z : p.zvalues)
    lp += normal_log(z, 0, 1, constants);
  for (double r : p.r1_local)
    lp += normal_log(r, 0, 1, constants);
  for (double r : p.r2_local)
    lp += inv_gamma_log(r, 0.5, 0.5, constants);
  lp += normal_log(p.r1_global, 0, 1, constants);
  lp += inv_gamma_log(p.r2_global, 0.5, 0.5, constants);
  for (double b : p.beta0)
    lp += student_t_log(b, 1, 0, 5, constants);
  // The scale is passed in because the two models define it separately.
  for (double b : p.beta2)
    lp += student_t_log(b, 3, 0, beta2_scale, constants);
  for (int n = 0; n < d.N; ++n)
    lp += normal_log(d.y[n], p.mu[n], p.sigma[n], constants);
  // The Jacobian term is added whole even without constants, since it depends on the parameters.
  return jacobian ? lp + p.log_jacobian : lp;
}

// A point of moderate values, different in every coordinate.
std::vector<double> point(const horseshoe_data& d) {
  // Values stay within 0.9 of zero, so bounded parameters lie between about 0.41 and 2.46. The
  // first two are 0.9 * sin(0.3), about 0.27, and 0.9 * sin(2.0), about 0.82. Distinct coordinates
  // make a swap of two parameters visible.
  std::vector<double> u;
  for (int i = 0; i < d.unconstrained_count(); ++i)
    u.push_back(0.9 * std::sin(1.7 * i + 0.3));
  return u;
}

// Where each parameter starts in the unconstrained vector.
struct positions {
  // For N = 3, K = 4, K1 = 2 and K2 = 1 the starts are 0, 2, 3, 4, 6, 7, 8 and 10. Members are
  // initialised in the order they are declared here, and most starts are computed from an earlier
  // one, so this order must not change.
  int beta0, beta2, logsigma, zvalues, r1_global, r2_global, r1_local, r2_local;
  explicit positions(const horseshoe_data& d)
      : beta0(0),
        beta2(d.K1),
        logsigma(d.K1 + d.K2),
        zvalues(logsigma + 1),
        r1_global(zvalues + d.shrunk()),
        r2_global(r1_global + 1),
        r1_local(r2_global + 1),
        r2_local(r1_local + d.shrunk()) {}
};

// Evaluates log_prob with reverse mode variables and, if asked, collects the gradient. If log_prob
// throws, the release at the end is skipped and is left to the caller or to TearDown.
template <class Model, bool propto, bool jacobian>
double value_of_var_form(const Model& model, const std::vector<double>& u,
                         std::vector<double>* gradient = nullptr) {
  std::vector<stan::math::var> params(u.begin(), u.end());
  std::vector<int> params_i;
  stan::math::var lp
      = model.template log_prob<propto, jacobian>(params, params_i, nullptr);
  if (gradient) {
    // grad() fills the adjoints of params, so they can be read only after it.
    lp.grad();
    gradient->clear();
    for (const stan::math::var& x : params)
      gradient->push_back(x.adj());
  }
  // The value must be copied out first: recover_memory() invalidates lp and params.
  double value = lp.val();
  stan::math::recover_memory();
  return value;
}

// Fixes propto to false, because with plain doubles each argument counts as a constant and propto
// would drop the densities altogether. Taking u by value gives log_prob a vector it may modify.
template <class Model, bool jacobian>
double value_of_double_form(const Model& model, std::vector<double> u) {
  std::vector<int> params_i;
  return model.template log_prob<false, jacobian>(u, params_i, nullptr);
}

// The shapes have 12, 8, 14 and 10 unconstrained parameters, in this order.
const std::vector<horseshoe_data> data_shapes = {
    horseshoe_data(3, 4, 2, 1),  // the general case
    horseshoe_data(4, 3, 3, 2),  // K = K1: no shrunk coefficients
    horseshoe_data(3, 3, 0, 2),  // K1 = 0: no beta0 term
    horseshoe_data(5, 3, 1, 0),  // K2 = 0: no beta2 term, X alone
};

std::string shape(const horseshoe_data& d) {
  return "N=" + std::to_string(d.N) + " K=" + std::to_string(d.K)
         + " K1=" + std::to_string(d.K1) + " K2=" + std::to_string(d.K2);
}

TYPED_TEST(HorseshoeEvaluation, EveryLogProbFormMatchesTheClosedForm) {
  typedef typename TypeParam::model model_t;
  for (const horseshoe_data& d : data_shapes) {
    model_t model = construct<model_t>(d.builder());
    const std::vector<double> u = point(d);
    const reference_point p = evaluate(d, u, TypeParam::non_negative);
    const double scale = TypeParam::beta2_scale();
    const double full = log_density(d, p, scale, true, false);
    const double full_jacobian = log_density(d, p, scale, true, true);
    // The extra parentheses are needed because the commas between template arguments would
    // otherwise split the macro argument. The double form is compared with constants, the var form
    // without them.
    EXPECT_NEAR((value_of_double_form<model_t, false>(model, u)), full, 1e-10)
        << shape(d);
    EXPECT_NEAR((value_of_double_form<model_t, true>(model, u)), full_jacobian,
                1e-10)
        << shape(d);
    EXPECT_NEAR((value_of_var_form<model_t, true, false>(model, u)),
                log_density(d, p, scale, false, false), 1e-10)
        << shape(d);
    EXPECT_NEAR((value_of_var_form<model_t, true, true>(model, u)),
                log_density(d, p, scale, false, true), 1e-10)
        << shape(d);

    // The Eigen overload is compared exactly with the vector form, as both should run the same
    // arithmetic on the same values.
    Eigen::VectorXd eigen_u
        = Eigen::Map<const Eigen::VectorXd>(u.data(), u.size());
    EXPECT_EQ((model.template log_prob<false, true>(eigen_u, nullptr)),
              (value_of_double_form<model_t, true>(model, u)))
        << shape(d);
  }
}

TYPED_TEST(HorseshoeEvaluation, JacobianIsTheSumOfTheBoundedFreeValues) {
  typedef typename TypeParam::model model_t;
  const horseshoe_data d(3, 4, 2, 1);
  model_t model = construct<model_t>(d.builder());
  const std::vector<double> u = point(d);
  const positions at(d);
  // The bounded parameters form one run up to the end of the vector, so their sum needs only a
  // starting index: 4 in the non-negative model, where zvalues belongs to them, and 6 in the
  // other.
  const int first_bounded = TypeParam::non_negative ? at.zvalues : at.r1_global;
  double bounded_sum = 0;
  for (int i = first_bounded; i < d.unconstrained_count(); ++i)
    bounded_sum += u[i];
  EXPECT_NEAR((value_of_double_form<model_t, true>(model, u))
                  - (value_of_double_form<model_t, false>(model, u)),
              bounded_sum, 1e-12);
  EXPECT_NEAR((value_of_var_form<model_t, true, true>(model, u))
                  - (value_of_var_form<model_t, true, false>(model, u)),
              bounded_sum, 1e-12);
}

// The gradient comes from the form without constants and the differences from the form with them.
// That is sound because constants do not change a derivative. The tolerance grows with the size of
// the derivative, so large components are not held to an absolute 1e-6.
template <class Model, bool jacobian>
void expect_gradient_matches_differences(const Model& model,
                                         const std::vector<double>& u,
                                         const std::string& what) {
  std::vector<double> gradient;
  value_of_var_form<Model, true, jacobian>(model, u, &gradient);
  const std::vector<double> differences = finite_difference_gradient(
      [&](const std::vector<double>& x) {
        return value_of_double_form<Model, jacobian>(model, x);
      },
      u);
  ASSERT_EQ(gradient.size(), differences.size());
  for (size_t i = 0; i < gradient.size(); ++i)
    EXPECT_NEAR(gradient[i], differences[i],
                1e-6 * (1 + std::fabs(differences[i])))
        << what << " jacobian=" << jacobian << " coordinate " << i;
}

TYPED_TEST(HorseshoeEvaluation, GradientsMatchFiniteDifferences) {
  typedef typename TypeParam::model model_t;
  for (const horseshoe_data& d : data_shapes) {
    model_t model = construct<model_t>(d.builder());
    const std::vector<double> u = point(d);
    expect_gradient_matches_differences<model_t, false>(model, u, shape(d));
    expect_gradient_matches_differences<model_t, true>(model, u, shape(d));
  }
}

TYPED_TEST(HorseshoeEvaluation, WriteArrayLaysOutEveryFlagCombination) {
  typedef typename TypeParam::model model_t;
  for (const horseshoe_data& d : data_shapes) {
    model_t model = construct<model_t>(d.builder());
    std::vector<double> u = point(d);
    const reference_point p = evaluate(d, u, TypeParam::non_negative);
    for (bool tparams : {false, true})
      for (bool gqs : {false, true}) {
        // The parameters are written whatever the flags are. With gqs alone, log_lik follows them
        // directly.
        std::vector<double> expected = p.parameters();
        if (tparams) {
          const std::vector<double> tp = p.transformed_parameters();
          expected.insert(expected.end(), tp.begin(), tp.end());
        }
        if (gqs)
          expected.insert(expected.end(), p.log_lik.begin(), p.log_lik.end());

        boost::ecuyer1988 rng(7);
        // A copy of the generator's state, compared after the call: the generated quantities draw
        // no random numbers, so not even one step may be taken.
        const boost::ecuyer1988 untouched = rng;
        std::vector<int> params_i;
        // Old contents that write_array must replace; if it appended, the size check below would
        // fail by 2.
        std::vector<double> vars = {99, 99};
        model.write_array(rng, u, params_i, vars, tparams, gqs, nullptr);
        ASSERT_EQ(vars.size(), expected.size()) << shape(d);
        for (size_t i = 0; i < vars.size(); ++i)
          EXPECT_NEAR(vars[i], expected[i],
                      1e-12 * (1 + std::fabs(expected[i])))
              << shape(d) << " tparams=" << tparams << " gqs=" << gqs
              << " value " << i;
        EXPECT_TRUE(rng == untouched);
      }
  }
}

// Unconstrained values far enough out that exp gives 0 or infinity.
const double to_zero = -1000;
// A double overflows in exp above about 709 and reaches 0 below about -745, so 1000 on either side
// is well past both limits.
const double to_infinity = 1000;

// The sign of a NaN made by infinity times 0 is the processor's, and the
// stream prints it; the texts below say "nan" for either.
std::string unsigned_nan(std::string text) {
  // Each round removes just the minus sign, so the search can go on from the same position: "tau
  // is -nan, but" becomes "tau is nan, but".
  for (size_t at = text.find("-nan"); at != std::string::npos;
       at = text.find("-nan", at))
    text.erase(at, 1);
  return text;
}

// Checks type and full text of an exception that the model has tagged with a program line. The
// line is compared as given, so callers apply TypeParam::line() themselves. The handler for the
// expected type stands before the general one, which reports any other exception.
template <class Exception, class Call>
void expect_located_failure(Call call, const std::string& message,
                            const std::string& model, int line,
                            const std::string& what) {
  try {
    call();
    ADD_FAILURE() << what << ": no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(unsigned_nan(e.what()),
              "Exception: " + message + at_line(model, line))
        << what;
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": other exception " << e.what();
  }
}

// Every vector form of log_prob fails alike.
template <class TypeParam, class Exception>
void expect_log_prob_failure(const typename TypeParam::model& model,
                             const std::vector<double>& u,
                             const std::string& message, int line,
                             const std::string& what) {
  typedef typename TypeParam::model model_t;
  const std::string name = TypeParam::name();
  // Callers pass the line before it is adapted to the model; the conversion happens here, so
  // passing an already converted line would apply it twice.
  const int at = TypeParam::line(line);
  expect_located_failure<Exception>(
      [&] { value_of_double_form<model_t, false>(model, u); }, message, name,
      at, what + " double");
  expect_located_failure<Exception>(
      [&] { value_of_double_form<model_t, true>(model, u); }, message, name, at,
      what + " double jacobian");
  expect_located_failure<Exception>(
      [&] { value_of_var_form<model_t, true, false>(model, u); }, message, name,
      at, what + " var");
  expect_located_failure<Exception>(
      [&] { value_of_var_form<model_t, true, true>(model, u); }, message, name,
      at, what + " var jacobian");
  // The var forms were left by an exception before they could release their memory, so it is done
  // here for both at once.
  stan::math::recover_memory();
}

// A fresh generator with a fixed seed and an empty output vector make repeated calls comparable.
// An exception loses the partial output, so a test that wants to see it calls the model directly.
template <class Model>
std::vector<double> write_array(const Model& model, std::vector<double> u,
                                bool tparams, bool gqs) {
  boost::ecuyer1988 rng(0);
  std::vector<int> params_i;
  std::vector<double> vars;
  model.write_array(rng, u, params_i, vars, tparams, gqs, nullptr);
  return vars;
}

// write_array names itself at the start of a bound failure, where log_prob says "validate
// transformed params".
std::string write_array_text(const std::string& model) {
  return model + "_namespace::write_array";
}

TYPED_TEST(HorseshoeEvaluation,
           TransformedParameterBoundsFailEvenWithoutOutput) {
  typedef typename TypeParam::model model_t;
  const horseshoe_data d(3, 4, 2, 1);
  model_t model = construct<model_t>(d.builder());
  const positions at(d);
  const std::string name = TypeParam::name();

  // values holds pairs of a position in the unconstrained vector and the value to put there,
  // applied on top of point().
  struct bound_case {
    const char* what;
    std::vector<std::pair<int, double> > values;
    int line;
    std::string message;  // after the function name
  };
  // In the first case r1_global = exp(1000) is infinite and r2_global = exp(-1000) is 0, and
  // infinity times the root of 0 is NaN. The second does the same to the second local pair, which
  // the message counts from one as lambda[2].
  const std::vector<bound_case> cases = {
      {"tau NaN: infinity times 0",
       {{at.r1_global, to_infinity}, {at.r2_global, to_zero}},
       23,
       ": tau is nan, but must be greater than or equal to 0"},
      {"lambda NaN: infinity times 0",
       {{at.r1_local + 1, to_infinity}, {at.r2_local + 1, to_zero}},
       24,
       ": lambda[2] is nan, but must be greater than or equal to 0"},
  };
  for (const bound_case& c : cases) {
    std::vector<double> u = point(d);
    for (const auto& value : c.values)
      u[value.first] = value.second;
    expect_log_prob_failure<TypeParam, std::domain_error>(
        model, u, "validate transformed params" + c.message, c.line, c.what);
    // The bounds are checked whether or not the transformed parameters are requested, so all four
    // flag combinations must fail alike.
    for (bool tparams : {false, true})
      for (bool gqs : {false, true}) {
        // Declared outside the lambda so that what was written before the exception can still be
        // inspected: the 12 parameters, and nothing of the transformed ones.
        std::vector<double> vars;
        expect_located_failure<std::domain_error>(
            [&] {
              boost::ecuyer1988 rng(0);
              std::vector<int> params_i;
              model.write_array(rng, u, params_i, vars, tparams, gqs);
            },
            write_array_text(name) + c.message, name, TypeParam::line(c.line),
            c.what);
        EXPECT_EQ(vars.size(), static_cast<size_t>(d.unconstrained_count()))
            << "the parameters stay written";
      }
  }
}

TYPED_TEST(HorseshoeEvaluation, BetaIsCheckedOnlyInTheNonNegativeModel) {
  typedef typename TypeParam::model model_t;
  const horseshoe_data d(3, 4, 2, 1);
  model_t model = construct<model_t>(d.builder());
  const positions at(d);
  // zvalues[1] = 0 against an infinite lambda[1]: beta[1] is NaN.
  std::vector<double> u = point(d);
  u[at.zvalues] = TypeParam::unconstrained_z(0);
  // An infinite r1_local makes lambda[1] infinite, which satisfies its own bound. Only the product
  // with a zvalue of 0 turns into NaN, so the failure belongs to beta and not to lambda.
  u[at.r1_local] = to_infinity;
  const std::string name = TypeParam::name();
  if (TypeParam::non_negative) {
    const std::string message
        = ": beta[1] is nan, but must be greater than or equal to 0";
    expect_log_prob_failure<TypeParam, std::domain_error>(
        model, u, "validate transformed params" + message, 25, "beta NaN");
    expect_located_failure<std::domain_error>(
        [&] { write_array(model, u, false, false); },
        write_array_text(name) + message, name, 25, "beta NaN");
  } else {
    const std::vector<double> vars = write_array(model, u, true, false);
    // Skips the 12 parameters, then tau, then the two lambda, to reach the first beta at index 15.
    EXPECT_TRUE(std::isnan(vars.at(d.unconstrained_count() + 1 + 2)));
    // The NaN reaches the likelihood's location instead.
    expect_located_failure<std::domain_error>(
        [&] { value_of_double_form<model_t, true>(model, u); },
        "normal_lpdf: Location parameter[1] is nan, but must be finite!", name,
        TypeParam::line(49), "beta NaN");

    // Negative zvalues give negative beta without complaint.
    std::vector<double> negative = point(d);
    negative[at.zvalues] = -2;
    const reference_point p = evaluate(d, negative, false);
    // Makes sure the chosen point really produces a negative beta, without which the comparison
    // below would show nothing about the missing bound.
    ASSERT_LT(p.beta[0], 0);
    EXPECT_NEAR((value_of_double_form<model_t, true>(model, negative)),
                log_density(d, p, 5, true, true), 1e-10);
  }
}

// The line is static and kept between calls, so the order of the calls is part of the test.
// Construction leaves 20, log_prob 49, and write_array 27 or 52 depending on whether generated
// quantities are computed.
TYPED_TEST(HorseshoeEvaluation, StatementLineAfterEachCall) {
  typedef typename TypeParam::model model_t;
  const horseshoe_data d(3, 4, 2, 1);
  model_t model = construct<model_t>(d.builder());
  const std::vector<double> u = point(d);
  EXPECT_EQ(model_t::statement_line__, TypeParam::line(20));
  value_of_double_form<model_t, false>(model, u);
  EXPECT_EQ(model_t::statement_line__, TypeParam::line(49));
  write_array(model, u, true, false);
  EXPECT_EQ(model_t::statement_line__, TypeParam::line(27));
  value_of_var_form<model_t, true, true>(model, u);
  EXPECT_EQ(model_t::statement_line__, TypeParam::line(49));
  write_array(model, u, false, true);
  EXPECT_EQ(model_t::statement_line__, TypeParam::line(52));
  std::vector<std::string> names;
  model.constrained_param_names(names);
  std::vector<int> params_i;
  std::vector<double> params_r;
  // An empty set of initial values makes transform_inits throw. The line must still be the one
  // left by write_array, as must be the case after asking for the names.
  EXPECT_THROW(model.transform_inits(data_builder().context(), params_i,
                                     params_r, nullptr),
               std::runtime_error);
  EXPECT_EQ(model_t::statement_line__, TypeParam::line(52))
      << "names and initial values store no line";
}

TYPED_TEST(HorseshoeEvaluation, ShortParameterVectorIsRefusedBeforeReading) {
  typedef typename TypeParam::model model_t;
  const horseshoe_data d(3, 4, 2, 1);
  model_t model = construct<model_t>(d.builder());
  std::vector<double> u = point(d);
  u.pop_back();
  // The model has 12 parameters for these sizes and one value was removed, hence 11.
  const std::string message
      = TypeParam::name()
        + ": the unconstrained parameter vector holds 11 values, but the "
          "model has 12 unconstrained parameters";
  // Located at the line stored last: the last parameter declaration.
  expect_log_prob_failure<TypeParam, std::out_of_range>(model, u, message, 20,
                                                        "short");
  // write_array refuses the vector with the bare message, without the "Exception: " prefix and the
  // line that log_prob adds.
  try {
    write_array(model, u, true, true);
    ADD_FAILURE() << "write_array read a short vector";
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), message) << "not located";
  }
}

// With N = 0 the mean of the squared uncertainties has no value, and Stan's mean() throws
// std::invalid_argument. evaluate() is not consulted here, as its own loop would quietly take the
// mean as 0.
TYPED_TEST(HorseshoeEvaluation, NoObservationsFailAtTheMeanOfTau) {
  typedef typename TypeParam::model model_t;
  const horseshoe_data d(0, 3, 1, 1);
  model_t model = construct<model_t>(d.builder());
  const std::string message
      = "mean: m has size 0, but must have a non-zero size";
  expect_log_prob_failure<TypeParam, std::invalid_argument>(
      model, point(d), message, 30, "N = 0");
  // tau is needed for any output, so write_array fails under each combination of flags.
  for (bool tparams : {false, true})
    for (bool gqs : {false, true})
      expect_located_failure<std::invalid_argument>(
          [&] { write_array(model, point(d), tparams, gqs); }, message,
          TypeParam::name(), TypeParam::line(30), "N = 0 write_array");
}

// With K = 0 and K2 = 0 the matrix of predictors has no columns, and Stan's multiply refuses it in
// log_prob. The double and var versions name the argument differently, m1 and A, so each form has
// its own expected text.
TYPED_TEST(HorseshoeEvaluation, NoCoefficientsAtAll) {
  typedef typename TypeParam::model model_t;
  const horseshoe_data d(3, 0, 0, 0);
  model_t model = construct<model_t>(d.builder());
  const std::vector<double> u = point(d);
  const std::string name = TypeParam::name();
  const int line = TypeParam::line(49);
  const std::string size_text
      = " must have a positive size, but is 0; dimension size expression = "
        "cols()";
  expect_located_failure<std::invalid_argument>(
      [&] { value_of_double_form<model_t, true>(model, u); },
      "multiply: m1" + size_text, name, line, "double");
  expect_located_failure<std::invalid_argument>(
      [&] { value_of_var_form<model_t, true, true>(model, u); },
      "multiply: A" + size_text, name, line, "var");

  // The generated quantities see a fitted value of 0.
  const reference_point p = evaluate(d, u, TypeParam::non_negative);
  // write_array still succeeds. The output has the 3 scalar parameters followed by 3 log_lik
  // values, which is why the check starts at index 3.
  const std::vector<double> vars = write_array(model, u, false, true);
  ASSERT_EQ(vars.size(), 6u);
  for (int n = 0; n < 3; ++n)
    EXPECT_NEAR(vars[3 + n], normal_log(d.y[n], 0, p.sigma[n]), 1e-12);
}

TYPED_TEST(HorseshoeEvaluation, UncertaintyActsThroughItsSquare) {
  typedef typename TypeParam::model model_t;
  const horseshoe_data d(3, 4, 2, 1);
  // Squaring removes the sign without any rounding difference, so the results can be compared for
  // exact equality.
  horseshoe_data negated = d;
  for (double& s : negated.yUncertainty)
    s = -s;
  model_t model = construct<model_t>(d.builder());
  model_t negative = construct<model_t>(negated.builder());
  const std::vector<double> u = point(d);
  EXPECT_EQ((value_of_double_form<model_t, true>(negative, u)),
            (value_of_double_form<model_t, true>(model, u)));
  EXPECT_EQ(write_array(negative, u, true, true),
            write_array(model, u, true, true));

  // A NaN uncertainty makes tau NaN before any model term.
  horseshoe_data unknown = d;
  // One NaN is enough: it enters the mean over all observations and through it tau, which is
  // checked before the densities are added.
  unknown.yUncertainty[1] = nan;
  model_t with_nan = construct<model_t>(unknown.builder());
  expect_log_prob_failure<TypeParam, std::domain_error>(
      with_nan, u,
      "validate transformed params: tau is nan, but must be greater than or "
      "equal to 0",
      23, "NaN uncertainty");
}

TYPED_TEST(HorseshoeEvaluation, LocalScaleOfZeroGivesMinusInfinity) {
  typedef typename TypeParam::model model_t;
  const horseshoe_data d(3, 4, 2, 1);
  model_t model = construct<model_t>(d.builder());
  std::vector<double> u = point(d);
  // The first r2_local becomes exp(-1000) = 0, where the inverse gamma density is 0 and its
  // logarithm -inf. lambda[1] is then 0, which meets its bound, so the result is a value and not
  // an exception. The Jacobian adds only finite terms and cannot change it.
  u[positions(d).r2_local] = to_zero;
  EXPECT_EQ((value_of_double_form<model_t, false>(model, u)), -inf);
  EXPECT_EQ((value_of_double_form<model_t, true>(model, u)), -inf);
  EXPECT_EQ((value_of_var_form<model_t, true, false>(model, u)), -inf);
  EXPECT_EQ((value_of_var_form<model_t, true, true>(model, u)), -inf);
}

TYPED_TEST(HorseshoeEvaluation, NanInThePredictorsFailsTheLikelihood) {
  typedef typename TypeParam::model model_t;
  horseshoe_data d(3, 4, 2, 1);
  // With K2 = 1 this is the second observation's value in X2, so the second fitted value becomes
  // NaN.
  d.X2[1] = nan;
  model_t model = construct<model_t>(d.builder());
  const std::vector<double> u = point(d);
  const std::string name = TypeParam::name();
  expect_located_failure<std::domain_error>(
      [&] { value_of_double_form<model_t, false>(model, u); },
      "normal_lpdf: Location parameter[2] is nan, but must be finite!", name,
      TypeParam::line(49), "double");
  // The var form fails earlier, inside multiply, which checks the matrix itself. The element is
  // counted by columns over X and X2 side by side: four columns of 3 rows make 12, and the second
  // row of the fifth column is element 14.
  expect_located_failure<std::domain_error>(
      [&] { value_of_var_form<model_t, true, true>(model, u); },
      "multiply: A[14] is nan, but must not be nan!", name, TypeParam::line(49),
      "var");
  // log_lik is computed one observation at a time, so the message carries no index.
  expect_located_failure<std::domain_error>(
      [&] { write_array(model, u, false, true); },
      "normal_lpdf: Location parameter is nan, but must be finite!", name,
      TypeParam::line(53), "log_lik");
  // The predictors play no part in the transformed parameters, so without generated quantities all
  // 12 + 13 = 25 values are written.
  EXPECT_EQ(write_array(model, u, true, false).size(), 25u)
      << "the transformed parameters are intact";
}

}  // namespace
}  // namespace velmora_test
