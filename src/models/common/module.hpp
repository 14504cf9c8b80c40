#ifndef VELMORA_MODELS_COMMON_MODULE_HPP
#define VELMORA_MODELS_COMMON_MODULE_HPP

#include <rstan/rstaninc.hpp>

namespace velmora {

// The one R class of a model's module: rstan's sampler object over the model,
// built from (data list, seed, R function), with its fifteen methods in the
// order R code relies on.
template <class Model>
void define_sampler_class(const char* class_name) {
  typedef rstan::stan_fit<Model, boost::random::ecuyer1988> sampler;
  Rcpp::class_<sampler>(class_name)
      .template constructor<SEXP, SEXP, SEXP>()
      .method("call_sampler", &sampler::call_sampler)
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
