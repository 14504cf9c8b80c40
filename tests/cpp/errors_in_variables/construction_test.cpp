/*
 * Runs the same checks on both regression models for everything short of evaluating a density:
 * construction from data, output names and dimensions, and the conversion of initial values to the
 * unconstrained vector. Most tests take a small valid data set from eiv_data, spoil or resize one
 * item, build the model from the resulting context and compare counts, texts or exceptions with
 * expected ones. Differences between the models hang on TypeParam::simplex. The models keep their
 * current program line in a static member, so that line outlives a constructor call and is shared
 * by the objects of one model class.
 */
#include "errors_in_variables/eiv_models.hpp"
#include "support/reference.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora_test {
namespace {

// Serves only as input here. It could not be an expected value, because NaN compares unequal even
// to itself and EXPECT_EQ would fail.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Carries no state. A typed suite needs a class template, and each test body below is compiled and
// run once for each type in eiv_models, with TypeParam as the current one.
template <class M>
class EivConstruction : public ::testing::Test {};
TYPED_TEST_SUITE(EivConstruction, eiv_models);

// Compares the model's own count with the formula in unconstrained_count over ordinary and
// degenerate sizes, including no rows, no columns and K1 = K. The simplex model has to construct
// even in the last case, although its beta then has no possible value.
TYPED_TEST(EivConstruction, ValidDataSetTheCountAndLeaveTheLastParameterLine) {
  struct sizes {
    int N, K, K1;
  };
  for (sizes s : std::vector<sizes>{
           {4, 3, 1}, {2, 2, 0}, {3, 2, 2}, {0, 2, 1}, {3, 0, 0}, {0, 0, 0}}) {
    stan::io::array_var_context context = eiv_data(s.N, s.K, s.K1).context();
    typename TypeParam::model model(context, 0, nullptr);
    EXPECT_EQ(model.num_params_r(),
              unconstrained_count<TypeParam>(s.N, s.K, s.K1))
        << s.N << " " << s.K << " " << s.K1;
    EXPECT_EQ(model.num_params_i(), 0u);
    // The constructor moves this line forward while it reads data and sizes parameters, so 16 must
    // be restored or reached at its end. Later failures that happen before a statement runs are
    // reported at this line.
    EXPECT_EQ(TypeParam::model::statement_line__, 16);
  }
  stan::io::array_var_context context = eiv_data(4, 3, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  // A literal count guards against the model and the formula being wrong together. For N = 4, K =
  // 3, K1 = 1 it is 1 + 2 + 1 + 3 + 3 + 12 = 22, and the simplex gives up one of beta's two
  // values.
  EXPECT_EQ(model.num_params_r(), TypeParam::simplex ? 21u : 22u);
}

// The reader translates program lines for error messages, so a change in its start or end event
// would shift the lines reported to users.
TYPED_TEST(EivConstruction, ProgramReaderEndsAfterTheLastLine) {
  stan::io::program_reader reader = TypeParam::reader();
  const std::vector<stan::io::preproc_event>& events = reader.history();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].concat_line_num_, 0);
  EXPECT_EQ(events[0].line_num_, 0);
  EXPECT_EQ(events[0].action_, "start");
  EXPECT_EQ(events[0].path_, TypeParam::name());
  EXPECT_EQ(events[1].concat_line_num_, 49);
  EXPECT_EQ(events[1].line_num_, 47);
  EXPECT_EQ(events[1].action_, "end");
  EXPECT_EQ(events[1].path_, TypeParam::name());
  EXPECT_EQ(reader.trace(46).back().second, 46);
  EXPECT_EQ(reader.trace(46).back().first, TypeParam::name());
}

// Text for an item with the right number of dimensions but a wrong extent. Position 0 is fixed, so
// it fits only cases that already differ in the first dimension, such as 3,2 against 2,3. Extents
// are passed as comma-separated text.
std::string mismatch(const std::string& name, const std::string& declared,
                     const std::string& found) {
  return "mismatch in dimension declared and found in context; processing "
         "stage=data initialization; variable name="
         + name + "; position=0; dims declared=(" + declared + "); dims found=("
         + found + ")";
}

