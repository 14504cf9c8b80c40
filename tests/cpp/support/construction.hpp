#ifndef VELMORA_TESTS_SUPPORT_CONSTRUCTION_HPP
#define VELMORA_TESTS_SUPPORT_CONSTRUCTION_HPP

#include "support/data_builder.hpp"
#include "support/stan_texts.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace velmora_test {

// A data list that construction must refuse, at a line, with a text.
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
