# cmake -DCORE=<core .node> -DNM=<nm> -DOUT=<file.cpp> -P generate-napi-stubs.cmake
# Writes a C source defining every napi_* symbol the core references; each aborts if called. The
# core's C interface never calls them, but the binary is linked with immediate binding.
execute_process(COMMAND ${NM} -D --undefined-only ${CORE} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${CORE}")
endif()
string(REGEX MATCHALL "napi_[A-Za-z0-9_]+" names "${listing}")
list(REMOVE_DUPLICATES names)
set(text "/* Generated from the symbol list of the LiveKit core. */\n#include <cstdio>\n#include <cstdlib>\n\n")
string(APPEND text "static void verta_napi_called(const char *name)\n{\n    fprintf(stderr, \"[media_room] the LiveKit core called Node's %s\\n\", name);\n    abort();\n}\n\n")
foreach(name ${names})
  string(APPEND text "extern \"C\" void ${name}();\nextern \"C\" void ${name}() { verta_napi_called(\"${name}\"); }\n")
endforeach()
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
