// Built into every program of the sanitized build, the program under test included: the
// options that hold whatever ASAN_OPTIONS a test sets. Returning a view of a local, such as a
// pointer into a table that went out of scope, is caught only with stack frames kept apart
// from the stack.
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }
