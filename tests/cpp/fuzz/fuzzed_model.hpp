#ifndef VELMORA_TESTS_FUZZ_FUZZED_MODEL_HPP
#define VELMORA_TESTS_FUZZ_FUZZED_MODEL_HPP

// Turns fuzzer bytes into a data context, initial values and unconstrained
// vectors, and drives a model class through every member R reaches. A model
// may throw any standard exception; anything else, a crash or a sanitizer
// report is a finding.

#include <stan/model/model_header.hpp>
#include <stan/model/log_prob_grad.hpp>
#include <stan/io/array_var_context.hpp>

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace velmora_fuzz {

// Keeps one input fast: no data item, parameter vector or draw is larger.
constexpr size_t max_values = 256;

// A data item as a model declares it: its name, whether it holds integers,
// and its sizes as the names of data integers.
struct item {
  const char* name;
  bool integer;
  std::vector<const char*> dims;
};

class fuzzed_input {
 public:
  fuzzed_input(const uint8_t* data, size_t size) : bytes_(data, size) {}

  bool flag() { return bytes_.ConsumeBool(); }

  // Mostly small sizes, at times the extremes of int.
  int size() {
    static const int sizes[]
        = {0,  1,       2,       3,       4,           5,
           -1, INT_MAX, INT_MIN, 1 << 30, INT_MAX - 1, -(1 << 30)};
    if (bytes_.ConsumeIntegralInRange(0, 7) != 0)
      return bytes_.PickValueInArray(sizes);
    return bytes_.ConsumeIntegral<int>();
  }

  // Ordinary values mostly, at times the special ones.
  double value() {
    static const double specials[] = {0.0,
                                      -0.0,
                                      1.0,
                                      -1.0,
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::lowest(),
                                      std::numeric_limits<double>::denorm_min(),
                                      1e-300,
                                      700.0,
                                      -700.0};
    switch (bytes_.ConsumeIntegralInRange(0, 3)) {
      case 0:
        return bytes_.PickValueInArray(specials);
      case 1:
        return bytes_.ConsumeFloatingPoint<double>();
      default:
        return bytes_.ConsumeIntegralInRange(-4000, 4000) / 1000.0;
    }
  }

  size_t small_count() { return bytes_.ConsumeIntegralInRange<size_t>(0, 6); }

  // One of n choices, 0 the rarest: bytes past the end give n - 1.
  int choice(int n) {
    return bytes_.remaining_bytes() == 0
               ? n - 1
               : bytes_.ConsumeIntegralInRange(0, n - 1);
  }

  // The declared dimensions mostly; else none, too few, too many or
  // arbitrary ones.
  std::vector<size_t> shape(const std::vector<long long>& declared) {
    bool fits = true;
    unsigned long long count = 1;
    for (long long d : declared) {
      fits = fits && d >= 0 && d <= static_cast<long long>(max_values);
      count *= fits ? static_cast<unsigned long long>(d) : 1;
    }
    fits = fits && count <= max_values;
    if (fits && choice(6) != 0)
      return std::vector<size_t>(declared.begin(), declared.end());
    std::vector<size_t> dims(bytes_.ConsumeIntegralInRange(0, 3));
    for (size_t& d : dims)
      d = small_count();
    return dims;
  }

 private:
  FuzzedDataProvider bytes_;
};

inline size_t value_count(const std::vector<size_t>& dims) {
  size_t count = 1;
  for (size_t d : dims)
    count *= d;
  return count;
}

// Named items of a context, integers and reals apart, as array_var_context
// takes them.
class context_builder {
 public:
  void integers(const std::string& name, const std::vector<size_t>& dims,
                const std::vector<int>& values) {
    names_i_.push_back(name);
    dims_i_.push_back(dims);
    values_i_.insert(values_i_.end(), values.begin(), values.end());
  }

  void reals(const std::string& name, const std::vector<size_t>& dims,
             const std::vector<double>& values) {
    names_r_.push_back(name);
    dims_r_.push_back(dims);
    values_r_.insert(values_r_.end(), values.begin(), values.end());
  }

  // An item of the given shape whose values come from the bytes.
  void fuzzed(const std::string& name, bool integer,
              const std::vector<size_t>& dims, fuzzed_input& in) {
    const size_t count = value_count(dims);
    if (integer) {
      std::vector<int> values;
      for (size_t i = 0; i < count; ++i)
        values.push_back(in.size());
      integers(name, dims, values);
    } else {
      std::vector<double> values;
      for (size_t i = 0; i < count; ++i)
        values.push_back(in.value());
      reals(name, dims, values);
    }
  }

  stan::io::array_var_context context() const {
    return stan::io::array_var_context(names_r_, values_r_, dims_r_, names_i_,
                                       values_i_, dims_i_);
  }

 private:
  std::vector<std::string> names_r_, names_i_;
  std::vector<double> values_r_;
  std::vector<int> values_i_;
  std::vector<std::vector<size_t> > dims_r_, dims_i_;
};

// A model's data from the bytes, its sizes first: each item mostly of its
// declared shape; at times missing, of the other kind (reals for integers or
// the reverse) or of another shape.
inline stan::io::array_var_context fuzzed_data(const std::vector<item>& items,
                                               fuzzed_input& in) {
  context_builder builder;
  std::vector<std::pair<std::string, long long> > sizes;
  auto declared = [&](const item& it) {
    std::vector<long long> dims;
    for (const char* size_name : it.dims)
      for (const auto& s : sizes)
        if (s.first == size_name)
          dims.push_back(s.second);
    // An unknown size gives an impossible one.
    dims.resize(it.dims.size(), -1);
    return dims;
  };
  for (const item& it : items) {
    const int choice = in.choice(8);
    if (choice == 0)
      continue;
    const bool integer = choice == 1 ? !it.integer : it.integer;
    if (it.integer && integer && it.dims.empty() && choice != 2) {
      const int value = in.size();
      sizes.push_back({it.name, value});
      builder.integers(it.name, {}, {value});
    } else {
      builder.fuzzed(it.name, integer, in.shape(declared(it)), in);
    }
  }
  return builder.context();
}

// Initial values for every name the model lists, each mostly of its
// declared shape.
template <class Model>
stan::io::array_var_context fuzzed_inits(const Model& model, fuzzed_input& in) {
  std::vector<std::string> names;
  std::vector<std::vector<size_t> > dims;
  model.get_param_names(names);
  model.get_dims(dims);
  context_builder builder;
  for (size_t i = 0; i < names.size(); ++i) {
    if (in.choice(8) == 0)
      continue;
    builder.fuzzed(
        names[i], false,
        in.shape(std::vector<long long>(dims[i].begin(), dims[i].end())), in);
  }
  return builder.context();
}

// Exceptions are the models' way to refuse input; only what is not one is
// a finding.
template <class Call>
void refused_or_done(Call&& call) {
  try {
    call();
  } catch (const std::exception&) {
  }
  stan::math::recover_memory();
}

template <bool propto, bool jacobian, class Model>
void log_prob_on_autodiff(const Model& model, const std::vector<double>& x,
                          std::ostream* messages) {
  refused_or_done([&] {
    std::vector<stan::math::var> params(x.begin(), x.end());
    std::vector<int> params_i;
    stan::math::var lp
        = model.template log_prob<propto, jacobian>(params, params_i, messages);
    lp.grad();
  });
}

// Every member R reaches through rstan, on data, initial values and
// unconstrained vectors from the bytes.
template <class Model>
void exercise(fuzzed_input& in, const std::vector<item>& data_items) {
  stan::io::array_var_context data = fuzzed_data(data_items, in);
  std::ostringstream message_stream;
  std::ostream* messages = in.flag() ? &message_stream : nullptr;
  std::unique_ptr<Model> built;
  refused_or_done([&] { built.reset(new Model(data, in.size(), messages)); });
  if (!built)
    return;
  const Model& model = *built;

  std::vector<std::vector<size_t> > dims;
  model.get_dims(dims);
  size_t values = 0;
  for (const std::vector<size_t>& d : dims)
    values += value_count(d);
  if (values > max_values || model.num_params_r() > max_values)
    return;

  std::vector<std::string> names;
  model.get_param_names(names);
  for (bool tparams : {false, true})
    for (bool gqs : {false, true}) {
      names.clear();
      model.constrained_param_names(names, tparams, gqs);
      names.clear();
      model.unconstrained_param_names(names, tparams, gqs);
    }

  std::vector<int> params_i;
  std::vector<double> params_r;
  stan::io::array_var_context inits = fuzzed_inits(model, in);
  refused_or_done(
      [&] { model.transform_inits(inits, params_i, params_r, messages); });

  // The model's own count mostly; at times fewer or more values.
  size_t length = model.num_params_r();
  const int choice = in.choice(6);
  if (choice == 0)
    length = length > 0 ? length - 1 - in.small_count() % length : 0;
  else if (choice == 1)
    length += 1 + in.small_count();
  std::vector<double> x(length);
  const bool from_inits = params_r.size() == length && in.flag();
  for (size_t i = 0; i < length; ++i)
    x[i] = from_inits ? params_r[i] : in.value();

  refused_or_done([&] {
    std::vector<double> params = x;
    model.template log_prob<false, false>(params, params_i, messages);
  });
  refused_or_done([&] {
    std::vector<double> params = x;
    model.template log_prob<false, true>(params, params_i, messages);
  });
  log_prob_on_autodiff<true, false>(model, x, messages);
  log_prob_on_autodiff<true, true>(model, x, messages);
  refused_or_done([&] {
    Eigen::VectorXd params
        = Eigen::Map<const Eigen::VectorXd>(x.data(), x.size());
    model.template log_prob<false, true>(params, messages);
  });
  refused_or_done([&] {
    Eigen::Matrix<stan::math::var, Eigen::Dynamic, 1> params(x.size());
    for (size_t i = 0; i < x.size(); ++i)
      params(i) = x[i];
    model.template log_prob<true, true>(params, messages).grad();
  });
  // Stan's gradient reads as many values as the model has: callers pass
  // exactly that many.
  if (x.size() == model.num_params_r()) {
    refused_or_done([&] {
      std::vector<double> params = x, gradient;
      stan::model::log_prob_grad<true, true>(model, params, params_i, gradient,
                                             messages);
    });
    refused_or_done([&] {
      std::vector<double> params = x, gradient;
      stan::model::log_prob_grad<true, false>(model, params, params_i, gradient,
                                              messages);
    });
  }
  boost::ecuyer1988 rng(in.size());
  for (bool tparams : {false, true})
    for (bool gqs : {false, true})
      refused_or_done([&] {
        std::vector<double> params = x, vars;
        model.write_array(rng, params, params_i, vars, tparams, gqs, messages);
      });
}

// One input of a pair's target: its first bit picks the model.
template <class First, class Second>
int fuzz_pair(const uint8_t* data, size_t size,
              const std::vector<item>& data_items) {
  fuzzed_input in(data, size);
  if (in.flag())
    exercise<First>(in, data_items);
  else
    exercise<Second>(in, data_items);
  return 0;
}

}  // namespace velmora_fuzz

#endif
