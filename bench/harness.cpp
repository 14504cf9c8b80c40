// The benchmark run: registers every model at every size, checks that the
// formulations agree, times them and prints the table of medians and
// ratios.
#include "harness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

namespace velmora_bench {
namespace {

// Runs the benchmark from registration to the printed table. Registering a case first compares the
// model with its reference and its floor, then records a table row and its timings; main times
// nothing if a comparison failed. During the run the reporter collects medians and coefficients of
// variation under each benchmark's name, and at the end it joins them to the rows by the case name
// as prefix. The rows and the count of disagreements are shared state filled during registration,
// so all registering must precede the run.
struct table_row {
  std::string case_name;
  std::string model;
  int N;
  int K;
  double floor_target;  // 0 where the size has no target
};

// The table is created on first use and keeps the order of registration, which is also the order
// in which its lines are printed.
std::vector<table_row>& rows() {
  static std::vector<table_row> table;
  return table;
}

int disagreements = 0;

// These must match the suffixes that register_case gives its benchmarks, as they are the keys for
// the largest cv. The bookkeeping timing is not among them, so its spread does not enter that
// column.
const char* const forms[]
    = {"gradient", "reference", "floor", "log_prob", "write_array"};

// The console output as usual, and the medians collected for the table.
class table_reporter : public benchmark::ConsoleReporter {
 public:
  explicit table_reporter(std::string table_file)
      : ConsoleReporter(OO_Tabular), table_file_(std::move(table_file)) {}

  // With several repetitions, the individual runs match none of the branches below and only their
  // aggregates are stored.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred)
        continue;
      // The function name leaves out the aggregate suffix, so the median and the cv of one
      // benchmark land under the same key.
      const std::string name = run.run_name.function_name;
      // A single repetition stands for its own median.
      if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
        median_[name] = run.GetAdjustedCPUTime();
      else if (run.aggregate_name == "median")
        median_[name] = run.GetAdjustedCPUTime();
      else if (run.aggregate_name == "cv")
        cv_[name] = run.cpu_accumulated_time;  // a fraction, not a time
    }
  }

  // The library calls this once the runs are over, so the medians are complete when the table is
  // written.
  void Finalize() override {
    std::ostringstream table;
    write_table(table);
    std::cout << '\n' << table.str();
    if (!table_file_.empty())
      std::ofstream(table_file_) << table.str();
  }

 private:
  // A benchmark that was not run, for instance because of a filter, gives NaN, which write_table
  // relies on to recognise it.
  double median(const std::string& name) const {
    auto found = median_.find(name);
    return found == median_.end() ? NAN : found->second;
  }

  void write_table(std::ostream& out) const {
    out << "Gradient of log_prob<true, true, var> through log_prob_grad, "
           "medians of CPU time in microseconds, on "
        << std::thread::hardware_concurrency() << " cores.\n\n"
        << "| model | N | K | gradient | reference | floor | "
           "model/reference | model/floor | bookkeeping | "
           "(model - bookkeeping)/floor | log_prob double | write_array | "
           "largest cv |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    int reference_misses = 0, floor_misses = 0, floor_targets = 0;
    double worst_reference = 0;
    for (const table_row& row : rows()) {
      const std::string prefix = row.case_name + "/";
      const double gradient = median(prefix + "gradient");
      // NaN survives multiplication, so one test covers all three timings. A missing bookkeeping,
      // log_prob or write_array median does not drop the row; it prints as nan.
      if (std::isnan(gradient * median(prefix + "reference")
                     * median(prefix + "floor")))
        continue;  // not timed in full in this run
      const double to_reference = gradient / median(prefix + "reference");
      const double to_floor = gradient / median(prefix + "floor");
      double largest_cv = 0;
      for (const char* form : forms) {
        auto cv = cv_.find(prefix + form);
        if (cv != cv_.end())
          largest_cv = std::max(largest_cv, cv->second);
      }
      worst_reference = std::max(worst_reference, to_reference);
      // The comparison yields 0 or 1, and its negated form counts a NaN ratio as a miss.
      reference_misses += !(to_reference <= 1.0);
      if (row.floor_target > 0) {
        ++floor_targets;
        floor_misses += !(to_floor <= row.floor_target);
      }
      // For a gradient of 12, a bookkeeping cost of 2 and a floor of 5, model/floor is 2.40 and
      // the ratio without bookkeeping is 2.00.
      const double bookkeeping = median(prefix + "bookkeeping");
      char line[512];
      std::snprintf(line, sizeof line,
                    "| %s | %d | %d | %.1f | %.1f | %.1f | %.2f | %.2f%s | "
                    "%.1f | %.2f | %.1f | %.1f | %.1f%% |\n",
                    row.model.c_str(), row.N, row.K, gradient,
                    median(prefix + "reference"), median(prefix + "floor"),
                    to_reference, to_floor,
                    row.floor_target > 0 ? " (target)" : "", bookkeeping,
                    (gradient - bookkeeping) / median(prefix + "floor"),
                    median(prefix + "log_prob"), median(prefix + "write_array"),
                    100 * largest_cv);
      out << line;
    }
    out << "\nmodel/reference <= 1.0 at every size: "
        << (reference_misses == 0 ? "met" : "NOT met") << " (largest "
        << worst_reference << ", " << reference_misses << " sizes above)\n"
        << "model/floor at the largest N (<= 2.0 plain and horseshoe, <= 3.0 "
           "errors in variables): "
        << (floor_misses == 0 ? "met" : "NOT met") << " ("
        << floor_targets - floor_misses << " of " << floor_targets << ")\n";
  }

