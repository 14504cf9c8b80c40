#ifndef VELMORA_TESTS_SUPPORT_REFERENCE_HPP
#define VELMORA_TESTS_SUPPORT_REFERENCE_HPP

// Closed-form densities and transforms, written from their formulas and
// independent of Stan Math, to check the models against.

#include <cmath>
#include <functional>
#include <vector>

namespace velmora_test {

const double pi = 3.14159265358979323846;
const double log_sqrt_two_pi = 0.9189385332046727;

// Student-t log density; without constants, only the part that varies with x.
inline double student_t_log(double x, double nu, double mu, double s,
                            bool constants = true) {
  double z = (x - mu) / s;
  double kernel = -(nu + 1) / 2 * std::log1p(z * z / nu);
  if (!constants)
    return kernel;
  return std::lgamma((nu + 1) / 2) - std::lgamma(nu / 2) - 0.5 * std::log(nu)
         - 0.5 * std::log(pi) - std::log(s) + kernel;
}

// Normal log density; without constants it keeps -log(sigma), which varies
// when sigma is a parameter, and drops only -log(sqrt(2 pi)).
inline double normal_log(double x, double mu, double sigma,
                         bool constants = true) {
  double z = (x - mu) / sigma;
  return (constants ? -log_sqrt_two_pi : 0.0) - std::log(sigma) - 0.5 * z * z;
}

// Normal log density whose scale is data: without constants only the
// quadratic term varies.
inline double normal_log_data_scale(double x, double mu, double sigma,
                                    bool constants = true) {
  double z = (x - mu) / sigma;
  return constants ? normal_log(x, mu, sigma) : -0.5 * z * z;
}

inline double inv_gamma_log(double x, double alpha, double beta,
                            bool constants = true) {
  double kernel = -(alpha + 1) * std::log(x) - beta / x;
  if (!constants)
    return kernel;
  return alpha * std::log(beta) - std::lgamma(alpha) + kernel;
}

// Stick-breaking from n - 1 free values to a simplex of n, with the log
// absolute Jacobian determinant of the map.
struct simplex_point {
  std::vector<double> values;
  double log_jacobian;
};

inline simplex_point stick_breaking(const std::vector<double>& free) {
  simplex_point result{{}, 0.0};
  const size_t m = free.size();
  double stick = 1.0;
  for (size_t k = 0; k < m; ++k) {
    double a = free[k] - std::log(static_cast<double>(m - k));
    double z = 1.0 / (1.0 + std::exp(-a));
    result.log_jacobian += std::log(stick) + std::log(z) + std::log(1 - z);
    double x = stick * z;
    result.values.push_back(x);
    stick -= x;
  }
  result.values.push_back(stick);
  return result;
}

// Central differences of f at x.
inline std::vector<double> finite_difference_gradient(
    const std::function<double(const std::vector<double>&)>& f,
    const std::vector<double>& x, double h = 1e-6) {
  std::vector<double> gradient(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    std::vector<double> up = x, down = x;
    up[i] += h;
    down[i] -= h;
    gradient[i] = (f(up) - f(down)) / (2 * h);
  }
  return gradient;
}

}  // namespace velmora_test

#endif
