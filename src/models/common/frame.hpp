#ifndef VELMORA_MODELS_COMMON_FRAME_HPP
#define VELMORA_MODELS_COMMON_FRAME_HPP

// Stan's model header comes first: it fixes the Eigen configuration that
// every later Eigen include relies on.
#include <stan/model/model_header.hpp>

#include <cstddef>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

typedef Eigen::Matrix<double, Eigen::Dynamic, 1> vector_d;
typedef Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic> matrix_d;
template <typename T>
using vector_t = Eigen::Matrix<T, Eigen::Dynamic, 1>;
template <typename T>
using matrix_t = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;

inline double quiet_nan() { return std::numeric_limits<double>::quiet_NaN(); }

// Two events, so that every line from 1 to end_line traces back to the model
// under its own line number.
inline stan::io::program_reader program_reader(const std::string& model_name,
                                               int end_line,
                                               int end_file_line) {
  stan::io::program_reader reader;
  reader.add_event(0, 0, "start", model_name);
  reader.add_event(end_line, end_file_line, "end", model_name);
  return reader;
}

// One size of a declared variable: its value and the expression the program
// writes for it, which the size checks quote. The value is wide, so that a
// sum or difference of two data integers cannot overflow before it is
// checked.
struct extent {
  long long value;
  const char* expression;
};

enum class constraint { none, simplex, lower_bound_zero };

// A parameter as the program declares it: no extent for a scalar, one for a
// vector, rows then columns for a matrix.
struct parameter {
  const char* name;
  int line;
  std::vector<extent> extents;
  constraint kind;
};

// A transformed parameter or generated quantity, as the name and dimension
// lists show it.
struct output {
  const char* name;
  std::vector<int> dims;
};

inline std::vector<size_t> dimensions(const std::vector<extent>& extents) {
  std::vector<size_t> dims;
  for (const extent& e : extents)
    dims.push_back(e.value);
  return dims;
}

inline std::vector<size_t> dimensions(const std::vector<int>& sizes) {
  return std::vector<size_t>(sizes.begin(), sizes.end());
}

inline long long value_count(const std::vector<size_t>& dims) {
  long long count = 1;
  for (size_t d : dims)
    count *= static_cast<long long>(d);
  return count;
}

// A simplex of n is held by n - 1 free values, so a simplex of size 0
// counts -1, as the program's own arithmetic does.
inline long long unconstrained_size(const parameter& p) {
  long long size = value_count(dimensions(p.extents));
  return p.kind == constraint::simplex ? size - 1 : size;
}

inline std::vector<size_t> unconstrained_dimensions(const parameter& p) {
  std::vector<size_t> dims = dimensions(p.extents);
  if (p.kind == constraint::simplex)
    dims[0] = dims[0] > 0 ? dims[0] - 1 : 0;
  return dims;
}

// Flat names: name.k for a vector, name.row.column in column-major order for
// a matrix, the bare name for a scalar.
inline void append_flat_names(const std::string& name,
                              const std::vector<size_t>& dims,
                              std::vector<std::string>& names) {
  if (dims.empty()) {
    names.push_back(name);
  } else if (dims.size() == 1) {
    for (size_t k = 1; k <= dims[0]; ++k)
      names.push_back(name + '.' + std::to_string(k));
  } else {
    for (size_t column = 1; column <= dims[1]; ++column)
      for (size_t row = 1; row <= dims[0]; ++row)
        names.push_back(name + '.' + std::to_string(row) + '.'
                        + std::to_string(column));
  }
}

// Stan's check of a negative size, and the same refusal for a size beyond
// the range of int, in which every size of a model is held.
inline void validate_extents(const char* name,
                             const std::vector<extent>& extents) {
  for (const extent& e : extents) {
    if (e.value > std::numeric_limits<int>::max()
        || e.value < std::numeric_limits<int>::min()) {
      std::stringstream msg;
      msg << "Found dimension size beyond the range of int in variable "
          << "declaration; variable=" << name
          << "; dimension size expression=" << e.expression
          << "; expression value=" << e.value;
      throw std::invalid_argument(msg.str());
    }
    stan::math::validate_non_negative_index(name, e.expression,
                                            static_cast<int>(e.value));
  }
}

// Reads the data block item by item, storing each item's line first, with
// the size checks around the dimension check that the program's declarations
// imply.
class data_reader {
 public:
  data_reader(stan::io::var_context& context, int& statement_line)
      : context_(context), statement_line_(statement_line) {}

  int integer(int line, const char* name) {
    statement_line_ = line;
    context_.validate_dims("data initialization", name, "int",
                           std::vector<size_t>());
    return context_.vals_i(name)[0];
  }

  vector_d vector(int line, const char* name, extent size) {
    std::vector<double> values = checked_values(line, name, "vector_d", {size});
    return Eigen::Map<vector_d>(values.data(), size.value);
  }

