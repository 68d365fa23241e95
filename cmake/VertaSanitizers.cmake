# VERTA_SANITIZE=ON builds every target with AddressSanitizer (leak checking included) and
# UndefinedBehaviorSanitizer, in a build folder of its own (scripts/sanitize.sh). Instrumented
# code runs several times slower, so the tests' time limits, CTest's and QtTest's per function,
# grow by VERTA_TEST_TIME_SCALE there (tests/CMakeLists.txt).
option(VERTA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(VERTA_TEST_TIME_SCALE 1)
if(VERTA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  set(VERTA_TEST_TIME_SCALE 4)
endif()
