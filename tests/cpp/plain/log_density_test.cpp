/*
 * Evaluates the log density of the plain models and compares it and its gradient with
 * plain_problem, a separate reference computation. plain_data feeds the model and problem() the
 * reference, so both have to produce the same numbers. Most tests go through value(), which picks
 * the double or the autodiff form of log_prob. Failure tests compare the whole exception text with
 * its program line; that line comes from the class-wide statement_line__, so it can depend on the
 * calls made before.
 */
#include "plain_models.hpp"
#include "plain_reference.hpp"

#include <stan/model/log_prob_grad.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora_test {
namespace {

template <class M>
class PlainLogDensity : public ::testing::Test {};
TYPED_TEST_SUITE(PlainLogDensity, plain_models);

const double nan = std::numeric_limits<double>::quiet_NaN();

// Repeats for the reference the values plain_data gives the model; a formula changed on one side
// alone breaks the comparisons. y starts 0.5, 1.1, 1.5, and the uncertainty cycles through 0, 0.1,
// 0.2, so rows with zero uncertainty are covered.
plain_problem problem(int N, int K, int K1, bool simplex) {
  plain_problem p{N, K, K1, {}, {}, {}, simplex};
  for (int n = 0; n < N; ++n) {
    p.y.push_back(0.5 + 0.7 * n - 0.1 * n * n);
    p.uncertainty.push_back(0.1 * (n % 3));
  }
  for (int i = 0; i < N * K; ++i)
    p.X.push_back(0.25 * (i + 1) - 0.03 * i * i);
  return p;
}

// Each value depends on its index alone, so a shorter vector is a prefix of a longer one. The sine
// keeps them within 0.3 of zero.
std::vector<double> some_parameters(size_t count) {
  std::vector<double> params_r;
  for (size_t i = 0; i < count; ++i)
    params_r.push_back(0.3 * std::sin(1.7 * i + 0.4));
  return params_r;
}

// The double forms keep every constant; the autodiff forms drop them.
template <class Model>
double value(const Model& model, const std::vector<double>& params_r,
             bool propto, bool jacobian) {
  std::vector<int> params_i;
  if (!propto) {
    std::vector<double> x = params_r;
    return jacobian ? model.template log_prob<false, true>(x, params_i)
                    : model.template log_prob<false, false>(x, params_i);
  }
  // The proportional form needs var arguments: with plain doubles Stan counts every term as a
  // constant and drops it.
  std::vector<stan::math::var> x(params_r.begin(), params_r.end());
  double lp = jacobian
                  ? model.template log_prob<true, true>(x, params_i).val()
                  : model.template log_prob<true, false>(x, params_i).val();
  // Releases the autodiff memory that x and the result point into, which is why lp was first taken
  // out as a double.
  stan::math::recover_memory();
  return lp;
}

struct shape {
  int N, K, K1;
};

// beta gets 2, 4, 1, 1 and 3 elements. No shape has K1 = K, since the simplex model cannot
// evaluate an empty beta; {4, 4, 0} covers an empty beta0.
const std::vector<shape> shapes
    = {{5, 3, 1}, {4, 4, 0}, {6, 2, 1}, {1, 3, 2}, {7, 5, 2}};

TYPED_TEST(PlainLogDensity, EveryFormMatchesTheClosedForm) {
  for (const shape& s : shapes) {
    stan::io::array_var_context context = plain_data(s.N, s.K, s.K1).context();
    typename TypeParam::model model(context, 0, nullptr);
    plain_problem reference = problem(s.N, s.K, s.K1, TypeParam::simplex);
    std::vector<double> params_r = some_parameters(model.num_params_r());
    for (bool propto : {false, true})
      for (bool jacobian : {false, true}) {
        // log_density asks whether to keep the constants, the opposite of propto, hence the
        // negation. The tolerance below is relative to the expected value.
        double expected = reference.log_density(params_r, !propto, jacobian);
        EXPECT_NEAR(value(model, params_r, propto, jacobian), expected,
                    1e-10 * std::fabs(expected))
            << s.N << s.K << s.K1 << propto << jacobian;
      }
    Eigen::VectorXd eigen_params
        = Eigen::Map<Eigen::VectorXd>(params_r.data(), params_r.size());
    std::vector<int> params_i;
    // The Eigen overload must give exactly the double of the std::vector one, so no tolerance is
    // allowed.
    double from_eigen = model.template log_prob<false, true>(eigen_params);
    EXPECT_EQ(from_eigen,
              (model.template log_prob<false, true>(params_r, params_i)));
  }
}

TYPED_TEST(PlainLogDensity, GradientsMatchFiniteDifferences) {
  for (const shape& s : shapes) {
    stan::io::array_var_context context = plain_data(s.N, s.K, s.K1).context();
    typename TypeParam::model model(context, 0, nullptr);
    plain_problem reference = problem(s.N, s.K, s.K1, TypeParam::simplex);
    std::vector<double> params_r = some_parameters(model.num_params_r());
    for (bool jacobian : {false, true}) {
      std::vector<int> params_i;
      std::vector<double> gradient;
      if (jacobian)
        stan::model::log_prob_grad<true, true>(model, params_r, params_i,
                                               gradient);
      else
        stan::model::log_prob_grad<true, false>(model, params_r, params_i,
                                                gradient);
      std::vector<double> expected = finite_difference_gradient(
          [&](const std::vector<double>& x) {
            // Constants are left out here; they would cancel in a finite difference anyway.
            return reference.log_density(x, false, jacobian);
          },
          params_r);
      ASSERT_EQ(gradient.size(), expected.size());
      // The bound is absolute near zero and relative for large gradients: 1e-6 for 0, 1e-4 for 99.
      for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(gradient[i], expected[i],
                    1e-6 * (1 + std::fabs(expected[i])))
            << s.N << s.K << s.K1 << jacobian << " at " << i;
    }
  }
}

// Construction leaves 12 and a complete evaluation 26; the test of short parameter vectors builds
// on both numbers.
TYPED_TEST(PlainLogDensity, ACompleteCallLeavesTheLastModelLine) {
  stan::io::array_var_context context = plain_data(3, 3, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  EXPECT_EQ(TypeParam::model::statement_line__, 12);
  value(model, some_parameters(model.num_params_r()), true, true);
  EXPECT_EQ(TypeParam::model::statement_line__, 26);
}

// message is the bare text; expect_log_prob_failure adds the prefix and the line suffix before
// comparing.
struct failing_call {
  const char* what;
  data_builder data;
  std::vector<double> params_r;  // empty: a valid point of the model's count
  int line;
  std::string message;
};

// Demands the same message from the double and the autodiff form. The model is built outside the
// try, so the data must be good enough to construct. Exception has to be caught before its base
// std::exception, or the expected failure would count as another one.
template <class Exception, class Model>
void expect_log_prob_failure(const failing_call& c, const std::string& name) {
  stan::io::array_var_context context = c.data.context();
  Model model(context, 0, nullptr);
  std::vector<double> params_r
      = c.params_r.empty() ? some_parameters(model.num_params_r()) : c.params_r;
  for (bool propto : {false, true}) {
    try {
      value(model, params_r, propto, true);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "Exception: " + c.message + at_line(name, c.line))
          << c.what << " propto " << propto;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.what << ": other exception " << e.what();
    }
  }
}

TYPED_TEST(PlainLogDensity, BadValuesFailAtTheirStatement) {
  std::vector<failing_call> cases = {
      {"NaN logsigma", plain_data(3, 2, 1),
       TypeParam::simplex ? std::vector<double>{0.1, nan}
                          : std::vector<double>{0.1, 0.2, nan},
       21, "student_t_lpdf: Random variable is nan, but must not be nan!"},
      {"NaN in y",
       plain_data(3, 2, 1).vector("y", {1, nan, 2}),
       {},
       26,
       "normal_lpdf: Random variable[2] is nan, but must not be nan!"},
  };
  for (const failing_call& c : cases)
    expect_log_prob_failure<std::domain_error, typename TypeParam::model>(
        c, TypeParam::name());
}

// X is 0 by 3 here, so the product fails on rows(). The double and autodiff products name their
// left operand differently, m1 and A.
TYPED_TEST(PlainLogDensity, NoObservationsFailTheProductAtLine26) {
  stan::io::array_var_context context = plain_data(0, 3, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  std::vector<double> params_r = some_parameters(model.num_params_r());
  const std::string where = at_line(TypeParam::name(), 26);
  for (bool propto : {false, true}) {
    const std::string operand = propto ? "A" : "m1";
    try {
      value(model, params_r, propto, true);
      ADD_FAILURE() << "no failure";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()),
                "Exception: multiply: " + operand
                    + " must have a positive size, but is 0; dimension size "
                      "expression = rows()"
                    + where);
    }
  }
}