  std::vector<double> real_array(int line, const char* name, extent size) {
    return checked_values(line, name, "double", {size});
  }

  matrix_d matrix(int line, const char* name, extent rows, extent columns) {
    std::vector<double> values
        = checked_values(line, name, "matrix_d", {rows, columns});
    return Eigen::Map<matrix_d>(values.data(), rows.value, columns.value);
  }

 private:
  std::vector<double> checked_values(int line, const char* name,
                                     const char* base_type,
                                     const std::vector<extent>& extents) {
    statement_line_ = line;
    validate_extents(name, extents);
    context_.validate_dims("data initialization", name, base_type,
                           dimensions(extents));
    validate_extents(name, extents);
    std::vector<double> values = context_.vals_r(name);
    values.resize(value_count(dimensions(extents)));
    return values;
  }

  stan::io::var_context& context_;
  int& statement_line_;
};

// The data check of a lower bound of 0, in storage order; a NaN fails too.
template <class Container>
void check_at_least_zero(const char* function, const char* name,
                         const Container& x) {
  for (Eigen::Index i = 0; i < x.size(); ++i)
    if (!(x(i) >= 0))
      stan::math::domain_error_vec(function, name, x, i, "is ",
                                   ", but must be greater than or equal to 0");
}

// Undefined transformed parameters can only arise on autodiff variables.
inline void check_defined(const char*, const vector_d&) {}

inline void check_defined(const char* name,
                          const vector_t<stan::math::var>& x) {
  for (Eigen::Index i = 0; i < x.size(); ++i)
    if (stan::math::is_uninitialized(x(i))) {
      std::stringstream msg;
      msg << "Undefined transformed parameter: " << name << '[' << i << ']';
      throw std::runtime_error(msg.str());
    }
}

inline void check_defined(const char*, double) {}

inline void check_defined(const char* name, const stan::math::var& x) {
  if (stan::math::is_uninitialized(x))
    throw std::runtime_error(std::string("Undefined transformed parameter: ")
                             + name);
}

// A container of n elements, each the given filler (on autodiff variables
// one shared NaN variable).
template <typename T>
vector_t<T> filled_vector(const char* name, extent size, const T& fill) {
  validate_extents(name, {size});
  return vector_t<T>::Constant(size.value, fill);
}

// The model-block terms of one evaluation; on autodiff variables their sum is
// a single node.
template <typename T>
class log_density_terms {
 public:
  void add(const T& term) { terms_.push_back(term); }
  T total() const { return stan::math::sum(terms_); }

 private:
  std::vector<T> terms_;
};

inline void append_values(std::vector<double>&) {}

// Declared ahead so that a scalar may be followed by a vector or matrix.
template <typename Derived, typename... Rest>
void append_values(std::vector<double>& vars,
                   const Eigen::DenseBase<Derived>& x, const Rest&... rest);

template <typename... Rest>
void append_values(std::vector<double>& vars, double x, const Rest&... rest) {
  vars.push_back(x);
  append_values(vars, rest...);
}

// Vectors element by element, matrices column by column.
template <typename Derived, typename... Rest>
void append_values(std::vector<double>& vars,
                   const Eigen::DenseBase<Derived>& x, const Rest&... rest) {
  for (Eigen::Index column = 0; column < x.cols(); ++column)
    for (Eigen::Index row = 0; row < x.rows(); ++row)
      vars.push_back(x(row, column));
  append_values(vars, rest...);
}

// What every model class shares: the program line, the located region, the
// sizing of the parameters, initial values, names and dimensions. Model is
// the class that declares the program: parameters(), transformed_parameters()
// and generated_quantities(), and the type Program with its texts.
template <class Model>
class model_frame : public stan::model::prob_grad {
 public:
  // One line per model class, shared by its objects and members and never
  // reset: it holds the line last stored by any of them.
  static int statement_line__;

  void transform_inits(const stan::io::var_context& context,
                       std::vector<int>& params_i,
                       std::vector<double>& params_r,
                       std::ostream* = nullptr) const {
    // The writer works on emptied copies: a failure leaves both vectors as
    // they were.
    stan::io::writer<double> writer(params_r, params_i);
    for (const parameter& p : model().parameters())
      unconstrain(context, p, writer);
    params_r = writer.data_r();
    params_i = writer.data_i();
  }

  void get_param_names(std::vector<std::string>& names) const {
    names.clear();
    for (const parameter& p : model().parameters())
      names.push_back(p.name);
    for (const output& o : model().transformed_parameters())
      names.push_back(o.name);
    for (const output& o : model().generated_quantities())
      names.push_back(o.name);
  }

  void get_dims(std::vector<std::vector<size_t> >& dimss) const {
    dimss.clear();
    for (const parameter& p : model().parameters())
      dimss.push_back(dimensions(p.extents));
    for (const output& o : model().transformed_parameters())
      dimss.push_back(dimensions(o.dims));
    for (const output& o : model().generated_quantities())
      dimss.push_back(dimensions(o.dims));
  }

