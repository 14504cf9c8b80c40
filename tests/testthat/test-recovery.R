# Every model recovers known parameter values from data simulated from its
# own generative story: NUTS converges and its 90% intervals cover the truth
# at about the nominal rate, L-BFGS lands on the posterior mode, ADVI's means
# lie near NUTS's, and log_lik feeds loo.

# A well-identified case per model: moderate N, beta a true simplex in the
# simplex models, sparse in the horseshoe models (one large coefficient, one
# medium, three shrunk to about 0.01 by small local scales), and in the
# errors-in-variables models a latent XTRUE drawn from its population and
# observed with the known uncertainty.
horseshoe_truth <- function(non_negative) {
  signs <- if (non_negative) 1 else c(1, -1, 1, -1, 1)
  list(beta0 = 1.5, beta2 = c(0.6, -0.4), logsigma = log(0.4),
       zvalues = signs * c(1.2, 0.8, 0.5, 0.4, 0.4), r1_global = 0.5,
       r2_global = 1, r1_local = c(2, 1.5, 0.2, 0.2, 0.2),
       r2_local = c(6, 2, 0.3, 0.5, 0.4))
}

eiv_truth <- function(beta) {
  list(beta0 = 1.2, beta = beta, logsigma = log(0.4),
       mu_x = c(1, -0.5, 0.5, 2), log_sigma_x = log(c(1, 1.5, 0.8, 1.2)))
}

# replicates: independent data sets, so that coverage pools enough
# intervals; iter: per chain, half of them warm-up. The horseshoe's funnels
# need small steps (adapt_delta), and the heavy tails of its scales longer
# chains: with 500 draws a chain, R-hat lands on either side of 1.01 as the
# seed or the rounding of the gradient changes. start: where L-BFGS and ADVI
# begin. Without the Jacobian the horseshoe's density also peaks where the
# local scales of all but the largest coefficients vanish and sigma absorbs
# the signal; from random initial values both fall there about half the
# time, so they start from the posterior median. advi: ADVI's family; the
# horseshoe's scales are strongly correlated, which mean-field cannot
# represent. advi_within: how many posterior sds ADVI's means may lie from
# NUTS's. In the errors-in-variables models logsigma's posterior has a long
# lower tail, which neither family's Gaussian follows: its mean of logsigma
# lies 1.2 to 1.5 sds above NUTS's.
recovery_cases <- list(
  model_linReg = list(
    sizes = list(N = 120L, K = 5L, K1 = 2L),
    truth = list(beta0 = c(1.5, -2), beta = c(0.5, 0.3, 0.2),
                 logsigma = log(0.5)),
    replicates = 3L, iter = 1500L, adapt_delta = 0.8,
    start = "random", advi = "meanfield", advi_within = 1),
  model_linRegUnConstr = list(
    sizes = list(N = 120L, K = 5L, K1 = 2L),
    truth = list(beta0 = c(2, -1), beta = c(0.8, -1.2, 0.3),
                 logsigma = log(0.5)),
    replicates = 3L, iter = 1500L, adapt_delta = 0.8,
    start = "random", advi = "meanfield", advi_within = 1),
  model_linRegHorseHoe = list(
    sizes = list(N = 50L, K = 6L, K1 = 1L, K2 = 2L),
    truth = horseshoe_truth(TRUE),
    replicates = 2L, iter = 2000L, adapt_delta = 0.99,
    start = "median", advi = "fullrank", advi_within = 1),
  model_linRegHorseHoeUnConstr = list(
    sizes = list(N = 50L, K = 6L, K1 = 1L, K2 = 2L),
    truth = horseshoe_truth(FALSE),
    replicates = 2L, iter = 2000L, adapt_delta = 0.99,
    start = "median", advi = "fullrank", advi_within = 1),
  model_linRegXU = list(
    sizes = list(N = 50L, K = 4L, K1 = 1L),
    truth = eiv_truth(c(0.6, 0.3, 0.1)),
    replicates = 2L, iter = 1500L, adapt_delta = 0.8,
    start = "random", advi = "meanfield", advi_within = 2),
  model_linRegUnConstrXU = list(
    sizes = list(N = 50L, K = 4L, K1 = 1L),
    truth = eiv_truth(c(1, -0.8, 0.5)),
    replicates = 2L, iter = 1500L, adapt_delta = 0.8,
    start = "random", advi = "meanfield", advi_within = 2)
)

