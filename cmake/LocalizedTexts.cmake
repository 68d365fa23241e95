# The localised texts: one table, src/l10n/texts.json, from which a generator writes at build time the
# AppLocalizations getters and the QML singleton's text properties into <build>/generated/l10n.
#
# verta_add_localized_texts(<target>) adds the generated headers and sources to <target> (which also
# compiles src/l10n/*.cpp and registers the QML singleton) and puts them on its include path:
# "l10n/app_localizations.h" for every user, the bare file names for the QML type registration.
find_package(Python3 3.9 REQUIRED COMPONENTS Interpreter)

set(VERTA_TEXTS_TABLE ${CMAKE_SOURCE_DIR}/src/l10n/texts.json)
set(VERTA_TEXTS_TEMPLATES ${CMAKE_SOURCE_DIR}/src/l10n)
set(VERTA_TEXTS_GENERATOR ${CMAKE_SOURCE_DIR}/cmake/generate_localized_texts.py)

function(verta_add_localized_texts target)
  set(templates ${VERTA_TEXTS_TEMPLATES})
  set(out ${CMAKE_BINARY_DIR}/generated/l10n)
  set(outputs ${out}/app_localizations.h ${out}/app_localizations_texts.cpp
              ${out}/l10n_singleton.h ${out}/l10n_singleton_texts.cpp)
  add_custom_command(OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${VERTA_TEXTS_GENERATOR}
            --table ${VERTA_TEXTS_TABLE} --templates ${templates} --output ${out}
    DEPENDS ${VERTA_TEXTS_GENERATOR} ${VERTA_TEXTS_TABLE}
            ${templates}/app_localizations.h.in ${templates}/l10n_singleton.h.in
    COMMENT "Generating the localised texts from src/l10n/texts.json"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated PRIVATE ${out})
endfunction()
