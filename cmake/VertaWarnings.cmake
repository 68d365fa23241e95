# Compiler warnings of the project's own code: every target of ours (the libraries, the tests and
# their helpers, the stand-in back end, the programs) builds with -Wall -Wextra, and by default a
# warning fails the build. Third-party code (Qt, QCoro, QtKeychain, QuaZip) is not affected: its
# headers come in as system headers, and no option here reaches its targets.
#
# VERTA_WARNINGS_AS_ERRORS=OFF keeps the warnings but lets the build go on; so does CMake's own
# `cmake --build ... --compile-no-warning-as-error` for a single build.
option(VERTA_WARNINGS_AS_ERRORS "Treat compiler warnings in the project's own targets as errors" ON)

# Designated initializers that name some members and leave the rest at their defaults
# (Profile{.id = ..., .nickname = ...}) are the house style for test fixtures; g++ 12 reports
# every member left out under -Wextra (-Wmissing-field-initializers), so that one is off.
#
# verta_target_warnings(<targets...>)
function(verta_target_warnings)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    set_property(TARGET ${target} PROPERTY COMPILE_WARNING_AS_ERROR ${VERTA_WARNINGS_AS_ERRORS})
  endforeach()
endfunction()
