library(testthat)
library(Velmora)
test_check("Velmora")
