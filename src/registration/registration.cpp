#include <R.h>
#include <R_ext/Rdynload.h>

// No routine is registered by name: R finds the modules' boot functions by
// dynamic lookup of their exported names.
static const R_CallMethodDef call_routines[] = {{NULL, NULL, 0}};

extern "C" void R_init_Velmora(DllInfo* dll) {
  R_registerRoutines(dll, NULL, call_routines, NULL, NULL);
  R_useDynamicSymbols(dll, TRUE);
}
