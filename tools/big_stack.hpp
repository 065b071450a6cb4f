// A thread with a big stack, for the C++ programs that drive the core: the
// command-line filter, the unit tests and the fuzz targets.
//
// The core parses types and patterns by recursion, up to a fixed nesting
// depth (syntax/cursor.hpp) that needs more stack than a main thread has
// (some 60 MB under the sanitizers at -O0), so deep items run on a thread
// whose stack has room for the deepest one with a wide margin, as they do in
// the adapter. The stack is only reserved address space: pages are touched
// as the recursion reaches them.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace vortelle {

inline constexpr size_t kBigStackSize = size_t{512} << 20;

// Runs `body(arg)` on a thread with a stack of kBigStackSize and waits for
// it. False when no such thread could be started (the address space may be
// limited); `body` has not run then.
inline bool run_on_big_stack(void (*body)(void*), void* arg) {
  struct Call {
    void (*body)(void*);
    void* arg;
  } call{body, arg};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, kBigStackSize) == 0 && pthread_create(
                                                                             &thread, &attr,
                                                                             [](void* p) -> void* {
                                                                               auto* c = static_cast<Call*>(p);
                                                                               c->body(c->arg);
                                                                               return nullptr;
                                                                             },
                                                                             &call) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

// The same for any callable.
template <class F>
bool on_big_stack(F&& f) {
  return run_on_big_stack([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

}  // namespace vortelle
