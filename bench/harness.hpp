#ifndef VELMORA_BENCH_HARNESS_HPP
#define VELMORA_BENCH_HARNESS_HPP

// Times one model at one size against its reference formulation and its
// floor. Include after the model's header, which configures Eigen.

#include <benchmark/benchmark.h>
#include <boost/random/additive_combine.hpp>
#include <stan/model/log_prob_grad.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora_bench {

// The sizes of the table; K1 = 1 throughout, K2 = 4 in the horseshoe pair.
const std::vector<int> observation_counts = {100, 1000, 10000};
// N K latent values make larger sizes pointless for errors in variables.
const std::vector<int> errors_in_variables_observation_counts
    = {100, 300, 1000};
const std::vector<int> predictor_counts = {4, 16};

// Compares the model's value and gradient with those of a formulation it is
// timed against; a disagreement is printed and fails the run.
void check_agreement(const std::string& what, double model_value,
                     const std::vector<double>& model_gradient, double value,
                     const std::vector<double>& gradient);

void add_benchmark(const std::string& name,
                   std::function<void(benchmark::State&)> body);

// A row of the table; floor_target is 0 where the size has no target.
void add_row(const std::string& case_name, const std::string& model, int N,
             int K, double floor_target);

// What a reference formulation or a floor holds: the data set of its case.
template <class Data>
class shares_data {
 public:
  explicit shares_data(std::shared_ptr<const Data> data)
      : data_(std::move(data)) {}

 protected:
  const Data& data() const { return *data_; }

 private:
  std::shared_ptr<const Data> data_;
};

// What log_prob_grad costs by itself for a model of count parameters: its
// log density is the sum of its parameters, one node. Every model's gradient
// costs this much on top of its own work: creating a node for each
// parameter, calling it in the reverse pass, reading its adjoint back.
class bookkeeping_model {
 public:
  explicit bookkeeping_model(size_t count) : count_(count) {}

  size_t num_params_r() const { return count_; }

  template <bool propto, bool jacobian, typename T>
  T log_prob(std::vector<T>& params_r, std::vector<int>&,
             std::ostream* = nullptr) const {
    return stan::math::sum(params_r);
  }

 private:
  size_t count_;
};

// A model at one size: the model, the reference formulation (a class with
// num_params_r and the autodiff log_prob, as a hand-written model has), the
// floor (value and gradient by hand on doubles), the unconstrained point
// everything is evaluated at and the bound on model/floor at this size.
template <class Model, class Reference, class Floor>
struct bench_case {
  std::string model_name;
  int N;
  int K;
  double floor_target;
  Model model;
  Reference reference;
  Floor floor;
  std::vector<double> point;

  std::string name() const {
    return model_name + "/N:" + std::to_string(N) + "/K:" + std::to_string(K);
  }
};

template <class Case>
void check_case(const Case& c) {
  std::vector<double> u = c.point;
  std::vector<int> params_i;
  std::vector<double> model_gradient, reference_gradient, floor_gradient;
  const double model_value = stan::model::log_prob_grad<true, true>(
      c.model, u, params_i, model_gradient);
  const double reference_value = stan::model::log_prob_grad<true, true>(
      c.reference, u, params_i, reference_gradient);
  const double floor_value = c.floor(u, floor_gradient);
  check_agreement(c.name() + " reference", model_value, model_gradient,
                  reference_value, reference_gradient);
  check_agreement(c.name() + " floor", model_value, model_gradient, floor_value,
                  floor_gradient);
}

// The gradient that the samplers take, of the model or of its reference.
template <class Case, class Model>
void time_gradient(benchmark::State& state, const Case& c, const Model& model) {
  std::vector<double> u = c.point, gradient;
  std::vector<int> params_i;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        stan::model::log_prob_grad<true, true>(model, u, params_i, gradient));
}

// The five timings of a case, side by side in the table.
template <class Case>
void register_case(std::shared_ptr<const Case> c) {
  check_case(*c);
  add_row(c->name(), c->model_name, c->N, c->K, c->floor_target);
  const std::string prefix = c->name() + "/";
  add_benchmark(prefix + "gradient", [c](benchmark::State& state) {
    time_gradient(state, *c, c->model);
  });
  add_benchmark(prefix + "reference", [c](benchmark::State& state) {
    time_gradient(state, *c, c->reference);
  });
  add_benchmark(prefix + "bookkeeping", [c](benchmark::State& state) {
    time_gradient(state, *c, bookkeeping_model(c->point.size()));
  });
  add_benchmark(prefix + "floor", [c](benchmark::State& state) {
    std::vector<double> gradient;
    for (auto _ : state)
      benchmark::DoNotOptimize(c->floor(c->point, gradient));
  });
  add_benchmark(prefix + "log_prob", [c](benchmark::State& state) {
    std::vector<double> u = c->point;
    std::vector<int> params_i;
    for (auto _ : state)
      benchmark::DoNotOptimize(
          c->model.template log_prob<false, true>(u, params_i));
  });
  add_benchmark(prefix + "write_array", [c](benchmark::State& state) {
    std::vector<double> u = c->point, vars;
    std::vector<int> params_i;
    boost::ecuyer1988 rng(0);
    for (auto _ : state) {
      c->model.write_array(rng, u, params_i, vars, true, true);
      benchmark::DoNotOptimize(vars.data());
    }
  });
}

template <class Model, class Reference, class Floor>
void register_case(const std::string& model_name, int N, int K,
                   double floor_target, Model model, Reference reference,
                   Floor floor, std::vector<double> point) {
  typedef bench_case<Model, Reference, Floor> case_t;
  register_case(std::make_shared<const case_t>(
      case_t{model_name, N, K, floor_target, std::move(model),
             std::move(reference), std::move(floor), std::move(point)}));
}

// Registered from main, pair by pair, in the order of the table.
void register_plain();
void register_horseshoe();
void register_errors_in_variables();

}  // namespace velmora_bench

#endif
