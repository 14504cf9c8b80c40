/*
 * Checks what write_array puts in a draw, for the simplex and the unconstrained regression.
 * Expected draws are rebuilt from plain_problem, which reads its data from the same builder as the
 * model, and compared value by value for each setting of the two output flags. The failure tests
 * check the exception type, its exact text and how many values stay in the output. Some tests also
 * read the model's static statement_line__ straight after a call, so no other call on that model
 * type may come in between.
 */
#include "plain_models.hpp"
#include "plain_reference.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora_test {
namespace {

template <class M>
class PlainWriteArray : public ::testing::Test {};
TYPED_TEST_SUITE(PlainWriteArray, plain_models);

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Reads the vectors back from the context, so items a test has overridden in the builder reach the
// reference too. The initializers must follow the member order of plain_problem.
plain_problem problem(const data_builder& data, int N, int K, int K1,
                      bool simplex) {
  stan::io::array_var_context context = data.context();
  return plain_problem{N,
                       K,
                       K1,
                       context.vals_r("y"),
                       context.vals_r("yUncertainty"),
                       context.vals_r("X"),
                       simplex};
}

// Value i depends on i alone, so a longer vector begins with the values of a shorter one. The
// values stay between -0.6 and 0.2, starting at 0.2 for i = 0.
std::vector<double> some_parameters(size_t count) {
  std::vector<double> params_r;
  for (size_t i = 0; i < count; ++i)
    params_r.push_back(0.4 * std::cos(1.3 * i) - 0.2);
  return params_r;
}

// Runs write_array with two extra checks built in. vars starts with a stale 42, so a model that
// appended instead of replacing would give a draw one value too long. The generator is compared
// with a copy taken before the call, because these models draw no random numbers.
template <class Model>
std::vector<double> write(const Model& model, std::vector<double> params_r,
                          bool tparams, bool gqs) {
  boost::ecuyer1988 rng(17);
  const boost::ecuyer1988 untouched = rng;
  std::vector<int> params_i;
  std::vector<double> vars = {42};
  model.write_array(rng, params_r, params_i, vars, tparams, gqs);
  EXPECT_TRUE(rng == untouched);
  return vars;
}

// What a draw records, from the formulas: parameters, then betaAll and
// sigma, then log_lik, sigmasq and rsq.
std::vector<double> expected_draw(const plain_problem& reference,
                                  const std::vector<double>& params_r,
                                  bool tparams, bool gqs) {
  plain_problem::point p = reference.constrain(params_r);
  std::vector<double> vars = p.beta0;
  vars.insert(vars.end(), p.beta.begin(), p.beta.end());
  vars.push_back(p.logsigma);
  if (tparams) {
    vars.insert(vars.end(), p.betaAll.begin(), p.betaAll.end());
    vars.insert(vars.end(), p.sigma.begin(), p.sigma.end());
  }
  if (gqs) {
    const int N = reference.N;
    double mean_sigmasq = 0, mean_y = 0, variance_y = 0;
    for (int n = 0; n < N; ++n) {
      // The default for constants applies here, so log_lik is the full normal log density,
      // including -log(sqrt(2 pi)).
      vars.push_back(
          normal_log(reference.y[n], reference.fitted(p, n), p.sigma[n]));
      mean_sigmasq += p.sigma[n] * p.sigma[n] / N;
      mean_y += reference.y[n] / N;
    }
    // A second pass is needed because mean_y is complete only after the first. Dividing by N - 1
    // gives the sample variance, so this reference needs N of at least 2 for a finite rsq; with N
    // = 1 the term is 0 / 0.
    for (int n = 0; n < N; ++n) {
      vars.push_back(p.sigma[n] * p.sigma[n]);
      variance_y += std::pow(reference.y[n] - mean_y, 2) / (N - 1);
    }
    vars.push_back(1 - mean_sigmasq / variance_y);
  }
  return vars;
}

void expect_near(const std::vector<double>& actual,
                 const std::vector<double>& expected, const std::string& what) {
  // A size mismatch leaves this function at once, before the loop could index past the end of a
  // shorter vector.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  // The tolerance is about 1e-12 absolute for values near zero and grows in proportion to large
  // ones: an expected 99 allows 1e-10.
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 1e-12 * (1 + std::fabs(expected[i])))
        << what << " at " << i;
}

