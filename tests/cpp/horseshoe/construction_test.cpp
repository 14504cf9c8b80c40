// Construction, names and dimensions, and initial values of the two
// horseshoe models.
#include "horseshoe_models.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora_test {
namespace {

// The fixture holds no state, so each test builds its own models. A test body is compiled once per
// entry of horseshoe_models and reads what differs between the models from TypeParam: the model
// class, its name, the non_negative flag and line(), which turns a program line into the one
// expected for that model. Expected values come from constants and message builders in this
// namespace, so a change to the program's declarations has to be followed in the names, counts and
// lines here.
template <class M>
class HorseshoeConstruction : public ::testing::Test {};
TYPED_TEST_SUITE(HorseshoeConstruction, horseshoe_models);

// Inside this namespace the constant hides the C library function of the same name.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TYPED_TEST(HorseshoeConstruction, ProgramReaderClosesTheProgram) {
  typedef typename TypeParam::model::Program program;
  // The history has one event for the start and one for the end of the program. The size is
  // asserted first because the checks below index both events, and going on with fewer would read
  // past the end of the vector.
  const std::vector<stan::io::preproc_event> events
      = program::reader().history();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].concat_line_num_, 0);
  EXPECT_EQ(events[0].line_num_, 0);
  EXPECT_EQ(events[0].action_, "start");
  EXPECT_EQ(events[0].path_, TypeParam::name());
  EXPECT_EQ(events[1].concat_line_num_, TypeParam::line(56));
  EXPECT_EQ(events[1].line_num_, TypeParam::line(54));
  EXPECT_EQ(events[1].action_, "end");
  EXPECT_EQ(events[1].path_, TypeParam::name());
}

// Comparing values could not tell 5 from 5.0, so the test compares the return type: double in the
// non-negative model, int in the other. decltype does not evaluate the call.
TYPED_TEST(HorseshoeConstruction, Beta2ScaleKeepsItsKindOfLiteral) {
  typedef typename TypeParam::model::Program program;
  typedef typename std::conditional<TypeParam::non_negative, double, int>::type
      scale_type;
  // The inner parentheses keep the comma of is_same's argument list from splitting the macro
  // argument.
  EXPECT_TRUE(
      (std::is_same<decltype(program::beta2_scale()), scale_type>::value));
}

TYPED_TEST(HorseshoeConstruction, ValidDataSetsCountAndLeaveLastParameterLine) {
  struct sizes {
    int N, K, K1, K2, count;
  };
  // The count is K1 + K2 + 3 + 3 * (K - K1): beta0, beta2, three scalars, and the three vectors of
  // shrunk length. For {3, 4, 2, 1} that is 2 + 1 + 3 + 6 = 12, and with no coefficients at all
  // the three scalars remain. N adds nothing, as the last case with N = 0 shows.
  const std::vector<sizes> cases = {
      {3, 4, 2, 1, 12}, {4, 5, 2, 3, 17}, {3, 2, 2, 1, 6}, {3, 3, 0, 2, 14},
      {3, 3, 1, 0, 10}, {3, 0, 0, 0, 3},  {0, 2, 1, 1, 8},
  };
  for (const sizes& c : cases) {
    typename TypeParam::model model = construct<typename TypeParam::model>(
        horseshoe_data(c.N, c.K, c.K1, c.K2).builder());
    EXPECT_EQ(model.num_params_r(), static_cast<size_t>(c.count))
        << c.N << c.K << c.K1 << c.K2;
    EXPECT_EQ(model.num_params_i(), 0u);
    // The line is a static member of the model class, so it tells about the latest call on any
    // object of that class. It has to be read before another model of the type is built or
    // evaluated.
    EXPECT_EQ(TypeParam::model::statement_line__, TypeParam::line(20));
  }
}

