#ifndef VELMORA_MODELS_COMMON_MODULE_HPP
#define VELMORA_MODELS_COMMON_MODULE_HPP

#include <rstan/rstaninc.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

template <typename T>
std::string invalid_value(const char* name, const T& found,
                          const std::string& requirement) {
  std::stringstream msg;
  msg << "Invalid value for parameter " << name << " (found " << found
      << "; require " << requirement << ").";
  return msg.str();
}

// rstan's reader of sampler arguments divides by thin, has no Metropolis
// sampler behind its name and leaves an unknown metric unset; Stan's L-BFGS
// reads its history without any entry; Boost's uniform draw of random initial
// values never ends (NaN) or recurses without end (infinity) on an infinite
// radius. Such arguments would crash or hang R, so they are refused before
// rstan sees them, along with draw counts it cannot make sense of.
inline void refuse_unusable_sampler_arguments(SEXP args) {
  Rcpp::List arguments(args);
  auto given
      = [&](const char* name) { return arguments.containsElementNamed(name); };
  if (given("init_r")) {
    const double init_r = Rcpp::as<double>(arguments["init_r"]);
    // A radius of 0 or less means zeros.
    if (!(init_r <= 0) && !std::isfinite(init_r))
      throw std::invalid_argument(
          invalid_value("init_r", init_r, "a finite init_r"));
  }
  const std::string method = given("method")
                                 ? Rcpp::as<std::string>(arguments["method"])
                                 : "sampling";
  if (method == "optim") {
    const std::string algorithm
        = given("algorithm") ? Rcpp::as<std::string>(arguments["algorithm"])
                             : "LBFGS";
    if (algorithm == "LBFGS" && given("history_size")) {
      const int history_size = Rcpp::as<int>(arguments["history_size"]);
      if (history_size < 1)
        throw std::invalid_argument(
            invalid_value("history_size", history_size, "history_size >= 1"));
    }
    return;
  }
  if (method == "test_grad" || method == "variational")
    return;
  const std::string algorithm
      = given("algorithm") ? Rcpp::as<std::string>(arguments["algorithm"])
                           : "NUTS";
  if (algorithm == "Metropolis")
    throw std::invalid_argument(
        "Invalid value for parameter algorithm (found Metropolis; Velmora's "
        "samplers are NUTS, HMC and Fixed_param).");
  const int iter = given("iter") ? Rcpp::as<int>(arguments["iter"]) : 2000;
  if (iter < 1)
    throw std::invalid_argument(invalid_value("iter", iter, "iter >= 1"));
  // Fixed_param ignores the warmup.
  if (given("warmup") && algorithm != "Fixed_param") {
    const int warmup = Rcpp::as<int>(arguments["warmup"]);
    if (warmup < 0 || warmup > iter)
      throw std::invalid_argument(invalid_value(
          "warmup", warmup, "0 <= warmup <= iter = " + std::to_string(iter)));
  }
  if (given("thin")) {
    const int thin = Rcpp::as<int>(arguments["thin"]);
    if (thin < 1)
      throw std::invalid_argument(invalid_value("thin", thin, "thin >= 1"));
  }
  if ((algorithm == "NUTS" || algorithm == "HMC") && given("control")) {
    Rcpp::List control(static_cast<SEXP>(arguments["control"]));
    if (control.containsElementNamed("metric")) {
      const std::string metric = Rcpp::as<std::string>(control["metric"]);
      if (metric != "unit_e" && metric != "diag_e" && metric != "dense_e")
        throw std::invalid_argument(
            invalid_value("metric", metric, "unit_e, diag_e or dense_e"));
    }
  }
}

// rstan's methods turn their exceptions into R errors themselves, and R's
// error then jumps over the C++ frames of Rcpp's method call, skipping the
// destructor that releases Rcpp's hold on the object: every failed call kept
// its object, data and all, for the rest of the session. Under R's unwind
// protection the jump crosses those frames as a C++ exception and resumes as
// the same R error beyond them. Only methods that catch all their exceptions
// run so: no C++ exception may cross R's frames.
template <class Sampler, SEXP (Sampler::*method)(SEXP)>
SEXP unwound(Sampler* sampler, SEXP a) {
  return Rcpp::unwindProtect([&] { return (sampler->*method)(a); });
}

