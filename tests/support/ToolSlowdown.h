#pragma once
// How many times more time work of the tests' own making gets under the sanitizers of this build,
// whose instrumented code runs several times slower (ThreadSanitizer's most): a time-out that
// set-up work must fit in is multiplied by it. The bounds the program keeps past a time-out are
// not: they hold whatever the build.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLINTOR_TOOL_THREAD_SANITIZER
#endif
#if __has_feature(address_sanitizer)
#define PLINTOR_TOOL_ADDRESS_SANITIZER
#endif
#endif

#if defined(__SANITIZE_THREAD__) || defined(PLINTOR_TOOL_THREAD_SANITIZER)
inline constexpr int kToolSlowdown = 4;
#elif defined(__SANITIZE_ADDRESS__) || defined(PLINTOR_TOOL_ADDRESS_SANITIZER)
inline constexpr int kToolSlowdown = 2;
#else
inline constexpr int kToolSlowdown = 1;
#endif