TYPED_TEST(HorseshoeConstruction, UncertaintyIsNotRangeChecked) {
  // Negative, NaN and infinite uncertainties all pass construction. The values matter only once a
  // density or an output is computed, where a NaN surfaces as a failing bound on tau.
  data_builder data = horseshoe_data(3, 4, 2, 1)
                          .builder()
                          .vector("yUncertainty", {-0.5, nan, -inf});
  EXPECT_NO_THROW(construct<typename TypeParam::model>(data));
}

// Builds the text for a dimension that differs at position 0, such as y declared "3" and found
// "2". A mismatch in a later dimension needs its own text, which is why the case of X2 with too
// many columns spells the message out with position=1.
std::string mismatch(const std::string& name, const std::string& declared,
                     const std::string& found) {
  return "mismatch in dimension declared and found in context; processing "
         "stage=data initialization; variable name="
         + name + "; position=0; dims declared=(" + declared + "); dims found=("
         + found + ")";
}

// Returns a new builder on each call, so a case can drop or replace items without affecting the
// others. The sizes are N = 3, K = 4, K1 = 2 and K2 = 1, which leaves two shrunk coefficients.
data_builder valid() { return horseshoe_data(3, 4, 2, 1).builder(); }

TYPED_TEST(HorseshoeConstruction,
           DataItemsMissingOrMisshapenAreReportedAtTheirLine) {
  const std::vector<failing_data> cases = {
      {"N missing", valid().without("N"), 2, absent("N", "int")},
      {"K missing", valid().without("K"), 3, absent("K", "int")},
      {"K2 missing", valid().without("K2"), 4, absent("K2", "int")},
      {"K1 missing", valid().without("K1"), 5, absent("K1", "int")},
      {"K2 and K1 missing: K2 is read first",
       valid().without("K1").without("K2"), 4, absent("K2", "int")},
      {"K1 real", valid().real("K1", 2.0), 5,
       "int variable contained non-int values; processing stage=data "
       "initialization; variable name=K1; base type=int"},
      {"y missing", valid().without("y"), 6, absent("y", "double")},
      {"y short", valid().reals("y", {1, 2}, {2}), 6, mismatch("y", "3", "2")},
      {"yUncertainty missing", valid().without("yUncertainty"), 7,
       absent("yUncertainty", "vector_d")},
      {"X missing", valid().without("X"), 8, absent("X", "matrix_d")},
      {"X transposed", valid().matrix("X", 4, 3, std::vector<double>(12, 1)), 8,
       mismatch("X", "3,4", "4,3")},
      {"X2 missing", valid().without("X2"), 9, absent("X2", "matrix_d")},
      {"X2 missing with K2 = 0",
       horseshoe_data(3, 4, 2, 0).builder().without("X2"), 9,
       absent("X2", "matrix_d")},
      {"X2 with a column too many",
       valid().matrix("X2", 3, 2, {1, 2, 3, 4, 5, 6}), 9,
       "mismatch in dimension declared and found in context; processing "
       "stage=data initialization; variable name=X2; position=1; dims "
       "declared=(3,1); dims found=(3,2)"},
  };
  for (const failing_data& c : cases)
    expect_construction_failure<std::runtime_error, typename TypeParam::model>(
        c, TypeParam::name());
}

TYPED_TEST(HorseshoeConstruction, NegativeSizesAreReportedWhereFirstUsed) {
  const std::vector<failing_data> cases = {
      {"N negative", valid().integer("N", -1), 6, negative("y", "N", -1)},
      {"K negative", valid().integer("K", -2), 8, negative("X", "K", -2)},
      {"K2 negative", valid().integer("K2", -1), 9, negative("X2", "K2", -1)},
      {"K1 negative", valid().integer("K1", -1), TypeParam::line(13),
       negative("beta0", "K1", -1)},
      {"K1 above K", valid().integer("K1", 5), TypeParam::line(16),
       negative("zvalues", "(K - K1)", -1)},
      // K - K1 would overflow an int before K1 is found negative.
      {"K1 the smallest int",
       valid().integer("K1", std::numeric_limits<int>::min()),
       TypeParam::line(13),
       negative("beta0", "K1", std::numeric_limits<int>::min())},
      // With no observations X and X2 may have any number of columns.
      {"K + K2 beyond int",
       horseshoe_data(0, 0, 0, 0)
           .builder()
           .integer("K", std::numeric_limits<int>::max())
           .integer("K2", 1)
           .matrix("X", 0, std::numeric_limits<int>::max(), {})
           .matrix("X2", 0, 1, {}),
       TypeParam::line(9), beyond_int("betaAll", "(K + K2)", 2147483648LL)},
  };
  // Bad sizes are expected as std::invalid_argument, whereas missing or misshapen items are
  // expected as std::runtime_error.
  for (const failing_data& c : cases)
    expect_construction_failure<std::invalid_argument,
                                typename TypeParam::model>(c,
                                                           TypeParam::name());
}

