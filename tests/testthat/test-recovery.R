# Every model recovers known parameter values from data simulated from its
# own generative story: NUTS converges and its 90% intervals cover the truth
# at about the nominal rate.

# A well-identified case per model: moderate N, beta a true simplex in the
# simplex models, sparse in the horseshoe models (one large coefficient, one
# medium, three shrunk to about 0.01 by small local scales).
horseshoe_truth <- function(non_negative) {
  signs <- if (non_negative) 1 else c(1, -1, 1, -1, 1)
  list(beta0 = 1.5, beta2 = c(0.6, -0.4), logsigma = log(0.4),
       zvalues = signs * c(1.2, 0.8, 0.5, 0.4, 0.4), r1_global = 0.5,
       r2_global = 1, r1_local = c(2, 1.5, 0.2, 0.2, 0.2),
       r2_local = c(6, 2, 0.3, 0.5, 0.4))
}

# replicates: independent data sets, so that coverage pools enough
# intervals; iter: per chain, half of them warm-up. The horseshoe's funnels
# need small steps (adapt_delta).
recovery_cases <- list(
  model_linReg = list(
    sizes = list(N = 120L, K = 5L, K1 = 2L),
    truth = list(beta0 = c(1.5, -2), beta = c(0.5, 0.3, 0.2),
                 logsigma = log(0.5)),
    replicates = 3L, iter = 1500L, adapt_delta = 0.8),
  model_linRegUnConstr = list(
    sizes = list(N = 120L, K = 5L, K1 = 2L),
    truth = list(beta0 = c(2, -1), beta = c(0.8, -1.2, 0.3),
                 logsigma = log(0.5)),
    replicates = 3L, iter = 1500L, adapt_delta = 0.8),
  model_linRegHorseHoe = list(
    sizes = list(N = 50L, K = 6L, K1 = 1L, K2 = 2L),
    truth = horseshoe_truth(TRUE),
    replicates = 2L, iter = 1000L, adapt_delta = 0.95),
  model_linRegHorseHoeUnConstr = list(
    sizes = list(N = 50L, K = 6L, K1 = 1L, K2 = 2L),
    truth = horseshoe_truth(FALSE),
    replicates = 2L, iter = 1000L, adapt_delta = 0.95)
)

recovery_design <- function(sizes) {
  N <- sizes$N
  design <- c(sizes, list(yUncertainty = runif(N, 0.1, 0.3),
                          X = matrix(rnorm(N * sizes$K), N)))
  if (!is.null(sizes$K2)) design$X2 <- matrix(rnorm(N * sizes$K2), N)
  design
}

# Runs expr without the warnings whose text matches pattern: rstan's
# diagnostics that the tests judge themselves.
muffled <- function(expr, pattern) {
  withCallingHandlers(expr, warning = function(w)
    if (grepl(pattern, conditionMessage(w))) invokeRestart("muffleWarning"))
}

# Fitted once per model and data set, and shared by the tests below.
recovery_fits <- new.env(parent = emptyenv())

recovery_fit <- function(model, replicate = 1L) {
  key <- paste(model, replicate)
  if (is.null(recovery_fits[[key]])) {
    case <- recovery_cases[[model]]
    set.seed(100L * match(model, names(recovery_cases)) + replicate)
    design <- recovery_design(case$sizes)
    data <- simulate_data(model, case$truth, design)
    fit <- muffled(rstan::sampling(
      Velmora:::stan_model_of(model), data = data, chains = 4L,
      iter = case$iter, warmup = case$iter %/% 2L, seed = replicate,
      refresh = 0L, control = list(adapt_delta = case$adapt_delta)),
      "divergent transitions|pairs\\(\\) plot")
    truth <- c(case$truth, derived_values(model, case$truth, design))
    recovery_fits[[key]] <- list(data = data, truth = truth, fit = fit)
  }
  recovery_fits[[key]]
}

coefficients_and_scale <- c("betaAll", "logsigma")
generated <- c("log_lik", "sigmasq", "rsq")

covered <- new.env(parent = emptyenv())

for (model in names(recovery_cases)) {
  for (replicate in seq_len(recovery_cases[[model]]$replicates)) {
    test_that(paste(model, "recovers data set", replicate), {
      recovered <- recovery_fit(model, replicate)
      fit <- recovered$fit
      # sigma is a function of logsigma alone.
      checked <- setdiff(fit@model_pars, c("sigma", generated))
      summary <- rstan::monitor(as.array(fit, pars = checked), warmup = 0,
                                print = FALSE)
      expect_lt(max(summary$Rhat), 1.01)
      expect_gt(min(summary$Bulk_ESS), 400)
      divergent <- rstan::get_divergent_iterations(fit)
      expect_lte(sum(divergent), 0.02 * length(divergent))

      draws <- as.matrix(fit, pars = coefficients_and_scale)
      truth <- unlist(recovered$truth[coefficients_and_scale])
      lower <- apply(draws, 2, stats::quantile, 0.05)
      upper <- apply(draws, 2, stats::quantile, 0.95)
      covered[[paste(model, replicate)]] <- lower <= truth & truth <= upper
      # The data, not the wide priors, set every interval.
      expect_true(all(upper - lower < 1))
    })
  }
}

test_that("90% intervals cover the truth at about the nominal rate", {
  hits <- unlist(as.list(covered))
  # betaAll and logsigma of every data set.
  intervals <- vapply(recovery_cases, function(case)
    case$replicates * (case$sizes$K + sum(case$sizes$K2) + 1), numeric(1))
  expect_length(hits, sum(intervals))
  expect_gte(mean(hits), 0.8)
  expect_lte(mean(hits), 0.98)
})
