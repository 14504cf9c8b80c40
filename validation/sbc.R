# Simulation-based calibration of every model: draw the parameters from the
# model's prior, simulate a data set from them, fit it with NUTS, and rank
# each true value among thinned posterior draws. When the model's log density
# is the density of its generative story, every rank is uniform on 0 to 99.
#
#   Rscript validation/sbc.R [replications [model ...]]
#
# Without arguments it ranks every model, each with the replications of its
# family's settings. Run from the package's root with R_LIBS holding the
# installed package, as make validate does. Writes validation/<model>-ranks.csv
# and, for every model ranked so far, validation/<model>.png (rank
# histograms) and validation/summary.md; fails when a group of ranks is not
# uniform.

suppressPackageStartupMessages(library(rstan))
source("tests/testthat/helper-generative.R")

arguments <- commandArgs(trailingOnly = TRUE)
replications_asked <- if (length(arguments) > 0) as.integer(arguments[1])
models <- if (length(arguments) > 1) arguments[-1] else Velmora:::model_names()
cores <- 4L
out_dir <- "validation"

draws_kept <- 99L  # ranks 0 to 99, in ten bins of ten
bins <- 10L
alpha <- 0.01      # per model, split over all its ranked values (Bonferroni)

# Small data sets, so that the priors matter. One chain per fit, thinned so
# that the kept draws are nearly independent. The horseshoe's funnels need
# small steps. y_uncertainty and x_uncertainty: the ranges of the known
# uncertainties, drawn uniformly. In the errors-in-variables models X is read
# with an error small beside its spread, y with a larger one: where y pins
# the latent predictors more tightly than X does, the ridge of XTRUE narrows
# with logsigma, a funnel in which NUTS diverges or crawls. max_t, x_spread
# and max_offset: see sane().
settings <- list(
  plain = list(sizes = list(N = 8L, K = 4L, K1 = 1L), replications = 1000L,
               warmup = 500L, thin = 10L, adapt_delta = 0.9,
               y_uncertainty = c(0.1, 0.5),
               ranked = c("beta0", "beta", "logsigma")),
  horseshoe = list(sizes = list(N = 10L, K = 4L, K1 = 1L, K2 = 2L),
                   replications = 500L, warmup = 1000L, thin = 10L,
                   adapt_delta = 0.95, y_uncertainty = c(0.1, 0.5),
                   max_t = 100,
                   ranked = c("beta0", "beta2", "logsigma", "zvalues",
                              "r1_global", "r2_global", "r1_local",
                              "r2_local", "tau", "lambda", "beta")),
  errors_in_variables = list(sizes = list(N = 10L, K = 3L, K1 = 1L),
                             replications = 400L, warmup = 1000L, thin = 20L,
                             adapt_delta = 0.95, y_uncertainty = c(0.5, 1),
                             x_uncertainty = c(0.05, 0.2),
                             x_spread = c(1, 30), max_offset = 10,
                             ranked = c("beta0", "beta", "logsigma", "mu_x",
                                        "log_sigma_x", "XTRUE"))
)

scalars <- c("logsigma", "r1_global", "r2_global", "tau")

# rstan's flattened names: beta[1], ..., XTRUE[2,1] (column-major), and a
# bare name for a scalar.
flatten <- function(values) {
  unlist(unname(Map(function(name, value) {
    flat <- as.vector(value)
    names(flat) <- if (name %in% scalars) name
                   else if (is.matrix(value))
                     sprintf("%s[%d,%d]", name, row(value), col(value))
                   else sprintf("%s[%d]", name, seq_along(value))
    flat
  }, names(values), values)))
}

# The predictors of beta and beta2 get a scale between 0.05 and 1 (uniform
# on the log scale): the data sets range from ones where the priors of these
# coefficients dominate to ones where the data do, so that a wrong prior shows
# too. In the errors-in-variables models the latent predictors' prior sets
# their scale.
simulate_design <- function(model, s) {
  sizes <- s$sizes
  N <- sizes$N
  design <- c(sizes, list(yUncertainty = runif(N, s$y_uncertainty[1],
                                               s$y_uncertainty[2])))
  if (model_family(model) == "errors_in_variables") {
    design$xUncertaintyMatrix <- matrix(
      runif(N * sizes$K, s$x_uncertainty[1], s$x_uncertainty[2]), N)
    return(design)
  }
  scale <- exp(runif(1, log(0.05), 0))
  design$X <- cbind(matrix(rnorm(N * sizes$K1), N),
                    matrix(rnorm(N * (sizes$K - sizes$K1), 0, scale), N))
  if (!is.null(sizes$K2))
    design$X2 <- matrix(rnorm(N * sizes$K2, 0, scale), N)
  design
}

