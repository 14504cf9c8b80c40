# Shared by the R tests: the modules' classes, simulated data and a sampler
# object per model.

plain_models <- c("model_linReg", "model_linRegUnConstr")
all_models <- Velmora:::model_names()

model_class <- function(model) Velmora:::model_class(model)

# The last K - K1 coefficients: a simplex or signed.
simulate_beta <- function(size, simplex) {
  if (simplex) {
    b <- rexp(size)
    b / sum(b)
  } else {
    rnorm(size)
  }
}

# Data simulated from the plain models' own story: beta a simplex for
# model_linReg, signed for model_linRegUnConstr.
simulate_plain <- function(N = 40L, K = 3L, K1 = 1L, simplex = TRUE,
                           seed = 1) {
  set.seed(seed)
  beta <- simulate_beta(K - K1, simplex)
  X <- matrix(rnorm(N * K), N, K)
  yUncertainty <- runif(N, 0.05, 0.2)
  sigma <- sqrt(0.3^2 + yUncertainty^2)
  y <- as.vector(X %*% c(rnorm(K1, 1), beta)) + rnorm(N, 0, sigma)
  list(N = as.integer(N), K = as.integer(K), K1 = as.integer(K1), y = y,
       yUncertainty = yUncertainty, X = X)
}

eiv_models <- c("model_linRegXU", "model_linRegUnConstrXU")

# Data simulated from the errors-in-variables story: X is a noisy reading of
# the true predictors, on which y depends.
simulate_eiv <- function(N = 10L, K = 3L, K1 = 1L, simplex = TRUE,
                         seed = 1) {
  set.seed(seed)
  beta <- simulate_beta(K - K1, simplex)
  XTRUE <- matrix(rnorm(N * K, 1, 0.5), N, K)
  xUncertaintyMatrix <- matrix(runif(N * K, 0.05, 0.15), N, K)
  X <- XTRUE + matrix(rnorm(N * K, 0, xUncertaintyMatrix), N, K)
  yUncertainty <- runif(N, 0.05, 0.2)
  sigma <- sqrt(0.3^2 + yUncertainty^2)
  y <- as.vector(XTRUE %*% c(rnorm(K1, 1), beta)) + rnorm(N, 0, sigma)
  list(N = as.integer(N), K = as.integer(K), K1 = as.integer(K1), y = y,
       yUncertainty = yUncertainty, xUncertaintyMatrix = xUncertaintyMatrix,
       X = X)
}

new_sampler <- function(model, data = simulate_plain(
                          simplex = model == "model_linReg"),
                        seed = 42L) {
  methods::new(model_class(model), data, seed, function() NULL)
}
