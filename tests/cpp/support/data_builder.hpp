/*
 * Gathers named integer and real items for a test and turns them into a Stan data context. The
 * setters return the builder itself, so calls chain and a later call can replace or remove what an
 * earlier one set. context() flattens both maps into the separate name, value and dimension lists
 * that array_var_context takes.
 */
#ifndef VELMORA_TESTS_SUPPORT_DATA_BUILDER_HPP
#define VELMORA_TESTS_SUPPORT_DATA_BUILDER_HPP

#include <stan/io/array_var_context.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velmora_test {

// Named data items, with their dimensions, as a Stan data context.
class data_builder {
 public:
  data_builder& integer(const std::string& name, int value) {
    // Empty dimensions mark a scalar, as opposed to an array of size 1.
    integers_[name] = {{value}, {}};
    return *this;
  }

  data_builder& real(const std::string& name, double value) {
    return reals(name, {value}, {});
  }

  data_builder& vector(const std::string& name,
                       const std::vector<double>& values) {
    return reals(name, values, {values.size()});
  }

  // values in column-major order
  data_builder& matrix(const std::string& name, size_t rows, size_t columns,
                       const std::vector<double>& values) {
    return reals(name, values, {rows, columns});
  }

  data_builder& reals(const std::string& name,
                      const std::vector<double>& values,
                      const std::vector<size_t>& dims) {
    // A name that held an integer becomes real, so the context does not list it under both types.
    integers_.erase(name);
    reals_[name] = {values, dims};
    return *this;
  }

  // Removing a name that was not set does nothing.
  data_builder& without(const std::string& name) {
    reals_.erase(name);
    integers_.erase(name);
    return *this;
  }

  // Name, values and dimensions of an item are appended in the same pass, which keeps the lists
  // aligned: the context finds an item's values by adding up the sizes before it. The builder is
  // unchanged and can be used again.
  stan::io::array_var_context context() const {
    std::vector<std::string> names_r, names_i;
    std::vector<double> values_r;
    std::vector<int> values_i;
    std::vector<std::vector<size_t> > dims_r, dims_i;
    for (const auto& item : reals_) {
      names_r.push_back(item.first);
      values_r.insert(values_r.end(), item.second.first.begin(),
                      item.second.first.end());
      dims_r.push_back(item.second.second);
    }
    for (const auto& item : integers_) {
      names_i.push_back(item.first);
      values_i.insert(values_i.end(), item.second.first.begin(),
                      item.second.first.end());
      dims_i.push_back(item.second.second);
    }
    return stan::io::array_var_context(names_r, values_r, dims_r, names_i,
                                       values_i, dims_i);
  }

 private:
  std::map<std::string, std::pair<std::vector<double>, std::vector<size_t> > >
      reals_;
  std::map<std::string, std::pair<std::vector<int>, std::vector<size_t> > >
      integers_;
};

}  // namespace velmora_test

#endif
