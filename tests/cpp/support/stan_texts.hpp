#ifndef VELMORA_TESTS_SUPPORT_STAN_TEXTS_HPP
#define VELMORA_TESTS_SUPPORT_STAN_TEXTS_HPP

// Texts that Stan composes for the models' failures, as the tests expect them.

#include <string>

namespace velmora_test {

// What Stan appends to a failure located at a line of the model.
inline std::string at_line(const std::string& model, int line) {
  return "  (in '" + model + "' at line " + std::to_string(line) + ")\n";
}

// A data item missing from the data list.
inline std::string absent(const std::string& name, const std::string& type) {
  return "variable does not exist; processing stage=data initialization; "
         "variable name="
         + name + "; base type=" + type;
}

inline std::string negative(const std::string& variable,
                            const std::string& size, int value) {
  return "Found negative dimension size in variable declaration; variable="
         + variable + "; dimension size expression=" + size
         + "; expression value=" + std::to_string(value);
}

// A size, computed from data integers, that no int can hold.
inline std::string beyond_int(const std::string& variable,
                              const std::string& size, long long value) {
  return "Found dimension size beyond the range of int in variable "
         "declaration; variable="
         + variable + "; dimension size expression=" + size
         + "; expression value=" + std::to_string(value);
}

}  // namespace velmora_test

#endif
