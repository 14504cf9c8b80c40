# Each model's generative story, written from its statistical definition
# independently of the C++: its prior, and the data that it describes,
# simulated from given values of its parameters. The recovery tests simulate
# from chosen values, the simulation-based calibration (validation/sbc.R)
# from the prior.

model_family <- function(model) {
  switch(model,
    model_linReg = , model_linRegUnConstr = "plain",
    model_linRegHorseHoe = , model_linRegHorseHoeUnConstr = "horseshoe",
    model_linRegXU = , model_linRegUnConstrXU = "errors_in_variables",
    stop("no generative story for ", model))
}

observation_scale <- function(logsigma, yUncertainty) {
  sqrt(exp(logsigma)^2 + yUncertainty^2)
}

# The transformed parameters that the story needs besides the parameters:
# the coefficients, and the horseshoe's scales.
derived_values <- function(model, truth, design) {
  if (model_family(model) != "horseshoe")
    return(list(betaAll = c(truth$beta0, truth$beta)))
  lambda <- truth$r1_local * sqrt(truth$r2_local)
  tau <- truth$r1_global * sqrt(truth$r2_global) *
    sqrt(exp(truth$logsigma)^2 + mean(design$yUncertainty^2))
  beta <- truth$zvalues * lambda * tau
  list(tau = tau, lambda = lambda, beta = beta,
       betaAll = c(truth$beta0, beta, truth$beta2))
}

# The data list of one draw from the model given all its parameters. design
# holds the sizes and the known quantities: yUncertainty, and X (and X2) or,
# in the errors-in-variables models, xUncertaintyMatrix: there X is drawn as
# the noisy reading of the latent truth$XTRUE, on which y depends.
simulate_data <- function(model, truth, design) {
  family <- model_family(model)
  N <- design$N
  betaAll <- derived_values(model, truth, design)$betaAll
  sigma <- observation_scale(truth$logsigma, design$yUncertainty)
  data <- list(N = as.integer(N), K = as.integer(design$K))
  if (family == "horseshoe") data$K2 <- as.integer(design$K2)
  data$K1 <- as.integer(design$K1)
  predictors <- switch(family,
    plain = design$X,
    horseshoe = cbind(design$X, design$X2),
    errors_in_variables = truth$XTRUE)
  data$y <- as.vector(predictors %*% betaAll) + rnorm(N, 0, sigma)
  data$yUncertainty <- design$yUncertainty
  if (family == "errors_in_variables") {
    data$xUncertaintyMatrix <- design$xUncertaintyMatrix
    data$X <- truth$XTRUE + matrix(
      rnorm(N * design$K, 0, design$xUncertaintyMatrix + 1e-4), N)
  } else {
    data$X <- design$X
  }
  if (family == "horseshoe") data$X2 <- design$X2
  data
}

# The latent predictors of the errors-in-variables models: column k of N
# draws from normal(mu_x[k], exp(log_sigma_x[k])).
draw_latent <- function(N, mu_x, log_sigma_x) {
  K <- length(mu_x)
  matrix(rnorm(N * K, rep(mu_x, each = N), rep(exp(log_sigma_x), each = N)),
         N, K)
}

# Draws of Student-t(nu, 0, s), of the positive half of normal(0, 1) and of
# inverse-gamma(0.5, 0.5).
rt_scaled <- function(n, nu, s) s * rt(n, nu)
rhalfnormal <- function(n) abs(rnorm(n))
rinvgamma_half <- function(n) 1 / rgamma(n, shape = 0.5, rate = 0.5)

# A simplex of size m under the prior that the simplex models put on it: the
# uniform density on the simplex times the Student-t(3, 0, 5) density of each
# element, by rejection from the uniform (flat Dirichlet). The acceptance
# ratio, the product of (1 + b^2 / 75)^-2 over the elements, is at least 0.97.
rsimplex_prior <- function(m) {
  repeat {
    b <- rexp(m)
    b <- b / sum(b)
    if (runif(1) < prod((1 + b^2 / 75)^-2)) return(b)
  }
}

# One draw of all the parameters of a model from its prior; in the
# errors-in-variables models the latent XTRUE too.
draw_prior <- function(model, design) {
  K <- design$K
  K1 <- design$K1
  shrunk <- K - K1
  coefficients <- function(simplex) {
    list(beta0 = rt_scaled(K1, 1, 10),
         beta = if (simplex) rsimplex_prior(shrunk)
                else rt_scaled(shrunk, 3, 5),
         logsigma = rt(1, 3))
  }
  switch(model,
    model_linReg = coefficients(TRUE),
    model_linRegUnConstr = coefficients(FALSE),
    model_linRegHorseHoe = , model_linRegHorseHoeUnConstr = list(
      beta0 = rt_scaled(K1, 1, 5),
      beta2 = rt_scaled(design$K2, 3,
                        if (model == "model_linRegHorseHoe") 0.5 else 5),
      logsigma = rt(1, 3),
      zvalues = if (model == "model_linRegHorseHoe") rhalfnormal(shrunk)
                else rnorm(shrunk),
      r1_global = rhalfnormal(1), r2_global = rinvgamma_half(1),
      r1_local = rhalfnormal(shrunk), r2_local = rinvgamma_half(shrunk)),
    model_linRegXU = , model_linRegUnConstrXU = {
      truth <- coefficients(model == "model_linRegXU")
      truth$mu_x <- rt_scaled(K, 1, 10)
      truth$log_sigma_x <- rt_scaled(K, 3, 5)
      truth$XTRUE <- draw_latent(design$N, truth$mu_x, truth$log_sigma_x)
      truth
    },
    stop("no prior for ", model))
}