TYPED_TEST(HorseshoeConstruction, NamesAndDimensionsReplaceTheirLists) {
  typename TypeParam::model model = construct<typename TypeParam::model>(
      horseshoe_data(3, 4, 2, 1).builder());
  // The stale entry shows that get_param_names replaces the list it is given, unlike the flat name
  // methods, which append.
  std::vector<std::string> names = {"old"};
  model.get_param_names(names);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "beta0", "beta2", "logsigma", "zvalues", "r1_global",
                       "r2_global", "r1_local", "r2_local", "tau", "lambda",
                       "beta", "betaAll", "sigma", "log_lik"}));
  // The entries follow the order of the names above. A scalar has an empty list rather than {1},
  // and betaAll has K + K2 = 4 + 1 = 5 elements.
  std::vector<std::vector<size_t> > dims = {{7, 7}};
  model.get_dims(dims);
  EXPECT_EQ(
      dims,
      (std::vector<std::vector<size_t> >{
          {2}, {1}, {}, {2}, {}, {}, {2}, {2}, {}, {2}, {2}, {5}, {3}, {3}}));
}

// For N = 3, K = 4, K1 = 2 and K2 = 1: first 12 parameters, then 13 transformed parameters from
// tau to sigma.3, then 3 generated quantities. flat_names cuts the list at 12 and 25, so a name
// added or removed here moves those offsets too.
const std::vector<std::string> all_flat_names
    = {"beta0.1",    "beta0.2",    "beta2.1",   "logsigma",   "zvalues.1",
       "zvalues.2",  "r1_global",  "r2_global", "r1_local.1", "r1_local.2",
       "r2_local.1", "r2_local.2", "tau",       "lambda.1",   "lambda.2",
       "beta.1",     "beta.2",     "betaAll.1", "betaAll.2",  "betaAll.3",
       "betaAll.4",  "betaAll.5",  "sigma.1",   "sigma.2",    "sigma.3",
       "log_lik.1",  "log_lik.2",  "log_lik.3"};

// The parameters are always part of the result and each flag adds its own block. With
// include_tparams false and include_gqs true, log_lik.1 directly follows r2_local.2.
std::vector<std::string> flat_names(bool include_tparams, bool include_gqs) {
  std::vector<std::string> names(all_flat_names.begin(),
                                 all_flat_names.begin() + 12);
  if (include_tparams)
    names.insert(names.end(), all_flat_names.begin() + 12,
                 all_flat_names.begin() + 25);
  if (include_gqs)
    names.insert(names.end(), all_flat_names.begin() + 25,
                 all_flat_names.end());
  return names;
}

