/*
 * Exposes the model with simplex coefficients to R through Rcpp.
 */
#include "model_linRegXU.hpp"
#include "../common/module.hpp"

RCPP_MODULE(stan_fit4linRegXU_mod) {
  velmora::define_sampler_class<model_linRegXU_namespace::model_linRegXU>(
      "model_linRegXU");
}
