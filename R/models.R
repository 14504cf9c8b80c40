# The data items of each model, as rstan needs them to pick a model's data
# out of a list: integers first, then reals.
model_data_items <- list(
  model_linReg = list(integers = c("N", "K", "K1"),
                      reals = c("y", "yUncertainty", "X")),
  model_linRegUnConstr = list(integers = c("N", "K", "K1"),
                              reals = c("y", "yUncertainty", "X")),
  model_linRegHorseHoe = list(integers = c("N", "K", "K2", "K1"),
                              reals = c("y", "yUncertainty", "X", "X2")),
  model_linRegHorseHoeUnConstr = list(integers = c("N", "K", "K2", "K1"),
                                      reals = c("y", "yUncertainty", "X",
                                                "X2")),
  model_linRegXU = list(integers = c("N", "K", "K1"),
                        reals = c("y", "yUncertainty", "xUncertaintyMatrix",
                                  "X")),
  model_linRegUnConstrXU = list(integers = c("N", "K", "K1"),
                                reals = c("y", "yUncertainty",
                                          "xUncertaintyMatrix", "X"))
)

model_names <- function() names(model_data_items)

module_name <- function(model) {
  paste0("stan_fit4", sub("^model_", "", model), "_mod")
}

# Booted once per session and cached: every boot registers the class's
# constructor and methods with the module once more.
booted_classes <- new.env(parent = emptyenv())

# The R class of a model's module, over rstan's sampler object.
model_class <- function(model) {
  model <- match.arg(model, model_names())
  if (is.null(booted_classes[[model]])) {
    module <- Module(module_name(model), PACKAGE = "Velmora",
                           mustStart = TRUE)
    booted_classes[[model]] <- do.call("$", list(module, model))
  }
  booted_classes[[model]]
}

# A stanmodel around a model's module, for rstan::sampling(), optimizing()
# and vb(). rstan reads the data names from the model's C++ text, so the
# text lists them in the shape of Stan's generated code.
stan_model_of <- function(model) {
  model <- match.arg(model, model_names())
  items <- model_data_items[[model]]
  code <- c("private:",
            paste0("    data ", c(items$integers, items$reals), ";"),
            "public:",
            sprintf("    context__.vals_i(\"%s\");", items$integers),
            sprintf("    context__.vals_r(\"%s\");", items$reals))
  stanmodel <- methods::getClass("stanmodel", where = asNamespace("rstan"))
  methods::new(stanmodel, model_name = model,
               model_code = paste("Velmora", model),
               model_cpp = list(model_cppname = model,
                                model_cppcode = paste(code, collapse = "\n")),
               mk_cppmodule = function(object) model_class(model))
}