TYPED_TEST(HorseshoeConstruction, FlatNamesFollowTheFlagsAndAppend) {
  typename TypeParam::model model = construct<typename TypeParam::model>(
      horseshoe_data(3, 4, 2, 1).builder());
  // Constrained and unconstrained names agree because a lower bound changes a parameter's values
  // but not its number of elements. The entry "kept" must survive at the front, since both methods
  // append.
  for (bool tparams : {false, true})
    for (bool gqs : {false, true}) {
      std::vector<std::string> expected = {"kept"};
      const std::vector<std::string> flat = flat_names(tparams, gqs);
      expected.insert(expected.end(), flat.begin(), flat.end());
      std::vector<std::string> constrained = {"kept"};
      model.constrained_param_names(constrained, tparams, gqs);
      EXPECT_EQ(constrained, expected) << tparams << gqs;
      std::vector<std::string> unconstrained = {"kept"};
      model.unconstrained_param_names(unconstrained, tparams, gqs);
      EXPECT_EQ(unconstrained, expected) << tparams << gqs;
    }
  // Without flags the call includes both optional blocks.
  std::vector<std::string> defaults;
  model.constrained_param_names(defaults);
  EXPECT_EQ(defaults, all_flat_names);
}

// With K = K1 = 2 and K2 = 0 the empty vectors vanish from the flat names, yet get_dims still
// lists each of them with size 0. The list of dimensions therefore keeps its 14 entries whatever
// the sizes are.
TYPED_TEST(HorseshoeConstruction, EmptyShrunkPartHasNoNames) {
  typename TypeParam::model model = construct<typename TypeParam::model>(
      horseshoe_data(2, 2, 2, 0).builder());
  std::vector<std::string> names;
  model.constrained_param_names(names);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "beta0.1", "beta0.2", "logsigma", "r1_global",
                       "r2_global", "tau", "betaAll.1", "betaAll.2", "sigma.1",
                       "sigma.2", "log_lik.1", "log_lik.2"}));
  std::vector<std::vector<size_t> > dims;
  model.get_dims(dims);
  EXPECT_EQ(
      dims,
      (std::vector<std::vector<size_t> >{
          {2}, {0}, {}, {0}, {}, {}, {0}, {0}, {}, {0}, {0}, {2}, {2}, {2}}));
}

// Initial values on the constrained scale, by name, for N = 3, K = 4,
// K1 = 2, K2 = 1.
data_builder initial_values(double z1) {
  // Only the first zvalue varies between tests, since its sign is what separates the two models.
  // The second r1_local is exactly 0, so the edge of the lower bound is part of each use of these
  // values.
  return data_builder()
      .vector("beta0", {0.5, -1.5})
      .vector("beta2", {2.5})
      .real("logsigma", -0.25)
      .vector("zvalues", {z1, 0.75})
      .real("r1_global", 0.4)
      .real("r2_global", 3.0)
      .vector("r1_local", {1.25, 0.0})
      .vector("r2_local", {0.6, 2.0});
}

// Runs transform_inits on empty vectors and returns the free values in the order of declaration.
// The model has no integer parameters, so params_i has to stay empty.
template <class Model>
std::vector<double> transformed_inits(const Model& model,
                                      const data_builder& inits) {
  stan::io::array_var_context context = inits.context();
  std::vector<int> params_i;
  std::vector<double> params_r;
  model.transform_inits(context, params_i, params_r, nullptr);
  EXPECT_TRUE(params_i.empty());
  return params_r;
}

// A parameter bounded below by 0 is freed by its logarithm, the others pass unchanged. The value 0
// becomes -inf, and exp(-inf) gives exactly 0 on the way back, so the round trip holds at the
// bound as well. The first zvalue is 0 or -2 because the non-negative model would refuse a
// negative one.
TYPED_TEST(HorseshoeConstruction, InitialValuesRoundTrip) {
  typedef typename TypeParam::model model_t;
  model_t model = construct<model_t>(horseshoe_data(3, 4, 2, 1).builder());
  const double z1 = TypeParam::non_negative ? 0.0 : -2.0;
  std::vector<double> u = transformed_inits(model, initial_values(z1));
  const double z1_free = TypeParam::non_negative ? -inf : z1;
  const double z2_free = TypeParam::non_negative ? std::log(0.75) : 0.75;
  const std::vector<double> expected_u
      = {0.5,           -1.5,          2.5,           -0.25,          z1_free,
         z2_free,       std::log(0.4), std::log(3.0), std::log(1.25), -inf,
         std::log(0.6), std::log(2.0)};
  ASSERT_EQ(u.size(), expected_u.size());
  for (size_t i = 0; i < u.size(); ++i)
    EXPECT_DOUBLE_EQ(u[i], expected_u[i]) << i;

  // With both flags false write_array returns just the 12 constrained parameters, which can be
  // compared with the values put in. The tolerance allows for the rounding of log followed by exp.
  boost::ecuyer1988 rng(0);
  std::vector<int> params_i;
  std::vector<double> back;
  model.write_array(rng, u, params_i, back, false, false);
  const std::vector<double> constrained
      = {0.5, -1.5, 2.5, -0.25, z1, 0.75, 0.4, 3.0, 1.25, 0.0, 0.6, 2.0};
  ASSERT_EQ(back.size(), constrained.size());
  for (size_t i = 0; i < back.size(); ++i)
    EXPECT_NEAR(back[i], constrained[i], 1e-14) << i;
}

