/*
 * Checks the names and dimensions the plain models report and how they turn initial values into
 * unconstrained ones. numbered and joined put the expected name lists together. Initial values go
 * from inits through unconstrain, which calls transform_inits, or through expect_inits_failure
 * when they must be refused. The two kinds of model differ in beta: a simplex of n elements takes
 * n - 1 unconstrained values, a plain vector n.
 */
#include "plain_models.hpp"
#include "support/reference.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora_test {
namespace {

template <class M>
class PlainParameters : public ::testing::Test {};
TYPED_TEST_SUITE(PlainParameters, plain_models);

typedef std::vector<std::string> names;

// Counts from 1: numbered("beta", 3) gives beta.1, beta.2, beta.3. With n = 0 the list is empty,
// so an empty block adds no name.
names numbered(const std::string& name, int n) {
  names result;
  for (int k = 1; k <= n; ++k)
    result.push_back(name + "." + std::to_string(k));
  return result;
}

names joined(std::initializer_list<names> parts) {
  names result;
  for (const names& part : parts)
    result.insert(result.end(), part.begin(), part.end());
  return result;
}

// Both vectors start with a stale entry because the getters must replace the contents, not append.
// With K = 4 and K1 = 1, beta is reported with its 3 constrained elements in both models; the
// scalars logsigma and rsq have empty dimensions.
TYPED_TEST(PlainParameters, NamesAndDimensionsListEveryOutput) {
  stan::io::array_var_context context = plain_data(2, 4, 1).context();
  typename TypeParam::model model(context, 0, nullptr);

  names param_names = {"stale"};
  model.get_param_names(param_names);
  EXPECT_EQ(param_names, (names{"beta0", "beta", "logsigma", "betaAll", "sigma",
                                "log_lik", "sigmasq", "rsq"}));
  std::vector<std::vector<size_t> > dims = {{7}};
  model.get_dims(dims);
  EXPECT_EQ(dims, (std::vector<std::vector<size_t> >{
                      {1}, {3}, {}, {4}, {2}, {2}, {2}, {}}));
}

// The flags act independently, and transformed names come before generated ones. Between the two
// scales only beta differs: the simplex has 2 free names for its 3 elements.
TYPED_TEST(PlainParameters, FlatNamesFollowTheTwoFlags) {
  stan::io::array_var_context context = plain_data(2, 4, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  const names parameters
      = joined({{"beta0.1"}, numbered("beta", 3), {"logsigma"}});
  const names transformed
      = joined({numbered("betaAll", 4), numbered("sigma", 2)});
  const names generated
      = joined({numbered("log_lik", 2), numbered("sigmasq", 2), {"rsq"}});
  const names unconstrained_parameters
      = joined({{"beta0.1"},
                numbered("beta", TypeParam::simplex ? 2 : 3),
                {"logsigma"}});
  struct flags {
    bool tparams, gqs;
    names tail;
  };
  for (const flags& f :
       std::vector<flags>{{false, false, {}},
                          {true, false, transformed},
                          {false, true, generated},
                          {true, true, joined({transformed, generated})}}) {
    // Unlike get_param_names, this call appends, so the entry already there must stay in front.
    names constrained = {"kept"};
    model.constrained_param_names(constrained, f.tparams, f.gqs);
    EXPECT_EQ(constrained, joined({{"kept"}, parameters, f.tail}))
        << f.tparams << f.gqs;
    names unconstrained;
    model.unconstrained_param_names(unconstrained, f.tparams, f.gqs);
    EXPECT_EQ(unconstrained, joined({unconstrained_parameters, f.tail}))
        << f.tparams << f.gqs;
  }
}

// With K = 3 and K1 up to 2, beta has 3, 2 and 1 elements; the empty simplex is left to a test of
// its own.
TYPED_TEST(PlainParameters, UnconstrainedNamesMatchTheUnconstrainedCount) {
  for (int K1 : {0, 1, 2}) {
    stan::io::array_var_context context = plain_data(3, 3, K1).context();
    typename TypeParam::model model(context, 0, nullptr);
    names unconstrained;
    model.unconstrained_param_names(unconstrained, false, false);
    EXPECT_EQ(unconstrained.size(), model.num_params_r()) << K1;
  }
}

// sigma, log_lik and sigmasq have one entry per row and vanish with N = 0, while betaAll follows
// K. beta.1 is listed for the simplex too, since these are constrained names.
TYPED_TEST(PlainParameters, NoObservationsLeaveOnlyRsqAmongThePerRowNames) {
  stan::io::array_var_context context = plain_data(0, 2, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  names all;
  model.constrained_param_names(all, true, true);
  EXPECT_EQ(all, joined({{"beta0.1", "beta.1", "logsigma", "betaAll.1",
                          "betaAll.2", "rsq"}}));
}

// Initial values as R would give them.
data_builder inits(const std::vector<double>& beta0,
                   const std::vector<double>& beta, double logsigma) {
  return data_builder()
      .vector("beta0", beta0)
      .vector("beta", beta)
      .real("logsigma", logsigma);
}

// The 99 shows whether transform_inits replaces the vector: callers compare the whole result or
// its size, so a leftover would be noticed. There are no integer parameters, hence the empty
// params_i.
template <class Model>
std::vector<double> unconstrain(const Model& model,
                                const data_builder& values) {
  stan::io::array_var_context context = values.context();
  std::vector<int> params_i;
  std::vector<double> params_r = {99};
  model.transform_inits(context, params_i, params_r, nullptr);
  EXPECT_TRUE(params_i.empty());
  return params_r;
}

// beta0 and logsigma pass through unchanged as first and last value, and an item the model does
// not declare is ignored.
TYPED_TEST(PlainParameters,
           InitialValuesRoundTripThroughTheUnconstrainedScale) {
  stan::io::array_var_context context = plain_data(3, 4, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  const std::vector<double> beta = {0.2, 0.5, 0.3};
  std::vector<double> params_r
      = unconstrain(model, inits({1.5}, beta, -0.25).real("unused", 3));

  if (TypeParam::simplex) {
    ASSERT_EQ(params_r.size(), 4u);
    // The 4 values are beta0, two free values and logsigma; the middle two go back through
    // stick_breaking and must give beta up to rounding.
    std::vector<double> free(params_r.begin() + 1, params_r.begin() + 3);
    simplex_point back = stick_breaking(free);
    for (size_t k = 0; k < beta.size(); ++k)
      EXPECT_NEAR(back.values[k], beta[k], 1e-12);
  } else {
    EXPECT_EQ(params_r, (std::vector<double>{1.5, 0.2, 0.5, 0.3, -0.25}));
  }
  EXPECT_EQ(params_r.front(), 1.5);
  EXPECT_EQ(params_r.back(), -0.25);
}

struct failing_inits {
  const char* what;
  data_builder values;
  std::string message;
};

// A refusal must leave no trace: the output vectors hold marker values that have to survive, and
// statement_line__ has to stay as it was. std::domain_error is caught first because it also
// derives from std::exception and would otherwise pass as a proper refusal.
template <class Model>
void expect_inits_failure(const Model& model, const failing_inits& c) {
  stan::io::array_var_context context = c.values.context();
  std::vector<int> params_i = {7};
  std::vector<double> params_r = {1, 2};
  const int line_before = Model::statement_line__;
  try {
    model.transform_inits(context, params_i, params_r, nullptr);
    ADD_FAILURE() << c.what << ": accepted";
  } catch (const std::domain_error& e) {
    ADD_FAILURE() << c.what
                  << ": a domain error would make Stan retry: " << e.what();
  } catch (const std::exception& e) {
    // Only the beginning of the text is compared, so message may leave out how it ends.
    EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message)
        << c.what << ": " << e.what();
  }
  EXPECT_EQ(params_r, (std::vector<double>{1, 2})) << c.what;
  EXPECT_EQ(params_i, (std::vector<int>{7})) << c.what;
  EXPECT_EQ(Model::statement_line__, line_before) << c.what;
}

// Each case changes one item on a copy of a valid set. {0} for logsigma has the right number of
// values, but one dimension where a scalar has none.
TYPED_TEST(PlainParameters, BadInitialValuesNameTheVariableAndChangeNothing) {
  stan::io::array_var_context context = plain_data(3, 3, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  const data_builder good = inits({1}, {0.4, 0.6}, 0);
  std::vector<failing_inits> cases = {
      {"beta0 missing", data_builder(good).without("beta0"),
       "variable beta0 missing"},
      {"beta missing", data_builder(good).without("beta"),
       "variable beta missing"},
      {"logsigma missing", data_builder(good).without("logsigma"),
       "variable logsigma missing"},
      {"beta0 too long", data_builder(good).vector("beta0", {1, 2}),
       "mismatch in dimension declared and found in context; processing "
       "stage=initialization; variable name=beta0; position=0; dims "
       "declared=(1); dims found=(2)"},
      {"logsigma a vector", data_builder(good).vector("logsigma", {0}),
       "mismatch in number dimensions declared and found in context; "
       "processing stage=initialization; variable name=logsigma; dims "
       "declared=(); dims found=(1)"},
  };
  for (const failing_inits& c : cases)
    expect_inits_failure(model, c);
}

// The sum may miss 1 by 5e-9 but not by 2e-8. -0.0 counts as non-negative, while {-0.1, 1.1} sums
// to 1 and is refused for its sign alone.
TYPED_TEST(PlainParameters, TheSimplexTestIsTightAndOnlyInTheSimplexModel) {
  stan::io::array_var_context context = plain_data(3, 3, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string invalid
      = "Error transforming variable beta: stan::io::simplex_unconstrain: "
        "Vector is not a valid simplex.";
  struct simplex_case {
    std::vector<double> beta;
    bool valid;
  };
  for (const simplex_case& c :
       std::vector<simplex_case>{{{0.5, 0.5 + 5e-9}, true},
                                 {{-0.0, 1.0}, true},
                                 {{0.5, 0.5 + 2e-8}, false},
                                 {{nan, 1.0}, false},
                                 {{-0.1, 1.1}, false}}) {
    data_builder values = inits({1}, c.beta, 0);
    // The model without a simplex takes all five vectors, even the one with NaN.
    if (c.valid || !TypeParam::simplex) {
      EXPECT_EQ(unconstrain(model, values).size(), model.num_params_r());
    } else {
      expect_inits_failure(model, {"not a simplex", values, invalid});
    }
  }
}

// K1 = 0 leaves beta0 without elements, yet it is still looked up: an empty vector is accepted, an
// absent one is reported as missing.
TYPED_TEST(PlainParameters, EmptyBlocksMustStillBePresent) {
  stan::io::array_var_context context = plain_data(3, 2, 0).context();
  typename TypeParam::model model(context, 0, nullptr);
  std::vector<double> params_r = unconstrain(model, inits({}, {0.25, 0.75}, 1));
  EXPECT_EQ(params_r.size(), model.num_params_r());
  expect_inits_failure(
      model, {"beta0 absent", inits({}, {0.25, 0.75}, 1).without("beta0"),
              "variable beta0 missing"});
}

// A single element can only be 1, so it needs no unconstrained value: the result is beta0 = 2 and
// logsigma = 0.5, and beta.1 appears among the constrained names alone.
TEST(LinRegParameters, OneElementSimplexHoldsNoFreeValue) {
  stan::io::array_var_context context = plain_data(3, 2, 1).context();
  linReg::model model(context, 0, nullptr);
  EXPECT_EQ(unconstrain(model, inits({2}, {1.0}, 0.5)),
            (std::vector<double>{2, 0.5}));
  names unconstrained, constrained;
  model.unconstrained_param_names(unconstrained, false, false);
  model.constrained_param_names(constrained, false, false);
  EXPECT_EQ(unconstrained, (names{"beta0.1", "logsigma"}));
  EXPECT_EQ(constrained, (names{"beta0.1", "beta.1", "logsigma"}));
}

// K1 = K = 2 gives beta size 0. Dimensions and names can describe that, but the transform refuses
// it, as zero elements cannot sum to 1.
TEST(LinRegParameters, EmptySimplexIsRefusedAsInitialValue) {
  stan::io::array_var_context context = plain_data(3, 2, 2).context();
  linReg::model model(context, 0, nullptr);
  std::vector<std::vector<size_t> > dims;
  model.get_dims(dims);
  EXPECT_EQ(dims[1], std::vector<size_t>{0});
  names unconstrained;
  model.unconstrained_param_names(unconstrained, false, false);
  EXPECT_EQ(unconstrained, (names{"beta0.1", "beta0.2", "logsigma"}));
  expect_inits_failure(
      model, {"empty simplex", inits({1, 2}, {}, 0),
              "Error transforming variable beta: "
              "stan::io::simplex_unconstrain: Vector has size 0, but must "
              "have a non-zero size"});
}

// A plain vector has no sum to meet, so an empty beta adds nothing between the two beta0 values
// and logsigma.
TEST(LinRegUnConstrParameters, EmptyBetaIsReadWithoutError) {
  stan::io::array_var_context context = plain_data(3, 2, 2).context();
  linRegUnConstr::model model(context, 0, nullptr);
  EXPECT_EQ(unconstrain(model, inits({1, 2}, {}, 0)),
            (std::vector<double>{1, 2, 0}));
}

}  // namespace
}  // namespace velmora_test
