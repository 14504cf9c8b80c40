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

horseshoe_models <- c("model_linRegHorseHoe", "model_linRegHorseHoeUnConstr")

# Data simulated from the horseshoe models' story: a few large and some zero
# coefficients on X after the first K1, non-negative for model_linRegHorseHoe.
simulate_horseshoe <- function(N = 30L, K = 5L, K1 = 1L, K2 = 2L,
                               non_negative = TRUE, seed = 2) {
  set.seed(seed)
  beta <- c(1.5, rep(0, K - K1 - 1))
  if (!non_negative) beta <- beta * sample(c(-1, 1), K - K1, replace = TRUE)
  X <- matrix(rnorm(N * K), N, K)
  X2 <- matrix(rnorm(N * K2), N, K2)
  yUncertainty <- runif(N, 0.05, 0.2)
  sigma <- sqrt(0.3^2 + yUncertainty^2)
  y <- as.vector(X %*% c(rnorm(K1, 1), beta) + X2 %*% rnorm(K2, 0, 0.5)) +
    rnorm(N, 0, sigma)
  list(N = as.integer(N), K = as.integer(K), K2 = as.integer(K2),
       K1 = as.integer(K1), y = y, yUncertainty = yUncertainty, X = X,
       X2 = X2)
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

# The plain models' log density up to its constants, as the autodiff forms
# that rstan's log_prob() calls compute it, from the formulas.
stick_breaking <- function(free) {
  m <- length(free)
  stick <- 1
  values <- numeric(0)
  log_jacobian <- 0
  for (k in seq_len(m)) {
    z <- plogis(free[k] - log(m - k + 1))
    log_jacobian <- log_jacobian + log(stick) + log(z) + log1p(-z)
    values <- c(values, stick * z)
    stick <- stick - stick * z
  }
  list(values = c(values, stick), log_jacobian = log_jacobian)
}

plain_log_density <- function(data, upars, simplex, jacobian) {
  K1 <- data$K1
  free <- data$K - K1 - simplex
  beta0 <- upars[seq_len(K1)]
  beta <- upars[K1 + seq_len(free)]
  log_jacobian <- 0
  if (simplex) {
    point <- stick_breaking(beta)
    beta <- point$values
    log_jacobian <- point$log_jacobian
  }
  logsigma <- upars[K1 + free + 1]
  sigma <- sqrt(exp(logsigma)^2 + data$yUncertainty^2)
  mu <- as.vector(data$X %*% c(beta0, beta))
  -2 * log1p(logsigma^2 / 3) - sum(log1p(beta0^2 / 100)) -
    2 * sum(log1p(beta^2 / 75)) +
    sum(-log(sigma) - 0.5 * ((data$y - mu) / sigma)^2) +
    if (jacobian) log_jacobian else 0
}

# Data of a model whose sizes all differ (N = 5 unless asked, K = 3, K1 = 1
# and K2 = 2), so that a size can be told by the items it shapes.
small_data <- function(model, N = 5L) {
  if (model %in% horseshoe_models) {
    simulate_horseshoe(N = N, K = 3L, K1 = 1L, K2 = 2L,
                       non_negative = model == "model_linRegHorseHoe")
  } else if (model %in% eiv_models) {
    simulate_eiv(N = N, K = 3L, K1 = 1L, simplex = model == "model_linRegXU")
  } else {
    simulate_plain(N = N, K = 3L, K1 = 1L, simplex = model == "model_linReg")
  }
}

# The parameters that carry a constraint, which a value of -1 breaks.
constrained_parameters <- list(
  model_linReg = "beta",
  model_linRegUnConstr = character(),
  model_linRegHorseHoe = c("zvalues", "r1_global", "r2_global", "r1_local",
                           "r2_local"),
  model_linRegHorseHoeUnConstr = c("r1_global", "r2_global", "r1_local",
                                   "r2_local"),
  model_linRegXU = "beta",
  model_linRegUnConstrXU = character())