TYPED_TEST(PlainWriteArray, DrawsHoldTheSegmentsTheFlagsAskFor) {
  struct shape {
    int N, K, K1;
  };
  // The shapes include K1 = 0, where beta0 is empty, and {3, 2, 1}, where the simplex has a single
  // value and no free parameter.
  for (const shape& s : std::vector<shape>{{5, 3, 1}, {4, 4, 0}, {3, 2, 1}}) {
    data_builder data = plain_data(s.N, s.K, s.K1);
    stan::io::array_var_context context = data.context();
    typename TypeParam::model model(context, 0, nullptr);
    plain_problem reference = problem(data, s.N, s.K, s.K1, TypeParam::simplex);
    std::vector<double> params_r = some_parameters(model.num_params_r());
    for (bool tparams : {false, true})
      for (bool gqs : {false, true}) {
        std::vector<double> vars = write(model, params_r, tparams, gqs);
        expect_near(vars, expected_draw(reference, params_r, tparams, gqs),
                    std::to_string(s.N) + std::to_string(s.K)
                        + std::to_string(s.K1) + std::to_string(tparams)
                        + std::to_string(gqs));
        // The marker must end at 31 when generated quantities were asked for and at 16 otherwise,
        // whatever tparams says.
        EXPECT_EQ(TypeParam::model::statement_line__, gqs ? 31 : 16);
        std::vector<std::string> names;
        model.constrained_param_names(names, tparams, gqs);
        EXPECT_EQ(vars.size(), names.size());
      }
  }
}

TYPED_TEST(PlainWriteArray,
           AFitValueEqualToTheObservationGivesTheNormalConstant) {
  // Later calls replace the items plain_data set under the same names. The second column of X is
  // 0, so beta has no effect on the fit and both models share the expected values, although the
  // simplex fixes beta at 1 and the other model is given 0.5.
  data_builder data = plain_data(1, 2, 1)
                          .vector("y", {2.0})
                          .vector("yUncertainty", {0.0})
                          .matrix("X", 1, 2, {1.0, 0.0});
  stan::io::array_var_context context = data.context();
  typename TypeParam::model model(context, 0, nullptr);
  // beta0 = 2 and logsigma = 0: mu = y and sigma = 1
  std::vector<double> params_r = TypeParam::simplex
                                     ? std::vector<double>{2.0, 0.0}
                                     : std::vector<double>{2.0, 0.5, 0.0};
  std::vector<double> vars = write(model, params_r, false, true);
  // Three parameters (beta0, beta, logsigma), then one each of log_lik, sigmasq and rsq.
  ASSERT_EQ(vars.size(), 6u);
  EXPECT_DOUBLE_EQ(vars[3], -0.9189385332046727);
  EXPECT_EQ(vars[4], 1.0);
  // rsq is 1 - 1 / 0, which is minus infinity in floating point.
  EXPECT_EQ(vars[5], -infinity);  // one observation: variance 0
}

// Calls write_array with generated quantities on and requires an Exception with exactly this
// message. kept is the size vars must have afterwards, which shows how much of the draw was
// written before the throw. The specific handler has to stand before the std::exception one, which
// would otherwise catch everything first.
template <class Exception, class Model>
void expect_write_failure(const Model& model, std::vector<double> params_r,
                          bool tparams, size_t kept, const std::string& message,
                          const std::string& what) {
  boost::ecuyer1988 rng(1);
  std::vector<int> params_i;
  std::vector<double> vars;
  try {
    model.write_array(rng, params_r, params_i, vars, tparams, true);
    ADD_FAILURE() << what << ": no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), message) << what;
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": other exception " << e.what();
  }
  EXPECT_EQ(vars.size(), kept) << what;
}

