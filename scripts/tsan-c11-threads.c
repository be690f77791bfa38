/* C11 threads over pthreads, preloaded into the ThreadSanitizer runs: glibc's thrd_create and
 * thrd_join reach the thread internals without passing through pthread_create and pthread_join,
 * which is where ThreadSanitizer learns about threads, so without this it crashes at the first
 * thread and misses the join's ordering. */
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <threads.h>

typedef struct Start {
  thrd_start_t function;
  void* argument;
} Start;

static void* run_start(void* start_block) {
  Start start = *(Start*)start_block;
  free(start_block);
  return (void*)(intptr_t)start.function(start.argument);
}

int thrd_create(thrd_t* thread, thrd_start_t function, void* argument) {
  Start* start = malloc(sizeof *start);
  if (start == NULL)
    return thrd_nomem;
  start->function = function;
  start->argument = argument;
  if (pthread_create((pthread_t*)thread, NULL, run_start, start) != 0) {
    free(start);
    return thrd_error;
  }
  return thrd_success;
}

int thrd_join(thrd_t thread, int* result) {
  void* returned = NULL;
  if (pthread_join((pthread_t)thread, &returned) != 0)
    return thrd_error;
  if (result != NULL)
    *result = (int)(intptr_t)returned;
  return thrd_success;
}
