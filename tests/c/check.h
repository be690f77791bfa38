/* Checks for the C test programs: a failed check prints where it stands and the test goes on;
 * check_report() gives the exit status. */
#ifndef TARVO_TESTS_CHECK_H
#define TARVO_TESTS_CHECK_H

#include <stdbool.h>
#include <stdio.h>
#include <string.h>

static int check_failures = 0;

static inline void check_true(bool ok, const char* expression, const char* file, int line) {
  if (ok)
    return;
  ++check_failures;
  fprintf(stderr, "%s:%d: check failed: %s\n", file, line, expression);
}

/* Equal texts, where NULL equals only NULL. */
static inline void check_text(const char* actual, const char* expected, const char* file,
                              int line) {
  bool same =
      (actual == NULL || expected == NULL) ? actual == expected : strcmp(actual, expected) == 0;
  if (same)
    return;
  ++check_failures;
  fprintf(stderr, "%s:%d: text \"%s\", expected \"%s\"\n", file, line, actual ? actual : "(NULL)",
          expected ? expected : "(NULL)");
}

static inline int check_report(void) {
  if (check_failures != 0)
    fprintf(stderr, "%d check(s) failed\n", check_failures);
  return check_failures == 0 ? 0 : 1;
}

#define CHECK(condition) check_true((condition), #condition, __FILE__, __LINE__)
#define CHECK_TEXT(actual, expected) check_text((actual), (expected), __FILE__, __LINE__)

#endif /* TARVO_TESTS_CHECK_H */