// Two data sets that the constructor accepts but the generated quantities reject. With N = 0, K =
// 3 the draw keeps K + 1 = 4 parameters, plus 3 betaAll values and no sigma when tparams is set.
TYPED_TEST(PlainWriteArray,
           GeneratedQuantitiesFailAtTheirLineKeepingWhatWasWritten) {
  const std::string name = TypeParam::name();
  {
    stan::io::array_var_context context = plain_data(0, 3, 1).context();
    typename TypeParam::model model(context, 0, nullptr);
    std::vector<double> params_r = some_parameters(model.num_params_r());
    for (bool tparams : {false, true})
      expect_write_failure<std::invalid_argument>(
          model, params_r, tparams, tparams ? 4 + 3 : 4,
          "Exception: mean: m has size 0, but must have a non-zero size"
              + at_line(name, 33),
          "no observations");
    // Without generated quantities the same empty data must give a complete draw of 4 + 3 values.
    EXPECT_EQ(write(model, params_r, true, false).size(), 7u);
  }
  {
    // Only the first observation is valid. The 3 parameters, 2 betaAll and 3 sigma values are
    // kept, but not the log_lik of that first observation, so the expected size is 8 and not 9.
    stan::io::array_var_context context
        = plain_data(3, 2, 1).vector("y", {1, nan, nan}).context();
    typename TypeParam::model model(context, 0, nullptr);
    std::vector<double> params_r = some_parameters(model.num_params_r());
    expect_write_failure<std::domain_error>(
        model, params_r, true, 3 + 2 + 3,
        "Exception: normal_lpdf: Random variable is nan, but must not be nan!"
            + at_line(name, 34),
        "NaN in y");
  }
}

// The length is checked before any statement runs: the message carries no line, vars stays empty
// and statement_line__ keeps its earlier value. Surplus values at the end must not change the
// draw.
TYPED_TEST(PlainWriteArray, ShortVectorsAreRefusedAndLongerOnesReadToTheCount) {
  stan::io::array_var_context context = plain_data(3, 3, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  const size_t count = model.num_params_r();
  const int line_before = TypeParam::model::statement_line__;
  expect_write_failure<std::out_of_range>(
      model, some_parameters(count - 1), true, 0,
      TypeParam::name() + ": the unconstrained parameter vector holds "
          + std::to_string(count - 1) + " values, but the model has "
          + std::to_string(count) + " unconstrained parameters",
      "short");
  EXPECT_EQ(TypeParam::model::statement_line__, line_before);
  std::vector<double> longer = some_parameters(count + 3);
  std::vector<double> exact(longer.begin(), longer.begin() + count);
  EXPECT_EQ(write(model, longer, true, true), write(model, exact, true, true));
}

// With K1 = K there is nothing for beta to hold. The model still constructs, so the refusal must
// come from write_array itself, for K = 0 as well as for K = 2 with a non-empty beta0.
TEST(LinRegWriteArray, AnEmptySimplexFailsWithoutLocationAndWritesNothing) {
  for (int K : {0, 2}) {
    stan::io::array_var_context context = plain_data(3, K, K).context();
    linReg::model model(context, 0, nullptr);
    expect_write_failure<std::invalid_argument>(
        model, some_parameters(model.num_params_r()), true, 0,
        "model_linReg: beta is a simplex of size K - K1 = 0, which has no "
        "value; K1 must be less than K",
        "K = K1 = " + std::to_string(K));
  }
}

// With K = 0 the only parameter is logsigma and each fitted value is an empty sum, 0.
TEST(LinRegUnConstrWriteArray, NoPredictorsGiveZeroFittedValues) {
  data_builder data = plain_data(3, 0, 0);
  stan::io::array_var_context context = data.context();
  linRegUnConstr::model model(context, 0, nullptr);
  std::vector<double> params_r = {0.3};
  expect_near(
      write(model, params_r, true, true),
      expected_draw(problem(data, 3, 0, 0, false), params_r, true, true),
      "K = 0");
}

}  // namespace
}  // namespace velmora_test