TYPED_TEST(EivConstruction, DataItemsMissingOrMisshapenAreReportedAtTheirLine) {
  std::vector<failing_data> cases = {
      {"N missing", eiv_data(3, 2, 1).without("N"), 2, absent("N", "int")},
      {"N real", eiv_data(3, 2, 1).real("N", 3.0), 2,
       "int variable contained non-int values; processing stage=data "
       "initialization; variable name=N; base type=int"},
      {"K missing", eiv_data(3, 2, 1).without("K"), 3, absent("K", "int")},
      {"K1 missing", eiv_data(3, 2, 1).without("K1"), 4, absent("K1", "int")},
      {"y missing", eiv_data(3, 2, 1).without("y"), 5, absent("y", "vector_d")},
      {"y short", eiv_data(3, 2, 1).vector("y", {1, 2}), 5,
       mismatch("y", "3", "2")},
      {"yUncertainty missing", eiv_data(3, 2, 1).without("yUncertainty"), 6,
       absent("yUncertainty", "vector_d")},
      {"xUncertaintyMatrix missing",
       eiv_data(3, 2, 1).without("xUncertaintyMatrix"), 7,
       absent("xUncertaintyMatrix", "matrix_d")},
      {"xUncertaintyMatrix transposed",
       eiv_data(3, 2, 1).matrix("xUncertaintyMatrix", 2, 3, {1, 1, 1, 1, 1, 1}),
       7, mismatch("xUncertaintyMatrix", "3,2", "2,3")},
      {"X missing", eiv_data(3, 2, 1).without("X"), 8, absent("X", "matrix_d")},
      {"X a vector", eiv_data(3, 2, 1).vector("X", {1, 2, 3, 4, 5, 6}), 8,
       "mismatch in number dimensions declared and found in context; "
       "processing stage=data initialization; variable name=X; dims "
       "declared=(3,2); dims found=(6)"},
      {"bad uncertainties and missing X: the reads come first",
       eiv_data(3, 2, 1)
           .vector("yUncertainty", {-1, -1, -1})
           .matrix("xUncertaintyMatrix", 3, 2, {-1, -1, -1, -1, -1, -1})
           .without("X"),
       8, absent("X", "matrix_d")},
  };
  for (const failing_data& c : cases)
    expect_construction_failure<std::runtime_error, typename TypeParam::model>(
        c, TypeParam::name());
}

// A size is not refused when it is read but where it first sets the extent of something: N at y, K
// at xUncertaintyMatrix, K1 at beta0. The type is std::invalid_argument, which is not a
// std::runtime_error, so this test cannot share the catch type of the one above.
TYPED_TEST(EivConstruction, NegativeSizesAreReportedWhereFirstUsed) {
  // Sizes of 0 in the base data keep the arrays that depend on the negative size empty. With K = 2
  // and K1 = 3, beta0 can still have 3 elements, and the failure comes one line later at beta,
  // whose size is 2 - 3 = -1.
  std::vector<failing_data> cases = {
      {"N negative", eiv_data(0, 2, 1).integer("N", -1), 5,
       negative("y", "N", -1)},
      {"K negative", eiv_data(2, 0, 0).integer("K", -2), 7,
       negative("xUncertaintyMatrix", "K", -2)},
      {"K1 negative", eiv_data(2, 2, 0).integer("K1", -1), 11,
       negative("beta0", "K1", -1)},
      {"K1 above K", eiv_data(2, 2, 0).integer("K1", 3), 12,
       negative("beta", "(K - K1)", -1)},
      // K - K1 would overflow an int before K1 is found negative.
      {"K1 the smallest int",
       eiv_data(2, 2, 0).integer("K1", std::numeric_limits<int>::min()), 11,
       negative("beta0", "K1", std::numeric_limits<int>::min())},
  };
  for (const failing_data& c : cases)
    expect_construction_failure<std::invalid_argument,
                                typename TypeParam::model>(c,
                                                           TypeParam::name());
}

