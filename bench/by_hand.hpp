#ifndef VELMORA_BENCH_BY_HAND_HPP
#define VELMORA_BENCH_BY_HAND_HPP

// Pieces of the floors: log densities without their constants and their
// derivatives, written out on doubles in plain Eigen.

#include <Eigen/Dense>

#include <cmath>
#include <vector>

namespace velmora_bench {

// Student-t(nu, 0, s) of x: the value, and its derivative added to dx.
inline double student_t_kernel(double x, double nu, double s, double& dx) {
  const double spread = nu * s * s;
  dx += -(nu + 1) * x / (spread + x * x);
  return -(nu + 1) / 2 * std::log1p(x * x / spread);
}

// The sum of student_t_kernel over a vector, derivatives added to dx.
inline double student_t_kernel(const double* x, int size, double nu, double s,
                               double* dx) {
  double value = 0;
  for (int i = 0; i < size; ++i)
    value += student_t_kernel(x[i], nu, s, dx[i]);
  return value;
}

// y ~ normal(mu, sigma) with sigma[n] = sqrt(v + yUncertainty[n]^2), v =
// exp(logsigma)^2: the value; r[n] = (y[n] - mu[n]) / sigma[n]^2, the
// derivative with respect to mu[n]; the derivative with respect to logsigma
// added to dlogsigma.
template <class Y>
double regression_kernel(const Y& y, const Eigen::VectorXd& mu,
                         const Eigen::VectorXd& yUncertainty, double v,
                         Eigen::VectorXd& r, double& dlogsigma) {
  const int N = mu.size();
  r.resize(N);
  double value = 0, scale_sum = 0;
  for (int n = 0; n < N; ++n) {
    const double variance = v + yUncertainty[n] * yUncertainty[n];
    const double inverse_variance = 1 / variance;
    const double residual = y[n] - mu[n];
    const double z_squared = residual * residual * inverse_variance;
    value += -0.5 * std::log(variance) - 0.5 * z_squared;
    r[n] = residual * inverse_variance;
    scale_sum += (z_squared - 1) * inverse_variance;
  }
  dlogsigma += v * scale_sum;
  return value;
}

// Stan's stick-breaking of m free values into a simplex of m + 1, with the
// log Jacobian, and its reverse pass.
class stick_breaking {
 public:
  stick_breaking(const double* free, int m)
      : simplex_(m + 1), z_(m), stick_(m), log_jacobian_(0) {
    double stick = 1;
    for (int k = 0; k < m; ++k) {
      const double a = free[k] - std::log(m - k);
      z_[k] = 1 / (1 + std::exp(-a));
      stick_[k] = stick;
      simplex_[k] = stick * z_[k];
      log_jacobian_ += std::log(stick) - std::log1p(std::exp(-a))
                       - std::log1p(std::exp(a));
      stick -= simplex_[k];
    }
    simplex_[m] = stick;
  }

  const Eigen::VectorXd& simplex() const { return simplex_; }
  double log_jacobian() const { return log_jacobian_; }

  // From the derivatives with respect to the simplex (m + 1) to those with
  // respect to the free values (m), the log Jacobian's own included.
  void reverse(const double* dsimplex, double* dfree) const {
    const int m = z_.size();
    double dstick = dsimplex[m];
    for (int k = m - 1; k >= 0; --k) {
      const double dx = dsimplex[k] - dstick;
      const double dz = dx * stick_[k];
      dfree[k] = dz * z_[k] * (1 - z_[k]) + (1 - 2 * z_[k]);
      dstick = dx * z_[k] + dstick + 1 / stick_[k];
    }
  }

 private:
  Eigen::VectorXd simplex_;
  std::vector<double> z_;
  std::vector<double> stick_;
  double log_jacobian_;
};

// beta0 (K1 values) and beta (K - K1: a simplex of the K - K1 - 1 free values
// that follow, or those K - K1 values themselves), joined into betaAll.
class coefficients_by_hand {
 public:
  coefficients_by_hand(const double* free, int K, int K1, bool simplex)
      : K1_(K1),
        simplex_(simplex),
        free_count_(simplex ? K - 1 : K),
        sticks_(free + K1, simplex ? K - K1 - 1 : 0),
        betaAll_(K) {
    betaAll_.head(K1) = Eigen::Map<const Eigen::VectorXd>(free, K1);
    betaAll_.tail(K - K1)
        = simplex ? sticks_.simplex()
                  : Eigen::Map<const Eigen::VectorXd>(free + K1, K - K1);
  }

  const Eigen::VectorXd& betaAll() const { return betaAll_; }
  int free_count() const { return free_count_; }
  double log_jacobian() const { return simplex_ ? sticks_.log_jacobian() : 0; }

  // logsigma ~ student_t(3, 0, 1), beta0 ~ student_t(1, 0, 10) and beta ~
  // student_t(3, 0, 5), their derivatives added.
  double priors(double logsigma, Eigen::VectorXd& dbetaAll,
                double& dlogsigma) const {
    const int shrunk = betaAll_.size() - K1_;
    return student_t_kernel(logsigma, 3, 1, dlogsigma)
           + student_t_kernel(betaAll_.data(), K1_, 1, 10, dbetaAll.data())
           + student_t_kernel(betaAll_.data() + K1_, shrunk, 3, 5,
                              dbetaAll.data() + K1_);
  }

  // From the derivatives with respect to betaAll to those with respect to
  // the free values, the Jacobian's included.
  void reverse(const Eigen::VectorXd& dbetaAll, double* dfree) const {
    const int shrunk = betaAll_.size() - K1_;
    for (int k = 0; k < K1_; ++k)
      dfree[k] = dbetaAll[k];
    if (simplex_)
      sticks_.reverse(dbetaAll.data() + K1_, dfree + K1_);
    else
      for (int k = 0; k < shrunk; ++k)
        dfree[K1_ + k] = dbetaAll[K1_ + k];
  }

 private:
  int K1_;
  bool simplex_;
  int free_count_;
  stick_breaking sticks_;
  Eigen::VectorXd betaAll_;
};

}  // namespace velmora_bench

#endif
