/*
 * Constructs the models listed in plain_models from data sets built by plain_data and checks that
 * construction succeeds or how it fails. A failing case takes a consistent set, spoils it, usually
 * in one item, and goes with its expected line and message to expect_construction_failure. The
 * exception type separates the kinds of failure: runtime_error for an item that is missing or has
 * the wrong type or shape, invalid_argument for a negative size, domain_error for a value out of
 * range.
 */
#include "plain_models.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora_test {
namespace {

template <class M>
class PlainConstruction : public ::testing::Test {};
TYPED_TEST_SUITE(PlainConstruction, plain_models);

const double nan = std::numeric_limits<double>::quiet_NaN();

// K stays 3, so K1 + (K - K1) + 1 gives 4 unconstrained values whatever K1 is. The simplex model
// has one less, as the last element of a simplex follows from the others.
TYPED_TEST(PlainConstruction, ValidDataSetsCountAndLeavesLastParameterLine) {
  for (int K1 : {0, 1, 2, 3}) {
    stan::io::array_var_context context = plain_data(4, 3, K1).context();
    typename TypeParam::model model(context, 0, nullptr);
    EXPECT_EQ(model.num_params_r(), TypeParam::simplex ? 3u : 4u) << K1;
    EXPECT_EQ(model.num_params_i(), 0u);
    // The line belongs to the class, not to one object, so it has to be read before another call
    // runs the model.
    EXPECT_EQ(TypeParam::model::statement_line__, 12);
  }
}

TYPED_TEST(PlainConstruction,
           DataItemsMissingOrMisshapenAreReportedAtTheirLine) {
  std::vector<failing_data> cases = {
      {"N missing", plain_data(3, 2, 1).without("N"), 2, absent("N", "int")},
      {"N real", plain_data(3, 2, 1).real("N", 3.0), 2,
       "int variable contained non-int values; processing stage=data "
       "initialization; variable name=N; base type=int"},
      {"K missing", plain_data(3, 2, 1).without("K"), 3, absent("K", "int")},
      {"K1 missing", plain_data(3, 2, 1).without("K1"), 4, absent("K1", "int")},
      {"y missing", plain_data(3, 2, 1).without("y"), 5,
       absent("y", "vector_d")},
      {"y short", plain_data(3, 2, 1).vector("y", {1, 2}), 5,
       "mismatch in dimension declared and found in context; processing "
       "stage=data initialization; variable name=y; position=0; dims "
       "declared=(3); dims found=(2)"},
      {"yUncertainty missing", plain_data(3, 2, 1).without("yUncertainty"), 6,
       absent("yUncertainty", "vector_d")},
      {"X missing", plain_data(3, 2, 1).without("X"), 7,
       absent("X", "matrix_d")},
      {"X transposed",
       plain_data(3, 2, 1).matrix("X", 2, 3, {1, 2, 3, 4, 5, 6}), 7,
       "mismatch in dimension declared and found in context; processing "
       "stage=data initialization; variable name=X; position=0; dims "
       "declared=(3,2); dims found=(2,3)"},
      {"X a vector", plain_data(3, 2, 1).vector("X", {1, 2, 3, 4, 5, 6}), 7,
       "mismatch in number dimensions declared and found in context; "
       "processing stage=data initialization; variable name=X; dims "
       "declared=(3,2); dims found=(6)"},
      {"bad yUncertainty and missing X: the read comes first",
       plain_data(3, 2, 1).vector("yUncertainty", {-1, -1, -1}).without("X"), 7,
       absent("X", "matrix_d")},
  };
  for (const failing_data& c : cases)
    expect_construction_failure<std::runtime_error, typename TypeParam::model>(
        c, TypeParam::name());
}

// A negative size is reported at the first declaration that uses it, not where it is read: N at y,
// K at X, K1 at beta0. K1 = 3 with K = 2 gets past beta0 and fails at beta, where K - K1 = -1.
TYPED_TEST(PlainConstruction, NegativeSizesAreReportedWhereFirstUsed) {
  std::vector<failing_data> cases = {
      {"N negative", plain_data(0, 2, 1).integer("N", -1), 5,
       negative("y", "N", -1)},
      {"K negative", plain_data(2, 0, 0).integer("K", -2), 7,
       negative("X", "K", -2)},
      {"K1 negative", plain_data(2, 2, 0).integer("K1", -1), 10,
       negative("beta0", "K1", -1)},
      {"K1 above K", plain_data(2, 2, 0).integer("K1", 3), 11,
       negative("beta", "(K - K1)", -1)},
      // K - K1 would overflow an int before K1 is found negative.
      {"K1 the smallest int",
       plain_data(2, 2, 0).integer("K1", std::numeric_limits<int>::min()), 10,
       negative("beta0", "K1", std::numeric_limits<int>::min())},
  };
  for (const failing_data& c : cases)
    expect_construction_failure<std::invalid_argument,
                                typename TypeParam::model>(c,
                                                           TypeParam::name());
}

TYPED_TEST(PlainConstruction, UncertaintyBelowZeroOrNanIsRefusedAtLine6) {
  const std::string function = TypeParam::name() + "_namespace::"
                               + TypeParam::name() + ": yUncertainty";
  // Messages count elements from 1 and name the first bad one: -0.5 is [3], and the -1 after it is
  // not mentioned.
  std::vector<failing_data> cases = {
      {"third negative",
       plain_data(4, 2, 1).vector("yUncertainty", {0.1, 0.2, -0.5, -1}), 6,
       function + "[3] is -0.5, but must be greater than or equal to 0"},
      {"first NaN", plain_data(2, 2, 1).vector("yUncertainty", {nan, 1}), 6,
       function + "[1] is nan, but must be greater than or equal to 0"},
  };
  for (const failing_data& c : cases)
    expect_construction_failure<std::domain_error, typename TypeParam::model>(
        c, TypeParam::name());

  // The bound itself is allowed, and -0.0 compares equal to 0.
  stan::io::array_var_context zeros
      = plain_data(2, 2, 1).vector("yUncertainty", {0, -0.0}).context();
  EXPECT_NO_THROW(typename TypeParam::model(zeros, 0, nullptr));
}

// No rows, no columns and K1 = K, which leaves beta without elements, all construct; such sizes
// can still fail once the log density is evaluated.
TYPED_TEST(PlainConstruction, EmptyDataAndSizesConstruct) {
  for (const data_builder& data : {plain_data(0, 2, 1), plain_data(3, 0, 0),
                                   plain_data(3, 2, 2), plain_data(0, 0, 0)}) {
    stan::io::array_var_context context = data.context();
    EXPECT_NO_THROW(typename TypeParam::model(context, 0, nullptr));
  }
}

}  // namespace
}  // namespace velmora_test
