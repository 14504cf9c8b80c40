# Compiler flags that put the dependencies' headers on the system include
# path, so that their warnings stay out of the build log and ours do not.
# make hands them over through command substitution, which removes no
# quotes: the paths go unquoted.
include_dir <- function(package, ...) {
  system.file("include", ..., package = package, mustWork = TRUE)
}
dirs <- c(include_dir("StanHeaders", "src"), include_dir("StanHeaders"),
          include_dir("rstan"), include_dir("Rcpp"), include_dir("RcppEigen"),
          include_dir("RcppParallel"))
cat(paste0("-isystem", dirs, collapse = " "))
