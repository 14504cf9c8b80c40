# Each model's generative story, written from its statistical definition
# independently of the C++: the data that the model describes, simulated
# from given values of its parameters.

model_family <- function(model) {
  switch(model,
    model_linReg = , model_linRegUnConstr = "plain",
    model_linRegHorseHoe = , model_linRegHorseHoeUnConstr = "horseshoe",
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
# holds the sizes and the known quantities: yUncertainty, X and X2.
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
    horseshoe = cbind(design$X, design$X2))
  data$y <- as.vector(predictors %*% betaAll) + rnorm(N, 0, sigma)
  data$yUncertainty <- design$yUncertainty
  data$X <- design$X
  if (family == "horseshoe") data$X2 <- design$X2
  data
}