// Both arrays are checked after all reads, yUncertainty first, and the check stops at the first
// bad element. That is why -0.5 is reported and the -1 after it is not. NaN fails too, since it is
// not greater than or equal to 0.
TYPED_TEST(EivConstruction, UncertaintiesBelowZeroOrNanAreRefused) {
  // The prefix repeats the model name as namespace and class, so it has to be built for each
  // TypeParam.
  const std::string function
      = TypeParam::name() + "_namespace::" + TypeParam::name() + ": ";
  const std::string tail = ", but must be greater than or equal to 0";
  // The position is a zero-based index into column-major storage, while the message counts from 1.
  // In a 2 x 3 matrix row 2, column 3 is 2 * 2 + 1 = 5 and is reported as [6]. Row 1, column 2 is
  // 1 * 2 + 0 = 2 and is reported as [3].
  auto x_uncertainty_with = [](int N, int K, int position, double value) {
    std::vector<double> values(N * K, 0.1);
    values[position] = value;
    return eiv_data(N, K, 1).matrix("xUncertaintyMatrix", N, K, values);
  };
  std::vector<failing_data> cases = {
      {"third yUncertainty negative",
       eiv_data(4, 2, 1).vector("yUncertainty", {0.1, 0.2, -0.5, -1}), 6,
       function + "yUncertainty[3] is -0.5" + tail},
      {"first yUncertainty NaN",
       eiv_data(2, 2, 1).vector("yUncertainty", {nan, 1}), 6,
       function + "yUncertainty[1] is nan" + tail},
      {"row 2, column 3 of a 2 x 3 xUncertaintyMatrix",
       x_uncertainty_with(2, 3, 5, -0.25), 7,
       function + "xUncertaintyMatrix[6] is -0.25" + tail},
      {"row 1, column 2 of a 2 x 3 xUncertaintyMatrix",
       x_uncertainty_with(2, 3, 2, -1), 7,
       function + "xUncertaintyMatrix[3] is -1" + tail},
      {"NaN in xUncertaintyMatrix", x_uncertainty_with(3, 2, 4, nan), 7,
       function + "xUncertaintyMatrix[5] is nan" + tail},
      {"both negative: yUncertainty first",
       x_uncertainty_with(2, 2, 0, -1).vector("yUncertainty", {0.1, -2}), 6,
       function + "yUncertainty[2] is -2" + tail},
  };
  for (const failing_data& c : cases)
    expect_construction_failure<std::domain_error, typename TypeParam::model>(
        c, TypeParam::name());
}

// Marks the edge of what construction refuses. Zero satisfies the bound, and so does -0.0, which
// compares equal to it. NaN or infinity in y and X has no bound to break, so it surfaces only when
// a density is evaluated.
TYPED_TEST(EivConstruction,
           ZeroUncertaintiesAndNonFiniteObservationsConstruct) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const data_builder& data :
       {eiv_data(2, 2, 1)
            .vector("yUncertainty", {0, -0.0})
            .matrix("xUncertaintyMatrix", 2, 2, {0, -0.0, 0, 0}),
        eiv_data(2, 2, 1)
            .vector("y", {nan, inf})
            .matrix("X", 2, 2, {nan, -inf, 1, 2})}) {
    stan::io::array_var_context context = data.context();
    EXPECT_NO_THROW(typename TypeParam::model(context, 0, nullptr));
  }
}

template <class M>
class EivNames : public ::testing::Test {};
TYPED_TEST_SUITE(EivNames, eiv_models);

// Both lists cover parameters, transformed parameters and generated quantities in the same order,
// so entry i of one describes entry i of the other.
TYPED_TEST(EivNames, NamesAndDimensionsOfEveryOutput) {
  stan::io::array_var_context context = eiv_data(2, 3, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  // The old entry must be gone afterwards: get_param_names replaces the list, unlike
  // constrained_param_names, which appends to it.
  std::vector<std::string> names = {"stale"};
  model.get_param_names(names);
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "beta0", "beta", "logsigma", "mu_x", "log_sigma_x", "XTRUE",
                "sigma", "sigma_x", "betaAll", "log_lik", "sigmasq", "rsq"}));
  std::vector<std::vector<size_t> > dims = {{7}};
  model.get_dims(dims);
  // These are constrained dimensions, so beta has 3 - 1 = 2 elements in the simplex model as well.
  // Scalars have an empty list, not {1}, and only XTRUE has two extents, rows before columns.
  EXPECT_EQ(dims,
            (std::vector<std::vector<size_t> >{
                {1}, {2}, {}, {3}, {3}, {2, 3}, {2}, {3}, {3}, {2}, {2}, {}}));
}