// The length is checked before a statement sets its line, so the message carries the line an
// earlier call left: 12 after construction, 26 after a complete evaluation.
TYPED_TEST(PlainLogDensity, AShortParameterVectorIsRefusedBeforeReading) {
  stan::io::array_var_context context = plain_data(3, 3, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  const size_t count = model.num_params_r();
  const std::string refusal
      = TypeParam::name() + ": the unconstrained parameter vector holds "
        + std::to_string(count - 1) + " values, but the model has "
        + std::to_string(count) + " unconstrained parameters";
  // 12 has to come first, as nothing in the loop sets the line back. A refused call does not move
  // it, so both forms see the same line.
  for (int line_before : {12, 26}) {
    if (line_before == 26)
      value(model, some_parameters(count), true, true);
    for (bool propto : {false, true}) {
      try {
        value(model, some_parameters(count - 1), propto, true);
        ADD_FAILURE() << "short vector accepted";
      } catch (const std::out_of_range& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "Exception: " + refusal + at_line(TypeParam::name(), line_before));
      }
    }
  }
  // Surplus values are ignored: count + 2 values give exactly the result of the first count.
  std::vector<double> longer = some_parameters(count + 2);
  std::vector<double> exact(longer.begin(), longer.begin() + count);
  EXPECT_EQ(value(model, longer, false, true),
            value(model, exact, false, true));
}

