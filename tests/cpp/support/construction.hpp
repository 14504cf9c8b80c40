#ifndef VELMORA_TESTS_SUPPORT_CONSTRUCTION_HPP
#define VELMORA_TESTS_SUPPORT_CONSTRUCTION_HPP

#include "support/data_builder.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace velmora_test {

// The located text that Stan appends to a failure at a line of the model.
inline std::string at_line(const std::string& model, int line) {
  return "  (in '" + model + "' at line " + std::to_string(line) + ")\n";
}

// Stan's texts for a data item that is absent, and for a negative size.
inline std::string absent(const std::string& name, const std::string& type) {
  return "variable does not exist; processing stage=data initialization; "
         "variable name=" + name + "; base type=" + type;
}

inline std::string negative(const std::string& variable,
                            const std::string& size, int value) {
  return "Found negative dimension size in variable declaration; variable="
         + variable + "; dimension size expression=" + size
         + "; expression value=" + std::to_string(value);
}

struct failing_data {
  const char* what;
  data_builder data;
  int line;
  std::string message;  // the cause, before the location
};

template <class Exception, class Model>
void expect_construction_failure(const failing_data& c,
                                 const std::string& name) {
  stan::io::array_var_context context = c.data.context();
  try {
    Model model(context, 0, nullptr);
    ADD_FAILURE() << c.what << ": constructed";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Exception: " + c.message + at_line(name, c.line))
        << c.what;
    EXPECT_EQ(Model::statement_line__, c.line) << c.what;
  } catch (const std::exception& e) {
    ADD_FAILURE() << c.what << ": other exception " << e.what();
  }
}

}  // namespace velmora_test

#endif
