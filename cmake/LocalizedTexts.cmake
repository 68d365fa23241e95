# The localised texts: one table, src/l10n/texts.json, from which a generator writes at build time
# the AppLocalizations getters (for the l10n library) and the QML singleton's text properties (for
# core, which owns the singleton) from the templates beside the classes.
#
# verta_add_localized_texts(<target> TEMPLATE <file.h.in> INCLUDE_PATH <folder> KIND TEXTS|SINGLETON)
# adds the generated header and source to <target> and puts the header on its public include path
# as "<folder>/<name>.h", and by its bare file name on its private one (for the QML type
# registration the module tooling generates).
find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)

set(VERTA_TEXTS_TABLE ${CMAKE_SOURCE_DIR}/src/l10n/texts.json)
set(VERTA_TEXTS_TEMPLATE ${CMAKE_SOURCE_DIR}/src/l10n/app_localizations.h.in)
set(VERTA_SINGLETON_TEMPLATE ${CMAKE_SOURCE_DIR}/src/core/locale/l10n_singleton.h.in)
set(VERTA_TEXTS_GENERATOR ${CMAKE_SOURCE_DIR}/cmake/generate_localized_texts.py)

function(verta_add_localized_texts target)
  cmake_parse_arguments(ARG "" "TEMPLATE;INCLUDE_PATH;KIND" "" ${ARGN})
  get_filename_component(template ${ARG_TEMPLATE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(name ${template} NAME_WE)
  set(root ${CMAKE_BINARY_DIR}/generated/${target})
  set(out ${root}/${ARG_INCLUDE_PATH})
  set(outputs ${out}/${name}.h ${out}/${name}_texts.cpp)
  if(ARG_KIND STREQUAL "TEXTS")
    set(option --texts-template)
  elseif(ARG_KIND STREQUAL "SINGLETON")
    set(option --singleton-template)
  else()
    message(FATAL_ERROR "verta_add_localized_texts: KIND must be TEXTS or SINGLETON")
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${VERTA_TEXTS_GENERATOR}
            --table ${VERTA_TEXTS_TABLE} ${option} ${template} --output ${out}
    DEPENDS ${VERTA_TEXTS_GENERATOR} ${VERTA_TEXTS_TABLE} ${template}
    COMMENT "Generating ${name} from src/l10n/texts.json"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}> PRIVATE ${out})
endfunction()