recovery_design <- function(model, sizes) {
  N <- sizes$N
  cells <- N * sizes$K
  design <- c(sizes, list(yUncertainty = runif(N, 0.1, 0.3)))
  if (model_family(model) == "errors_in_variables")
    design$xUncertaintyMatrix <- matrix(runif(cells, 0.1, 0.3), N)
  else
    design$X <- matrix(rnorm(cells), N)
  if (!is.null(sizes$K2)) design$X2 <- matrix(rnorm(N * sizes$K2), N)
  design
}

# Runs expr without the warnings whose text matches pattern: rstan's
# diagnostics that the tests judge themselves. Trees of the maximum depth cost
# time, not accuracy: R-hat and ESS judge the draws.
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
    design <- recovery_design(model, case$sizes)
    truth <- case$truth
    if (!is.null(truth$mu_x))
      truth$XTRUE <- draw_latent(design$N, truth$mu_x, truth$log_sigma_x)
    data <- simulate_data(model, truth, design)
    fit <- muffled(rstan::sampling(
      Velmora:::stan_model_of(model), data = data, chains = 4L,
      iter = case$iter, warmup = case$iter %/% 2L, seed = replicate,
      refresh = 0L, control = list(adapt_delta = case$adapt_delta)),
      "divergent transitions|pairs\\(\\) plot|maximum treedepth")
    truth <- c(truth, derived_values(model, truth, design))
    recovery_fits[[key]] <- list(data = data, truth = truth, fit = fit)
  }
  recovery_fits[[key]]
}

coefficients_and_scale <- c("betaAll", "logsigma")
generated <- c("log_lik", "sigmasq", "rsq")

# Draw i of an rstan::extract() list, with each parameter's dimensions.
draw_at <- function(extracted, i) {
  lapply(extracted, function(values) {
    dims <- dim(values)[-1]
    if (length(dims) == 0) return(values[i])
    array(values[i + dim(values)[1] * (seq_len(prod(dims)) - 1)], dims)
  })
}

posterior_median <- function(fit) {
  lapply(rstan::extract(fit), function(values) {
    dims <- dim(values)
    if (length(dims) == 1) return(stats::median(values))
    array(apply(values, seq_along(dims)[-1], stats::median), dims[-1])
  })
}

start_of <- function(model, fit) {
  if (recovery_cases[[model]]$start == "median") posterior_median(fit)
  else "random"
}

# Whether each truth lies in its interval (a column of lower and upper
# bound).
covers <- function(intervals, truth) {
  intervals[1, ] <= truth & truth <= intervals[2, ]
}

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
      intervals <- apply(draws, 2, stats::quantile, c(0.05, 0.95))
      covered[[paste(model, replicate)]] <- covers(
        intervals, unlist(recovered$truth[coefficients_and_scale]))
      # The data, not the wide priors, set every interval.
      expect_true(all(intervals[2, ] - intervals[1, ] < 1))
      if (!is.null(recovered$truth$XTRUE)) {
        # The latent predictors, known through their noisy reading, about
        # 200 of them per data set.
        latent <- apply(as.matrix(fit, pars = "XTRUE"), 2, stats::quantile,
                        c(0.05, 0.95))
        coverage <- mean(covers(latent, as.vector(recovered$truth$XTRUE)))
        expect_gte(coverage, 0.84)
        expect_lte(coverage, 0.96)
      }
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

