# Building and dropping a model's R object, and evaluating its log density and
# gradient, many times over leaves the memory of the R session as it was.
# Each model is measured in a child R session of its own, after warm-up
# rounds, so that only growth that every round repeats counts.

leak_child <- function(model, data, rounds) {
  suppressPackageStartupMessages(library(Velmora))
  cls <- Velmora:::model_class(model)
  resident_kb <- function() {
    gc()
    gc()
    status <- readLines("/proc/self/status")
    as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", status, value = TRUE)))
  }
  # rstan keeps the R function for the object's whole life: one made in the
  # frame that holds the object would keep that object alive through it.
  make <- function(data) methods::new(cls, data, 1L, function() NULL)
  misfit <- data
  misfit$y <- misfit$y[-1]
  round <- function() {
    for (i in 1:100) {
      fit <- make(data)
      x <- rep(0.1, fit$num_pars_unconstrained())
      for (j in 1:100) {
        fit$log_prob(x, TRUE, TRUE)
        fit$grad_log_prob(x, TRUE)
      }
      try(fit$log_prob(rep(NaN, length(x)), TRUE, TRUE), silent = TRUE)
      try(fit$grad_log_prob(x[-1], TRUE), silent = TRUE)
      try(make(misfit), silent = TRUE)
    }
  }
  kb <- numeric(rounds)
  for (r in seq_len(rounds)) {
    round()
    kb[r] <- resident_kb()
  }
  kb
}

for (model in all_models) {
  test_that(paste(model, "keeps its memory across objects and calls"), {
    # N = 1000: an object that is never freed holds at least 40 kB of data.
    data <- if (model %in% horseshoe_models) {
      simulate_horseshoe(N = 1000L)
    } else {
      simulate_plain(N = 1000L, simplex = model == "model_linReg")
    }
    kb <- callr::r(leak_child, list(model, data, rounds = 6),
                   libpath = .libPaths(), timeout = 300)
    # Four measured rounds: 400 objects and 80000 evaluations. A leaked
    # object would add 16 MB, a leak of 20 bytes per evaluation 1.6 MB; the
    # noise seen is below 0.2 MB.
    growth <- kb[6] - kb[2]
    expect_lt(growth, 1500, label = paste("growth in kB:",
                                          paste(kb, collapse = " ")))
  })
}
