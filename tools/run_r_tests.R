# Runs the R tests against the installed package and ends with one plain
# summary line, "N passed, M failed", counted by test.
results <- as.data.frame(testthat::test_dir(
  "tests/testthat", package = "Velmora", load_package = "installed",
  reporter = testthat::ProgressReporter$new(show_praise = FALSE),
  stop_on_failure = FALSE, stop_on_warning = FALSE))
failed <- sum(results$failed > 0 | results$error)
passed <- nrow(results) - failed
cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)