struct failing_inits {
  const char* what;
  data_builder inits;
  std::string message;
};

// A failure keeps both vectors as they were and is never a domain error, so
// that Stan's initialisation ends instead of trying other values.
template <class Model>
void expect_inits_failure(const Model& model, const failing_inits& c) {
  stan::io::array_var_context context = c.inits.context();
  // Recognisable contents, so that clearing, resizing or partly filling either vector before the
  // failure shows up in the checks at the end.
  std::vector<int> params_i = {7};
  std::vector<double> params_r = {1.5, 2.5};
  // std::domain_error derives from std::exception, so its handler must come first; after the
  // general one it would never be reached and a domain error would pass unnoticed.
  try {
    model.transform_inits(context, params_i, params_r, nullptr);
    ADD_FAILURE() << c.what << ": transformed";
  } catch (const std::domain_error& e) {
    ADD_FAILURE() << c.what << ": domain error " << e.what();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), c.message) << c.what;
  }
  EXPECT_EQ(params_i, std::vector<int>{7}) << c.what;
  EXPECT_EQ(params_r, (std::vector<double>{1.5, 2.5})) << c.what;
}

// The value is given as the stream prints it, for example "-0.5", "nan" or "-inf".
std::string below_zero(const std::string& name, const std::string& value) {
  return "Error transforming variable " + name
         + ": lb_free: Lower bounded variable is " + value
         + ", but must be greater than or equal to 0";
}