  void constrained_param_names(std::vector<std::string>& names,
                               bool include_tparams = true,
                               bool include_gqs = true) const {
    for (const parameter& p : model().parameters())
      append_flat_names(p.name, dimensions(p.extents), names);
    append_output_names(names, include_tparams, include_gqs);
  }

  void unconstrained_param_names(std::vector<std::string>& names,
                                 bool include_tparams = true,
                                 bool include_gqs = true) const {
    for (const parameter& p : model().parameters())
      append_flat_names(p.name, unconstrained_dimensions(p), names);
    append_output_names(names, include_tparams, include_gqs);
  }

  // ADVI and the samplers' gradients evaluate through this form.
  template <bool propto, bool jacobian, typename T>
  T log_prob(Eigen::Matrix<T, Eigen::Dynamic, 1>& params_r,
             std::ostream* pstream = nullptr) const {
    std::vector<T> vec_params_r;
    vec_params_r.reserve(params_r.size());
    for (Eigen::Index i = 0; i < params_r.size(); ++i)
      vec_params_r.push_back(params_r(i));
    std::vector<int> vec_params_i;
    return model().template log_prob<propto, jacobian, T>(
        vec_params_r, vec_params_i, pstream);
  }

 protected:
  model_frame() : prob_grad(0) {}

  static void at_line(int line) { statement_line__ = line; }

  // Locates an escaping standard exception at the current line of the
  // model's program.
  template <class Body>
  static void located(Body&& body) {
    try {
      body();
    } catch (const std::exception& e) {
      stan::lang::rethrow_located(e, statement_line__,
                                  Model::Program::reader());
    }
  }

  // The body of every constructor: the generator of the seed is made and
  // dropped, as Stan's constructors do; then, located, read_data reads and
  // checks the data block and every parameter is sized.
  template <class ReadData>
  void construct(stan::io::var_context& context, unsigned int random_seed,
                 ReadData&& read_data) {
    stan::services::util::create_rng(random_seed, 0);
    located([&] {
      data_reader data(context, statement_line__);
      read_data(data);
      size_parameters();
    });
  }

  // Sizes every parameter at its line and sets the unconstrained count.
  void size_parameters() {
    num_params_r__ = 0;
    param_ranges_i__.clear();
    long long count = 0;
    for (const parameter& p : model().parameters()) {
      at_line(p.line);
      validate_extents(p.name, p.extents);
      count += unconstrained_size(p);
    }
    num_params_r__ = count;
  }

  // The reader tests only where a block starts, so a short vector is refused
  // before anything is read.
  template <typename T>
  void check_parameter_count(const std::vector<T>& params_r) const {
    if (params_r.size() < num_params_r__) {
      std::stringstream msg;
      msg << Model::Program::model_name() << ": the unconstrained parameter "
          << "vector holds " << params_r.size() << " values, but the model "
          << "has " << num_params_r__ << " unconstrained parameters";
      throw std::out_of_range(msg.str());
    }
  }

 private:
  const Model& model() const { return static_cast<const Model&>(*this); }

  void append_output_names(std::vector<std::string>& names,
                           bool include_tparams, bool include_gqs) const {
    if (include_tparams)
      for (const output& o : model().transformed_parameters())
        append_flat_names(o.name, dimensions(o.dims), names);
    if (include_gqs)
      for (const output& o : model().generated_quantities())
        append_flat_names(o.name, dimensions(o.dims), names);
  }

  static const char* base_type(const parameter& p) {
    switch (p.extents.size()) {
      case 0:
        return "double";
      case 1:
        return "vector_d";
      default:
        return "matrix_d";
    }
  }

  // One parameter of the initial values: presence, shape, then the guarded
  // unconstraining whose failure names the variable.
  static void unconstrain(const stan::io::var_context& context,
                          const parameter& p,
                          stan::io::writer<double>& writer) {
    if (!context.contains_r(p.name))
      throw std::runtime_error(std::string("variable ") + p.name + " missing");
    std::vector<double> values = context.vals_r(p.name);
    validate_extents(p.name, p.extents);
    context.validate_dims("initialization", p.name, base_type(p),
                          dimensions(p.extents));
    values.resize(value_count(dimensions(p.extents)));
    try {
      switch (p.kind) {
        case constraint::none:
          for (double& x : values)
            writer.scalar_unconstrain(x);
          break;
        case constraint::simplex: {
          vector_d simplex = Eigen::Map<vector_d>(values.data(), values.size());
          writer.simplex_unconstrain(simplex);
          break;
        }
        case constraint::lower_bound_zero:
          for (double& x : values)
            writer.scalar_lb_unconstrain(0.0, x);
          break;
      }
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("Error transforming variable ")
                               + p.name + ": " + e.what());
    }
  }
};

template <class Model>
int model_frame<Model>::statement_line__ = 0;

}  // namespace velmora

#endif