# Whether a data set is fit for NUTS; those that are not are drawn again. A
# selection on the data alone leaves the ranks uniform: given the data, the
# true values and the posterior draws come from the same distribution.
#
# A horseshoe coefficient that the data fix to a tiny fraction of its size
# (least-squares t above max_t) ties the product zvalues * lambda * tau to a
# ridge too thin for NUTS to follow, and its chain sticks.
#
# In the errors-in-variables models, a column of X whose standard deviation is
# not well above its measurement error leaves log_sigma_x free below it, the
# funnel of XTRUE about mu_x; one spread far wider, or centred far from 0 for
# its spread (mean over standard deviation above max_offset), ties XTRUE and
# the coefficients to ridges that NUTS follows in steps far too small. The
# priors of mu_x and log_sigma_x are so wide that such columns are most of
# them: the standard deviation of each column must lie within x_spread.
sane <- function(data, s) {
  if (!is.null(s$max_t)) {
    design <- cbind(data$X, data$X2)
    fit <- stats::lm.fit(design, data$y)
    scale <- sqrt(sum(fit$residuals^2) / (data$N - ncol(design)))
    t <- abs(fit$coefficients) /
      (scale * sqrt(diag(solve(crossprod(design)))))
    return(all(t[data$K1 + seq_len(data$K - data$K1)] <= s$max_t))
  }
  if (!is.null(s$x_spread)) {
    spread <- apply(data$X, 2, stats::sd)
    return(all(spread >= s$x_spread[1] & spread <= s$x_spread[2] &
                 abs(colMeans(data$X)) <= s$max_offset * spread))
  }
  TRUE
}

one_replication <- function(model, replication) {
  s <- settings[[model_family(model)]]
  set.seed(100000L * match(model, Velmora:::model_names()) + replication)
  redrawn <- -1L
  repeat {
    redrawn <- redrawn + 1L
    design <- simulate_design(model, s)
    truth <- draw_prior(model, design)
    data <- simulate_data(model, truth, design)
    if (sane(data, s)) break
  }
  truth <- c(truth, derived_values(model, truth, design))
  # The chain's diagnostics are recorded below.
  fit <- suppressWarnings(rstan::sampling(
    Velmora:::stan_model_of(model), data = data, chains = 1L,
    warmup = s$warmup, iter = s$warmup + s$thin * draws_kept,
    seed = replication, refresh = 0L,
    control = list(adapt_delta = s$adapt_delta)))
  true_values <- flatten(truth[s$ranked])
  draws <- as.matrix(fit)[, names(true_values)]
  kept <- draws[seq(s$thin, nrow(draws), by = s$thin), ]
  ranks <- vapply(names(true_values), function(name)
    sum(kept[, name] < true_values[[name]]), numeric(1))
  sampler <- rstan::get_sampler_params(fit, inc_warmup = FALSE)[[1]]
  # The effective sample size of the whole chain: the kept draws are nearly
  # independent when it is at least their number.
  c(ranks, redrawn = redrawn, divergent = sum(sampler[, "divergent__"]),
    max_treedepth = max(sampler[, "treedepth__"]),
    min_ess = min(apply(draws, 2, rstan::ess_bulk)),
    seconds = sum(rstan::get_elapsed_time(fit)))
}

diagnostics <- c("redrawn", "divergent", "max_treedepth", "min_ess",
                 "seconds")

run_model <- function(model) {
  replications <- if (is.null(replications_asked))
    settings[[model_family(model)]]$replications else replications_asked
  rows <- parallel::mclapply(seq_len(replications), function(replication)
    one_replication(model, replication), mc.cores = cores,
    mc.preschedule = FALSE)
  failed <- vapply(rows, inherits, logical(1), "try-error")
  if (any(failed)) stop(model, ": ", rows[failed][[1]])
  as.data.frame(do.call(rbind, rows), check.names = FALSE)
}

group_of <- function(name) sub("\\[.*$", "", name)

bin_counts <- function(ranks) {
  tabulate(ranks %/% ((draws_kept + 1L) %/% bins) + 1L, bins)
}

chi_square_p <- function(ranks) {
  counts <- bin_counts(ranks)
  expected <- sum(counts) / bins
  stats::pchisq(sum((counts - expected)^2 / expected), bins - 1L,
                lower.tail = FALSE)
}