TYPED_TEST(HorseshoeConstruction, InitialValuesMissingMisshapenOrOutOfBounds) {
  typename TypeParam::model model = construct<typename TypeParam::model>(
      horseshoe_data(3, 4, 2, 1).builder());
  std::vector<failing_inits> cases;
  // Leaves out each of the eight parameters in turn.
  for (const char* name : {"beta0", "beta2", "logsigma", "zvalues", "r1_global",
                           "r2_global", "r1_local", "r2_local"})
    cases.push_back({name, initial_values(1).without(name),
                     std::string("variable ") + name + " missing"});
  // Parameters are handled in order of declaration, so a bad r1_global is reported although
  // r2_local is missing too. Within one parameter the shape is checked before the values: three
  // negative r1_local values give the message on dimensions. NaN fails the bound because it does
  // not compare as greater than or equal to 0.
  const std::vector<failing_inits> others = {
      {"r1_global -1", initial_values(1).real("r1_global", -1),
       below_zero("r1_global", "-1")},
      {"r2_global NaN", initial_values(1).real("r2_global", nan),
       below_zero("r2_global", "nan")},
      {"second r1_local negative",
       initial_values(1).vector("r1_local", {1, -0.5}),
       below_zero("r1_local", "-0.5")},
      {"r2_local -inf", initial_values(1).vector("r2_local", {-inf, 1}),
       below_zero("r2_local", "-inf")},
      {"zvalues too long", initial_values(1).vector("zvalues", {1, 2, 3}),
       "mismatch in dimension declared and found in context; processing "
       "stage=initialization; variable name=zvalues; position=0; dims "
       "declared=(2); dims found=(3)"},
      {"logsigma a vector", initial_values(1).vector("logsigma", {1, 2}),
       "mismatch in number dimensions declared and found in context; "
       "processing stage=initialization; variable name=logsigma; dims "
       "declared=(); dims found=(2)"},
      {"the first parameter at fault is reported",
       initial_values(1).real("r1_global", -1).without("r2_local"),
       below_zero("r1_global", "-1")},
      {"a shape error comes before a bound error",
       initial_values(1).vector("r1_local", {-1, -1, -1}),
       "mismatch in dimension declared and found in context; processing "
       "stage=initialization; variable name=r1_local; position=0; dims "
       "declared=(2); dims found=(3)"},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  for (const failing_inits& c : cases)
    expect_inits_failure(model, c);
}

TYPED_TEST(HorseshoeConstruction, ZvaluesBoundOnlyInTheNonNegativeModel) {
  typename TypeParam::model model = construct<typename TypeParam::model>(
      horseshoe_data(3, 4, 2, 1).builder());
  // An ordinary if, so both branches are compiled for both models. Index 4 is the first zvalue,
  // after two beta0, one beta2 and logsigma.
  if (TypeParam::non_negative) {
    expect_inits_failure(
        model, {"zvalues -1", initial_values(-1), below_zero("zvalues", "-1")});
  } else {
    EXPECT_EQ(transformed_inits(model, initial_values(-1))[4], -1);
    EXPECT_TRUE(std::isnan(transformed_inits(model, initial_values(nan))[4]));
  }
}

TYPED_TEST(HorseshoeConstruction, EdgeValuesAndExtraVariablesPassThrough) {
  typename TypeParam::model model = construct<typename TypeParam::model>(
      horseshoe_data(3, 4, 2, 1).builder());
  std::vector<double> plain = transformed_inits(model, initial_values(1));
  // tau is a transformed parameter, so a value for it in the initial values is ignored, even one
  // below its bound.
  std::vector<double> with_extra = transformed_inits(
      model, initial_values(1).real("tau", -5).vector("other", {1, 2}));
  EXPECT_EQ(with_extra, plain);
  std::vector<double> with_nan
      = transformed_inits(model, initial_values(1).real("logsigma", nan));
  // Index 3 is logsigma, which has no bound to fail, so NaN passes through.
  EXPECT_TRUE(std::isnan(with_nan[3]));
  std::vector<double> with_infinity
      = transformed_inits(model, initial_values(1).real("r2_global", inf));
  EXPECT_EQ(with_infinity[7], inf);
  std::vector<double> with_minus_zero
      = transformed_inits(model, initial_values(1).real("r1_global", -0.0));
  // Minus zero compares equal to 0 and meets the bound, and its logarithm is -inf just as for
  // plain zero.
  EXPECT_EQ(with_minus_zero[6], -inf);
}

TYPED_TEST(HorseshoeConstruction, EmptyShrunkPartStillNeedsItsVariables) {
  typename TypeParam::model model = construct<typename TypeParam::model>(
      horseshoe_data(3, 2, 2, 1).builder());
  // Vectors of length 0 still have to be present. The expected result is 1, 2, 3 and 0 unchanged,
  // followed by log(1) = 0 for each global scale.
  data_builder inits = data_builder()
                           .vector("beta0", {1, 2})
                           .vector("beta2", {3})
                           .real("logsigma", 0)
                           .vector("zvalues", {})
                           .real("r1_global", 1)
                           .real("r2_global", 1)
                           .vector("r1_local", {})
                           .vector("r2_local", {});
  EXPECT_EQ(transformed_inits(model, inits),
            (std::vector<double>{1, 2, 3, 0, 0, 0}));
  expect_inits_failure(model, {"zvalues missing", inits.without("zvalues"),
                               "variable zvalues missing"});
}

}  // namespace
}  // namespace velmora_test