for (model in names(recovery_cases)) {
  test_that(paste(model, "L-BFGS lands on the posterior mode"), {
    recovered <- recovery_fit(model)
    fit <- recovered$fit
    mode <- rstan::optimizing(Velmora:::stan_model_of(model),
                              data = recovered$data, algorithm = "LBFGS",
                              init = start_of(model, fit), seed = 3L,
                              as_vector = FALSE, refresh = 0L)
    expect_identical(mode$return_code, 0L)
    at_mode <- rstan::unconstrain_pars(fit, mode$par)
    # One posterior sd away from the mode the gradient is of order 1 / sd.
    gradient <- rstan::grad_log_prob(fit, at_mode, adjust_transform = FALSE)
    expect_lt(max(abs(gradient)), 1e-2)
    # No posterior draw has a higher density on the scale L-BFGS maximises.
    extracted <- rstan::extract(fit)
    best_draw <- max(vapply(seq(1, nrow(extracted$lp__), by = 10), function(i)
      rstan::log_prob(fit, rstan::unconstrain_pars(fit, draw_at(extracted, i)),
                      adjust_transform = FALSE), numeric(1)))
    expect_gte(attr(gradient, "log_prob"), best_draw)
    if (model %in% plain_models) {
      # A near-normal posterior: its mode is its mean.
      draws <- as.matrix(fit, pars = "betaAll")
      expect_lt(max(abs(mode$par$betaAll - colMeans(draws)) /
                      apply(draws, 2, stats::sd)), 0.25)
    }
  })

  test_that(paste(model, "ADVI's means lie near NUTS's"), {
    recovered <- recovery_fit(model)
    # Stan's adaptation of the step size sometimes settles on 100, from which
    # the stochastic ascent diverges. rstan's Pareto k rates the Gaussian
    # approximation of the horseshoe's funnels as poor; only its means count.
    approximation <- muffled(rstan::vb(
      Velmora:::stan_model_of(model), data = recovered$data,
      algorithm = recovery_cases[[model]]$advi,
      init = start_of(model, recovered$fit), eta = 0.1, adapt_engaged = FALSE,
      tol_rel_obj = 0.001, seed = 3L, output_samples = 2000L, refresh = 0L),
      "Pareto k diagnostic")
    advi <- colMeans(as.matrix(approximation, pars = coefficients_and_scale))
    draws <- as.matrix(recovered$fit, pars = coefficients_and_scale)
    expect_lt(max(abs(advi - colMeans(draws)) / apply(draws, 2, stats::sd)),
              recovery_cases[[model]]$advi_within)
  })
}

for (model in plain_models) {
  test_that(paste(model, "gives loo a pointwise log-likelihood"), {
    recovered <- recovery_fit(model)
    fit <- recovered$fit
    data <- recovered$data
    log_lik <- loo::extract_log_lik(fit, merge_chains = FALSE)
    betaAll <- as.matrix(fit, pars = "betaAll")
    logsigma <- as.matrix(fit, pars = "logsigma")[, 1]
    expected <- t(vapply(seq_along(logsigma), function(s)
      stats::dnorm(data$y, as.vector(data$X %*% betaAll[s, ]),
                   observation_scale(logsigma[s], data$yUncertainty),
                   log = TRUE), numeric(data$N)))
    expect_equal(matrix(log_lik, ncol = data$N), expected, tolerance = 1e-10,
                 ignore_attr = TRUE)

    r_eff <- loo::relative_eff(exp(log_lik))
    expect_no_warning(result <- loo::loo(log_lik, r_eff = r_eff))
    expect_true(all(loo::pareto_k_values(result) < 0.5))
    # The effective number of parameters is about the number of free ones:
    # beta0, beta (one fewer as a simplex) and logsigma.
    free <- if (model == "model_linReg") data$K else data$K + 1L
    expect_lt(abs(result$estimates["p_loo", "Estimate"] - free), 1.5)
  })
}