# Per group of values (beta, r1_local, ...): the smallest p-value of its
# values' chi-square tests, and that p-value times the number of values the
# model ranks.
summarise_model <- function(model, result) {
  ranked <- setdiff(names(result), diagnostics)
  p <- vapply(result[ranked], chi_square_p, numeric(1))
  groups <- unique(group_of(ranked))
  smallest <- vapply(groups, function(g) min(p[group_of(ranked) == g]),
                     numeric(1))
  adjusted <- pmin(1, smallest * length(ranked))
  data.frame(model = model, group = groups,
             values = as.vector(table(group_of(ranked))[groups]),
             replications = nrow(result),
             smallest_p = smallest, adjusted_p = adjusted,
             uniform = adjusted >= alpha, row.names = NULL)
}

# One histogram per group, pooled over its values, with the band in which a
# bin's count falls with probability 0.99 when the ranks are uniform.
plot_model <- function(model, result, summary) {
  ranked <- setdiff(names(result), diagnostics)
  groups <- summary$group
  columns <- min(4L, length(groups))
  grDevices::png(file.path(out_dir, paste0(model, ".png")), type = "cairo",
                 width = 240 * columns,
                 height = 200 * ceiling(length(groups) / columns) + 40)
  old <- graphics::par(mfrow = c(ceiling(length(groups) / columns), columns),
                       mar = c(2.5, 2.5, 2.5, 0.5), oma = c(0, 0, 2, 0),
                       mgp = c(1.5, 0.5, 0))
  for (i in seq_along(groups)) {
    ranks <- unlist(result[ranked[group_of(ranked) == groups[i]]])
    counts <- bin_counts(ranks)
    band <- stats::qbinom(c(0.005, 0.995), length(ranks), 1 / bins)
    graphics::barplot(counts, space = 0, col = NA, border = NA,
                      ylim = c(0, max(counts, band[2]) * 1.1),
                      xlab = "rank bin", ylab = "count")
    graphics::rect(0, band[1], bins, band[2], col = "lightsteelblue1",
                   border = NA)
    graphics::abline(h = length(ranks) / bins, col = "steelblue")
    graphics::barplot(counts, space = 0, col = grDevices::adjustcolor(
      "grey50", 0.6), border = "grey30", add = TRUE, axes = FALSE)
    graphics::title(sprintf("%s (%d)  adjusted p = %.2g", groups[i],
                            summary$values[i], summary$adjusted_p[i]),
                    font.main = 1, cex.main = 1)
  }
  graphics::mtext(sprintf("%s: ranks of %d replications", model,
                          nrow(result)), outer = TRUE)
  graphics::par(old)
  grDevices::dev.off()
}

run_line <- function(model, result) {
  s <- settings[[model_family(model)]]
  sprintf("| `%s` | %d | %d | %.0f | %d | %.2f%% | %d | %.0f | %d |", model,
          nrow(result), sum(result$redrawn), sum(result$seconds),
          sum(result$divergent > 0),
          100 * sum(result$divergent) / (nrow(result) * s$thin * draws_kept),
          sum(result$max_treedepth >= 10), stats::median(result$min_ess),
          sum(result$min_ess < draws_kept))
}

group_line <- function(row) {
  sprintf("| `%s` | %s | %d | %d | %.3g | %.3g | %s |", row$model,
          row$group, row$values, row$replications, row$smallest_p,
          row$adjusted_p,
          if (row$uniform) "uniform" else "**not uniform**")
}

ranks_file <- function(model) file.path(out_dir, paste0(model, "-ranks.csv"))

dir.create(out_dir, showWarnings = FALSE)
for (model in models) {
  started <- proc.time()[["elapsed"]]
  utils::write.csv(run_model(model), ranks_file(model), row.names = FALSE)
  cat(sprintf("%s: %.0f s\n", model, proc.time()[["elapsed"]] - started))
}

# The summary and the plots cover every model ranked so far.
done <- Filter(function(model) file.exists(ranks_file(model)),
               Velmora:::model_names())
results <- lapply(stats::setNames(nm = done), function(model)
  utils::read.csv(ranks_file(model), check.names = FALSE))
summaries <- lapply(done, function(model)
  summarise_model(model, results[[model]]))
for (i in seq_along(done)) plot_model(done[i], results[[i]], summaries[[i]])
summary <- do.call(rbind, summaries)
writeLines(c(
  "| model | group | values | replications | smallest p | adjusted p | ranks |",
  "|---|---|---|---|---|---|---|",
  vapply(split(summary, seq_len(nrow(summary))), group_line, character(1)),
  "",
  paste("| model | replications | data sets drawn again |",
        "sampling seconds | fits with divergences | divergent draws |",
        "fits reaching tree depth 10 | median of the smallest ESS |",
        "fits with an ESS below 99 |"),
  "|---|---|---|---|---|---|---|---|---|",
  mapply(run_line, done, results)), file.path(out_dir, "summary.md"))
print(summary, row.names = FALSE)
if (!all(summary$uniform)) quit(status = 1)