  std::string table_file_;
  std::map<std::string, double> median_;
  std::map<std::string, double> cv_;
};

}  // namespace

void add_row(const std::string& case_name, const std::string& model, int N,
             int K, double floor_target) {
  rows().push_back({case_name, model, N, K, floor_target});
}

void add_benchmark(const std::string& name,
                   std::function<void(benchmark::State&)> body) {
  // The unit set here is what GetAdjustedCPUTime converts to, so it has to stay in step with the
  // microseconds named in the table's heading.
  benchmark::RegisterBenchmark(name.c_str(), body)
      ->Unit(benchmark::kMicrosecond);
}

// Values to a relative 1e-9; each partial to 1e-8 of the largest one, so
// that rounding in sums of many terms passes and a wrong partial does not.
void check_agreement(const std::string& what, double model_value,
                     const std::vector<double>& model_gradient, double value,
                     const std::vector<double>& gradient) {
  std::ostringstream problems;
  // The 1 makes the tolerance absolute near zero: a value of -2000 allows a difference of
  // 2.001e-6, a value of 0 allows 1e-9. Negating the test makes NaN count as a disagreement.
  if (!(std::fabs(model_value - value) <= 1e-9 * (1 + std::fabs(value))))
    problems << " value " << model_value << " against " << value << ';';
  // Gradients of different lengths are reported without comparing partials, since the loop below
  // indexes both by the same i.
  if (model_gradient.size() != gradient.size()) {
    problems << " gradient of " << model_gradient.size() << " against "
             << gradient.size() << ';';
  } else {
    double largest = 0;
    for (double g : gradient)
      largest = std::max(largest, std::fabs(g));
    for (size_t i = 0; i < gradient.size(); ++i)
      if (!(std::fabs(model_gradient[i] - gradient[i])
            <= 1e-8 * (1 + largest))) {
        problems << " partial " << i << ' ' << model_gradient[i] << " against "
                 << gradient[i] << ';';
        // The first wrong partial is enough to fail the comparison and keeps the message short.
        break;
      }
  }
  if (!problems.str().empty()) {
    // Counts comparisons, not problems: a wrong value and a wrong partial in one call add 1.
    ++disagreements;
    std::cerr << what << " disagrees with the model:" << problems.str() << '\n';
  }
}

}  // namespace velmora_bench

int main(int argc, char** argv) {
  std::string table_file;
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    // The table option is taken out before the library parses the rest; 8 is the length of its
    // prefix, so what follows is the file name.
    if (std::strncmp(argv[i], "--table=", 8) == 0)
      table_file = argv[i] + 8;
    else
      arguments.push_back(argv[i]);
  }
  int count = arguments.size();
  benchmark::Initialize(&count, arguments.data());
  velmora_bench::register_plain();
  velmora_bench::register_horseshoe();
  velmora_bench::register_errors_in_variables();
  // Tested after all three pairs are registered, so one run prints every disagreement before it
  // stops.
  if (velmora_bench::disagreements > 0) {
    std::cerr << velmora_bench::disagreements
              << " comparisons disagree: nothing timed.\n";
    return 1;
  }
  velmora_bench::table_reporter reporter(table_file);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
