# Shared by the R tests: the modules' classes, simulated data and a sampler
# object per model.

plain_models <- c("model_linReg", "model_linRegUnConstr")
all_models <- Velmora:::model_names()

model_class <- function(model) Velmora:::model_class(model)

# Data simulated from the plain models' own story: beta a simplex for
# model_linReg, signed for model_linRegUnConstr.
simulate_plain <- function(N = 40L, K = 3L, K1 = 1L, simplex = TRUE,
                           seed = 1) {
  set.seed(seed)
  beta <- if (simplex) {
    b <- rexp(K - K1)
    b / sum(b)
  } else {
    rnorm(K - K1)
  }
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

new_sampler <- function(model, data = simulate_plain(
                          simplex = model == "model_linReg"),
                        seed = 42L) {
  methods::new(model_class(model), data, seed, function() NULL)
}