// Joins the parts in the order given. An empty part adds nothing, which lets a switched-off block
// be passed as an empty vector.
std::vector<std::string> concatenated(
    const std::vector<std::vector<std::string> >& parts) {
  std::vector<std::string> all;
  for (const std::vector<std::string>& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Tries the four flag combinations against lists assembled from the same pieces. Each flag must
// add its own block without moving the rest, and the row index of XTRUE must run fastest, matching
// the order in which its values are stored.
TYPED_TEST(EivNames, FlatNamesFollowTheFlagsWithXtrueColumnMajor) {
  stan::io::array_var_context context = eiv_data(2, 2, 1).context();
  typename TypeParam::model model(context, 0, nullptr);
  const std::vector<std::string> head = {"beta0.1"};
  const std::vector<std::string> beta = {"beta.1"};
  const std::vector<std::string> rest = {
      "logsigma",  "mu_x.1",    "mu_x.2",    "log_sigma_x.1", "log_sigma_x.2",
      "XTRUE.1.1", "XTRUE.2.1", "XTRUE.1.2", "XTRUE.2.2"};
  const std::vector<std::string> tparams = {
      "sigma.1", "sigma.2", "sigma_x.1", "sigma_x.2", "betaAll.1", "betaAll.2"};
  const std::vector<std::string> gqs
      = {"log_lik.1", "log_lik.2", "sigmasq.1", "sigmasq.2", "rsq"};
  // A simplex of one element has no unconstrained value.
  const std::vector<std::string> unconstrained_beta
      = TypeParam::simplex ? std::vector<std::string>{} : beta;
  for (bool include_tparams : {false, true})
    for (bool include_gqs : {false, true}) {
      std::vector<std::string> outputs = concatenated(
          {include_tparams ? tparams : std::vector<std::string>{},
           include_gqs ? gqs : std::vector<std::string>{}});
      // The entry put in beforehand has to stay at the front, which shows that names are appended.
      std::vector<std::string> constrained = {"kept"};
      model.constrained_param_names(constrained, include_tparams, include_gqs);
      EXPECT_EQ(constrained,
                concatenated({{"kept"}, head, beta, rest, outputs}))
          << include_tparams << include_gqs;
      std::vector<std::string> unconstrained;
      model.unconstrained_param_names(unconstrained, include_tparams,
                                      include_gqs);
      EXPECT_EQ(unconstrained,
                concatenated({head, unconstrained_beta, rest, outputs}))
          << include_tparams << include_gqs;
    }
  // Names and values are matched by position, so without the optional blocks there must be one
  // name per unconstrained value: 11 in the unconstrained model, 10 in the simplex one.
  std::vector<std::string> unconstrained;
  model.unconstrained_param_names(unconstrained, false, false);
  EXPECT_EQ(unconstrained.size(), model.num_params_r());
}

// With N = 0 the names for XTRUE, sigma, log_lik and sigmasq vanish, and K1 = 0 removes beta0. The
// scalar rsq does not depend on N and keeps its name.
TYPED_TEST(EivNames, NoObservationsLeaveOnlyRsqAmongTheRowNames) {
  stan::io::array_var_context context = eiv_data(0, 1, 0).context();
  typename TypeParam::model model(context, 0, nullptr);
  std::vector<std::string> names;
  model.constrained_param_names(names, true, true);
  EXPECT_EQ(names, (std::vector<std::string>{"beta.1", "logsigma", "mu_x.1",
                                             "log_sigma_x.1", "sigma_x.1",
                                             "betaAll.1", "rsq"}));
}

// Initial values at a valid point of the model: beta a simplex of K - K1.
data_builder eiv_inits(int N, int K, int K1) {
  // The values differ within each vector except beta, so an exchanged order shows up in the
  // result.
  std::vector<double> beta0, beta, mu_x, log_sigma_x, XTRUE;
  for (int k = 0; k < K1; ++k)
    beta0.push_back(0.5 - k);
  // Equal shares sum to 1 and satisfy either model. When K = K1 the loop does not run, so the
  // division by K - K1 = 0 is not carried out.
  for (int k = 0; k < K - K1; ++k)
    beta.push_back(1.0 / (K - K1));
  for (int k = 0; k < K; ++k) {
    mu_x.push_back(0.1 * k);
    log_sigma_x.push_back(-0.2 * k);
  }
  // Values 1, 2, 3 and so on in column-major order make each position in XTRUE recognizable from
  // its value.
  for (int i = 0; i < N * K; ++i)
    XTRUE.push_back(i + 1);
  return data_builder()
      .vector("beta0", beta0)
      .vector("beta", beta)
      .real("logsigma", -1)
      .vector("mu_x", mu_x)
      .vector("log_sigma_x", log_sigma_x)
      .matrix("XTRUE", N, K, XTRUE);
}

template <class M>
class EivInits : public ::testing::Test {};
TYPED_TEST_SUITE(EivInits, eiv_models);

// Returns the message of a failed conversion, or "no failure" when it succeeds. Only
// std::runtime_error is caught, so another exception type ends the calling test as a failure
// instead of being taken for the expected one.
template <class Model>
std::string transform_inits_failure(const Model& model,
                                    const data_builder& inits) {
  stan::io::array_var_context context = inits.context();
  // Recognizable contents allow the catch block to check that a failed conversion leaves both
  // output vectors as they were.
  std::vector<double> params_r = {7, 8};
  std::vector<int> params_i = {9};
  try {
    model.transform_inits(context, params_i, params_r, nullptr);
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(params_r, (std::vector<double>{7, 8})) << e.what();
    EXPECT_EQ(params_i, (std::vector<int>{9})) << e.what();
    return e.what();
  }
  return "no failure";
}

// Checks the whole vector in program order. Only beta is treated differently by the models: for K
// - K1 = 2 the simplex contributes one value and the plain vector two, giving 15 or 16 values in
// total.
TYPED_TEST(EivInits, ValidValuesGiveTheUnconstrainedLayout) {
  stan::io::array_var_context data = eiv_data(2, 3, 1).context();
  typename TypeParam::model model(data, 0, nullptr);
  stan::io::array_var_context inits
      = eiv_inits(2, 3, 1).vector("beta", {0.25, 0.75}).context();
  std::vector<double> params_r;
  // The model has no integer parameters, so the leftover entry must be cleared.
  std::vector<int> params_i = {1};
  model.transform_inits(inits, params_i, params_r, nullptr);
  // The simplex's one free value maps back to it by stick-breaking.
  std::vector<double> expected = {0.5};
  if (TypeParam::simplex) {
    std::vector<double> simplex = stick_breaking({params_r.at(1)}).values;
    EXPECT_NEAR(simplex.at(0), 0.25, 1e-12);
    EXPECT_NEAR(simplex.at(1), 0.75, 1e-12);
    // The transformed value was just checked by mapping it back to 0.25 and 0.75, so it is copied
    // here and the later exact comparison covers the remaining values.
    expected.push_back(params_r[1]);
  } else {
    expected.insert(expected.end(), {0.25, 0.75});
  }
  for (double x :
       {-1.0, 0.0, 0.1, 0.2, -0.0, -0.2, -0.4, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
    expected.push_back(x);
  EXPECT_EQ(params_r, expected);
  EXPECT_TRUE(params_i.empty());
  EXPECT_EQ(params_r.size(), model.num_params_r());
}

// Missing items give a short text with the name alone, while a wrong shape also gives the stage
// and both shapes. One model serves all cases, since a failed conversion does not change it.
TYPED_TEST(EivInits, MissingOrMisshapenValuesNameTheirVariable) {
  stan::io::array_var_context data = eiv_data(2, 3, 1).context();
  typename TypeParam::model model(data, 0, nullptr);
  for (const char* name :
       {"beta0", "beta", "logsigma", "mu_x", "log_sigma_x", "XTRUE"})
    EXPECT_EQ(transform_inits_failure(model, eiv_inits(2, 3, 1).without(name)),
              std::string("variable ") + name + " missing");

  const std::string stage = "; processing stage=initialization; variable name=";
  struct misshapen {
    data_builder inits;
    std::string message;
  };
  // The shape is compared before the values are used, so having six correct numbers is not enough:
  // XTRUE as 3 x 2 or as a flat vector is refused. A scalar declares no dimensions, which is why a
  // one-element logsigma fails too.
  std::vector<misshapen> cases = {
      {eiv_inits(2, 3, 1).vector("mu_x", {1, 2}),
       "mismatch in dimension declared and found in context" + stage
           + "mu_x; position=0; dims declared=(3); dims found=(2)"},
      {eiv_inits(2, 3, 1).vector("log_sigma_x", {1, 2, 3, 4}),
       "mismatch in dimension declared and found in context" + stage
           + "log_sigma_x; position=0; dims declared=(3); dims found=(4)"},
      {eiv_inits(2, 3, 1).matrix("XTRUE", 3, 2, {1, 2, 3, 4, 5, 6}),
       "mismatch in dimension declared and found in context" + stage
           + "XTRUE; position=0; dims declared=(2,3); dims found=(3,2)"},
      {eiv_inits(2, 3, 1).vector("XTRUE", {1, 2, 3, 4, 5, 6}),
       "mismatch in number dimensions declared and found in context" + stage
           + "XTRUE; dims declared=(2,3); dims found=(6)"},
      {eiv_inits(2, 3, 1).vector("logsigma", {1}),
       "mismatch in number dimensions declared and found in context" + stage
           + "logsigma; dims declared=(); dims found=(1)"},
  };
  for (const misshapen& c : cases)
    EXPECT_EQ(transform_inits_failure(model, c.inits), c.message);
}

// With N = K a transposed matrix has the declared shape, and a dimension check cannot notice it.
// The values then go through in the order supplied, so the caller is responsible for the
// orientation.
TYPED_TEST(EivInits, TransposedXtrueOfSquareShapePassesColumnByColumn) {
  stan::io::array_var_context data = eiv_data(2, 2, 1).context();
  typename TypeParam::model model(data, 0, nullptr);
  stan::io::array_var_context inits
      = eiv_inits(2, 2, 1).matrix("XTRUE", 2, 2, {4, 3, 2, 1}).context();
  std::vector<double> params_r;
  std::vector<int> params_i;
  model.transform_inits(inits, params_i, params_r, nullptr);
  // XTRUE is the last parameter, hence its N * K = 4 values sit at the end in either model,
  // whatever beta contributes before them.
  EXPECT_EQ(std::vector<double>(params_r.end() - 4, params_r.end()),
            (std::vector<double>{4, 3, 2, 1}));
}

// The values 0.5 and 0.6 sum to 1.1. Only the simplex model refuses them, and it puts the
// variable's name in front of the reason; the other model takes beta as it is.
TYPED_TEST(EivInits, BetaMustBeASimplexOnlyInTheSimplexModel) {
  stan::io::array_var_context data = eiv_data(2, 3, 1).context();
  typename TypeParam::model model(data, 0, nullptr);
  std::string failure = transform_inits_failure(
      model, eiv_inits(2, 3, 1).vector("beta", {0.5, 0.6}));
  if (TypeParam::simplex)
    EXPECT_EQ(failure,
              "Error transforming variable beta: "
              "stan::io::simplex_unconstrain: Vector is not a valid simplex. "
              "sum(Vector) = 1.1, but should be 1");
  else
    EXPECT_EQ(failure, "no failure");
}

// With K = K1 beta is empty: no simplex has size 0, an unconstrained vector
// may.
TYPED_TEST(EivInits, EmptyBetaFailsOnlyAsASimplex) {
  struct sizes {
    int N, K;
  };
  // K1 is set to K in both the data and the initial values. K = 2 leaves beta0 and the other
  // vectors filled, whereas K = 0 empties them as well.
  for (sizes s : std::vector<sizes>{{2, 2}, {2, 0}}) {
    stan::io::array_var_context data = eiv_data(s.N, s.K, s.K).context();
    typename TypeParam::model model(data, 0, nullptr);
    stan::io::array_var_context inits = eiv_inits(s.N, s.K, s.K).context();
    std::vector<double> params_r;
    std::vector<int> params_i;
    if (TypeParam::simplex) {
      EXPECT_EQ(transform_inits_failure(model, eiv_inits(s.N, s.K, s.K)),
                "Error transforming variable beta: "
                "stan::io::simplex_unconstrain: Vector has size 0, but must "
                "have a non-zero size")
          << s.K;
    } else {
      model.transform_inits(inits, params_i, params_r, nullptr);
      EXPECT_EQ(params_r.size(), model.num_params_r()) << s.K;
      // Without predictors the scalar logsigma is all that remains, so the vector is exactly its
      // initial value of -1.
      if (s.K == 0) {
        EXPECT_EQ(params_r, (std::vector<double>{-1}));
      }
    }
  }
}

}  // namespace
}  // namespace velmora_test
