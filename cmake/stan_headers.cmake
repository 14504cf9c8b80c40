# The headers that the models compile against outside R: Stan, Stan Math and
# Eigen as the installed R packages hold them, on the system include path so
# that their warnings stay out of the build log, with the package's
# definitions.

function(r_package_include out package)
  execute_process(
    COMMAND Rscript --vanilla -e
            "cat(system.file('include', package = '${package}', mustWork = TRUE))"
    OUTPUT_VARIABLE dir RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "R package ${package} is not installed")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()
r_package_include(STANHEADERS_INCLUDE StanHeaders)
r_package_include(EIGEN_INCLUDE RcppEigen)

add_library(velmora_stan_headers INTERFACE)
target_include_directories(velmora_stan_headers INTERFACE
  "${CMAKE_CURRENT_LIST_DIR}/../src")
target_include_directories(velmora_stan_headers SYSTEM INTERFACE
  "${STANHEADERS_INCLUDE}/src" "${STANHEADERS_INCLUDE}" "${EIGEN_INCLUDE}")
target_compile_definitions(velmora_stan_headers INTERFACE
  BOOST_DISABLE_ASSERTS EIGEN_NO_DEBUG
  BOOST_MATH_OVERFLOW_ERROR_POLICY=errno_on_error BOOST_NO_AUTO_PTR)
target_compile_options(velmora_stan_headers INTERFACE -Wall -Wextra)
