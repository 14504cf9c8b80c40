#ifndef VELMORA_MODELS_COMMON_MODULE_HPP
#define VELMORA_MODELS_COMMON_MODULE_HPP

#include <rstan/rstaninc.hpp>

#include <sstream>
#include <stdexcept>
#include <string>

namespace velmora {

// rstan's reader of sampler arguments divides by thin and has no Metropolis
// sampler behind its name: such arguments would crash R, so they are refused
// before rstan sees them, along with draw counts it cannot make sense of.
inline void refuse_unusable_sampler_arguments(SEXP args) {
  Rcpp::List arguments(args);
  auto given
      = [&](const char* name) { return arguments.containsElementNamed(name); };
  if (given("method")) {
    std::string method = Rcpp::as<std::string>(arguments["method"]);
    if (method == "optim" || method == "test_grad" || method == "variational")
      return;
  }
  const std::string algorithm
      = given("algorithm") ? Rcpp::as<std::string>(arguments["algorithm"])
                           : "NUTS";
  if (algorithm == "Metropolis")
    throw std::invalid_argument(
        "Invalid value for parameter algorithm (found Metropolis; Velmora's "
        "samplers are NUTS, HMC and Fixed_param).");
  const int iter = given("iter") ? Rcpp::as<int>(arguments["iter"]) : 2000;
  if (iter < 1) {
    std::stringstream msg;
    msg << "Invalid value for parameter iter (found " << iter
        << "; require iter >= 1).";
    throw std::invalid_argument(msg.str());
  }
  // Fixed_param ignores the warmup.
  if (given("warmup") && algorithm != "Fixed_param") {
    const int warmup = Rcpp::as<int>(arguments["warmup"]);
    if (warmup < 0 || warmup > iter) {
      std::stringstream msg;
      msg << "Invalid value for parameter warmup (found " << warmup
          << "; require 0 <= warmup <= iter = " << iter << ").";
      throw std::invalid_argument(msg.str());
    }
  }
  if (given("thin")) {
    const int thin = Rcpp::as<int>(arguments["thin"]);
    if (thin < 1) {
      std::stringstream msg;
      msg << "Invalid value for parameter thin (found " << thin
          << "; require thin >= 1).";
      throw std::invalid_argument(msg.str());
    }
  }
}

template <class Sampler>
SEXP checked_call_sampler(Sampler* sampler, SEXP args) {
  refuse_unusable_sampler_arguments(args);
  return sampler->call_sampler(args);
}

// The one R class of a model's module: rstan's sampler object over the model,
// built from (data list, seed, R function), with its fifteen methods in the
// order R code relies on.
template <class Model>
void define_sampler_class(const char* class_name) {
  typedef rstan::stan_fit<Model, boost::random::ecuyer1988> sampler;
  Rcpp::class_<sampler>(class_name)
      .template constructor<SEXP, SEXP, SEXP>()
      .method("call_sampler", &checked_call_sampler<sampler>)
      .method("param_names", &sampler::param_names)
      .method("param_names_oi", &sampler::param_names_oi)
      .method("param_fnames_oi", &sampler::param_fnames_oi)
      .method("param_dims", &sampler::param_dims)
      .method("param_dims_oi", &sampler::param_dims_oi)
      .method("update_param_oi", &sampler::update_param_oi)
      .method("param_oi_tidx", &sampler::param_oi_tidx)
      .method("grad_log_prob", &sampler::grad_log_prob)
      .method("log_prob", &sampler::log_prob)
      .method("unconstrain_pars", &sampler::unconstrain_pars)
      .method("constrain_pars", &sampler::constrain_pars)
      .method("num_pars_unconstrained", &sampler::num_pars_unconstrained)
      .method("unconstrained_param_names", &sampler::unconstrained_param_names)
      .method("constrained_param_names", &sampler::constrained_param_names);
}

}  // namespace velmora

#endif