// With K - K1 = 1 the only simplex is {1.0}. params_r holds just beta0 and logsigma, and the
// simplex transform has no Jacobian term to add.
TEST(LinRegLogDensity, OneElementSimplexIsOneWithoutJacobian) {
  stan::io::array_var_context context = plain_data(4, 2, 1).context();
  linReg::model model(context, 0, nullptr);
  std::vector<double> params_r = {0.7, -0.3};
  plain_problem reference = problem(4, 2, 1, true);
  EXPECT_EQ(reference.constrain(params_r).beta, std::vector<double>{1.0});
  for (bool propto : {false, true})
    EXPECT_NEAR(value(model, params_r, propto, true),
                value(model, params_r, propto, false), 1e-14);
  EXPECT_NEAR(value(model, params_r, false, true),
              reference.log_density(params_r, true, true), 1e-10);
}

// Construction accepts K1 = K; the refusal comes when log_prob gets to beta. The second call on
// the same object must fail just like the first.
TEST(LinRegLogDensity, AnEmptySimplexFailsClearlyEveryTime) {
  for (int K : {0, 2}) {
    stan::io::array_var_context context = plain_data(3, K, K).context();
    linReg::model model(context, 0, nullptr);
    const std::string expected
        = "Exception: model_linReg: beta is a simplex of size K - K1 = 0, "
          "which has no value; K1 must be less than K"
          + at_line("model_linReg", 12);
    for (bool propto : {false, true}) {
      try {
        value(model, some_parameters(model.num_params_r()), propto, true);
        ADD_FAILURE() << "empty simplex read";
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), expected);
      }
    }
  }
}

// Without a simplex K1 = K can be evaluated: params_r is two beta0 values and logsigma, with
// nothing between them.
TEST(LinRegUnConstrLogDensity, EmptyBetaAddsNothing) {
  stan::io::array_var_context context = plain_data(4, 2, 2).context();
  linRegUnConstr::model model(context, 0, nullptr);
  std::vector<double> params_r = {0.5, -0.2, 0.1};
  plain_problem reference = problem(4, 2, 2, false);
  EXPECT_NEAR(value(model, params_r, false, false),
              reference.log_density(params_r, true, false), 1e-10);
}

// With K = 0, X is 3 by 0, so the product fails on cols() instead of rows(). The single parameter
// is logsigma.
TEST(LinRegUnConstrLogDensity, NoPredictorsFailTheProductAtLine26) {
  stan::io::array_var_context context = plain_data(3, 0, 0).context();
  linRegUnConstr::model model(context, 0, nullptr);
  try {
    value(model, {0.0}, false, false);
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()),
              "Exception: multiply: m1 must have a positive size, but is 0; "
              "dimension size expression = cols()"
                  + at_line("model_linRegUnConstr", 26));
  }
}

}  // namespace
}  // namespace velmora_test
