// ThreadSanitizer options of the test programs (only in the VARNIS_TSAN build): the first report ends the
// program with a failure. Qt is not built for the tool: what Qt's own code does inside its libraries is not
// watched (its futex-based locks are invisible, so it could only give false reports), and the few hand-offs
// that Qt's headers compile into our code are suppressed by the file named at build time.
extern "C" const char *__tsan_default_options()
{
    return "halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:"
           "suppressions=" VARNIS_TSAN_SUPPRESSIONS;
}
