# NUTS throughput of each model from R, sampled as a user samples it:
# rstan::sampling on the model's stanmodel, 4 chains one after another, 1000
# warmup iterations and 1000 draws each, fixed seeds, on the data sets the R
# tests simulate. Only the parameters are kept: rstan's summaries of the
# thousands of per-observation quantities would otherwise take most of the
# time. Prints the wall time, the smallest bulk ESS over the parameters and
# lp__, and bulk ESS per second; with an argument, also writes the table
# there in markdown. The reference formulations live in the C++ harness
# only, with no module to sample them through: their gradient ratios stand
# for them here.
suppressPackageStartupMessages(library(rstan))
source("tests/testthat/helper-models.R")

table_file <- commandArgs(trailingOnly = TRUE)[1]

plain_pars <- c("beta0", "beta", "logsigma")
horseshoe_pars <- c("beta0", "beta2", "logsigma", "zvalues", "r1_global",
                    "r2_global", "r1_local", "r2_local")
eiv_pars <- c("beta0", "beta", "logsigma", "mu_x", "log_sigma_x", "XTRUE")

cases <- list(
  list(model = "model_linReg", pars = plain_pars,
       data = simulate_plain(N = 1000L, K = 4L, simplex = TRUE)),
  list(model = "model_linRegUnConstr", pars = plain_pars,
       data = simulate_plain(N = 1000L, K = 4L, simplex = FALSE)),
  list(model = "model_linRegHorseHoe", pars = horseshoe_pars,
       data = simulate_horseshoe(N = 1000L, K = 4L, K2 = 4L)),
  list(model = "model_linRegHorseHoeUnConstr", pars = horseshoe_pars,
       data = simulate_horseshoe(N = 1000L, K = 4L, K2 = 4L,
                                 non_negative = FALSE)),
  list(model = "model_linRegXU", pars = eiv_pars,
       data = simulate_eiv(N = 100L, K = 4L, simplex = TRUE)),
  list(model = "model_linRegUnConstrXU", pars = eiv_pars,
       data = simulate_eiv(N = 100L, K = 4L, simplex = FALSE))
)

throughput <- function(case) {
  model <- Velmora:::stan_model_of(case$model)
  wall <- system.time(
    fit <- sampling(model, data = case$data, chains = 4, cores = 1,
                    iter = 2000, warmup = 1000, seed = 20240611, refresh = 0,
                    pars = case$pars)
  )[["elapsed"]]
  draws <- as.array(fit, pars = c(case$pars, "lp__"))
  ess <- min(monitor(draws, warmup = 0, print = FALSE)$Bulk_ESS)
  data.frame(model = case$model, N = case$data$N, K = case$data$K,
             wall_s = round(wall, 2), min_bulk_ess = round(ess),
             ess_per_s = round(ess / wall))
}

table <- do.call(rbind, lapply(cases, throughput))
cat("\nNUTS, 4 chains one after another, 1000 + 1000 iterations each, on",
    parallel::detectCores(), "cores\n\n")
print(table, row.names = FALSE)
cat("\nThe reference formulations are not sampled (C++ only, no module):",
    "the gradient table's model/reference ratios stand for them.\n")
if (!is.na(table_file)) {
  lines <- c("| model | N | K | wall s | min bulk ESS | ESS / s |",
             "|---|---|---|---|---|---|",
             sprintf("| %s | %d | %d | %.2f | %d | %d |", table$model,
                     table$N, table$K, table$wall_s,
                     as.integer(table$min_bulk_ess),
                     as.integer(table$ess_per_s)))
  writeLines(lines, table_file)
}