template <class Sampler, SEXP (Sampler::*method)(SEXP, SEXP)>
SEXP unwound(Sampler* sampler, SEXP a, SEXP b) {
  return Rcpp::unwindProtect([&] { return (sampler->*method)(a, b); });
}

template <class Sampler, SEXP (Sampler::*method)(SEXP, SEXP, SEXP)>
SEXP unwound(Sampler* sampler, SEXP a, SEXP b, SEXP c) {
  return Rcpp::unwindProtect([&] { return (sampler->*method)(a, b, c); });
}

template <class Sampler>
SEXP checked_call_sampler(Sampler* sampler, SEXP args) {
  refuse_unusable_sampler_arguments(args);
  return unwound<Sampler, &Sampler::call_sampler>(sampler, args);
}

// rstan's sampler object counts the values of a draw, lp__ among them, in 32
// bits, and keeps a flat name and an index for each, built one at a time: a
// model too large for either (N = 0 lets K be any size) would crash R
// halfway, so it is refused before rstan starts. About 100 bytes are kept
// per value, measured; the allocation probe asks for more, for the copies
// made on the way.
constexpr unsigned long long sampler_bytes_per_value = 256;

template <class Model>
void refuse_oversized_draws(const Model& model) {
  std::vector<std::string> names;
  std::vector<std::vector<size_t> > dims;
  model.get_param_names(names);
  model.get_dims(dims);
  unsigned long long values = 1;
  unsigned long long largest = 0;
  std::string largest_name;
  for (size_t i = 0; i < dims.size(); ++i) {
    unsigned long long count = 1;
    for (size_t d : dims[i])
      count *= d;
    values += count;
    if (count > largest) {
      largest = count;
      largest_name = names[i];
    }
  }
  std::stringstream size;
  size << Model::Program::model_name() << ": a draw would hold " << values
       << " values, " << largest << " of them in " << largest_name;
  if (values > std::numeric_limits<unsigned int>::max())
    throw std::length_error(size.str()
                            + "; rstan's sampler counts at most 4294967295");
  void* probe = std::malloc(values * sampler_bytes_per_value);
  if (probe == nullptr)
    throw std::length_error(size.str()
                            + "; rstan's sampler cannot allocate their names");
  std::free(probe);
}

// Rcpp's test of the constructor's arguments, which throws where rstan's
// constructor would crash: the model is built once here, for its sizes, and
// dropped before rstan builds its own.
template <class Model>
bool sampler_fits_in_memory(SEXP* args, int nargs) {
  if (nargs != 3)
    return false;
  rstan::io::rlist_ref_var_context data(args[0]);
  const Model model(data, Rcpp::as<boost::uint32_t>(args[1]), nullptr);
  refuse_oversized_draws(model);
  return true;
}

// The one R class of a model's module: rstan's sampler object over the model,
// built from (data list, seed, R function), with its fifteen methods in the
// order R code relies on.
template <class Model>
void define_sampler_class(const char* class_name) {
  typedef rstan::stan_fit<Model, boost::random::ecuyer1988> sampler;
  Rcpp::class_<sampler>(class_name)
      .template constructor<SEXP, SEXP, SEXP>("",
                                              &sampler_fits_in_memory<Model>)
      .method("call_sampler", &checked_call_sampler<sampler>)
      .method("param_names", &sampler::param_names)
      .method("param_names_oi", &sampler::param_names_oi)
      .method("param_fnames_oi", &sampler::param_fnames_oi)
      .method("param_dims", &sampler::param_dims)
      .method("param_dims_oi", &sampler::param_dims_oi)
      .method("update_param_oi", &sampler::update_param_oi)
      .method("param_oi_tidx", &unwound<sampler, &sampler::param_oi_tidx>)
      .method("grad_log_prob", &unwound<sampler, &sampler::grad_log_prob>)
      .method("log_prob", &unwound<sampler, &sampler::log_prob>)
      .method("unconstrain_pars", &unwound<sampler, &sampler::unconstrain_pars>)
      .method("constrain_pars", &unwound<sampler, &sampler::constrain_pars>)
      .method("num_pars_unconstrained", &sampler::num_pars_unconstrained)
      .method("unconstrained_param_names",
              &unwound<sampler, &sampler::unconstrained_param_names>)
      .method("constrained_param_names",
              &unwound<sampler, &sampler::constrained_param_names>);
}

}  // namespace velmora

#endif
