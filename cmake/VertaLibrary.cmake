# The application's libraries: one static library per layer and per feature, linked only downward.
#
# Every header is included by its path under src/ ("platform/http/http_client.h"), but src/ itself
# is on nobody's include path. Each library exposes an include root of its own instead, holding a
# forwarding header for exactly the headers in its source list, much as Qt's own include folders
# forward to its sources. A library sees its own root and the roots of the libraries it links, so
# a header of a layer above, or of a feature it does not link, is not found: including it fails
# to compile.

set(VERTA_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)
set(VERTA_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

# What every library of the application builds with: the third-party libraries (all of them, so
# that every library compiles with the same definitions and can reuse one precompiled header),
# the project's definitions. The warnings are set per target of ours (cmake/VertaWarnings.cmake).
add_library(verta_build_settings INTERFACE)
target_link_libraries(verta_build_settings INTERFACE
  Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::Network Qt6::WebSockets
  Qt6::Multimedia Qt6::Svg Qt6::DBus
  QCoro6::Core QCoro6::Network QCoro6::WebSockets QCoro6::Qml
  qt6keychain QuaZip::QuaZip)
# The widgets module serves only the Windows tray's notifications (a widget application's tray
# icon); elsewhere the application neither links nor loads it.
if(WIN32)
  target_link_libraries(verta_build_settings INTERFACE Qt6::Widgets)
endif()
target_compile_definitions(verta_build_settings INTERFACE QT_NO_KEYWORDS QT_MESSAGELOGCONTEXT)
# A diagnostic's context names its source file: by its path in the source tree (or the build's),
# so that the program records no folder of the machine that built it.
if(NOT MSVC)
  target_compile_options(verta_build_settings INTERFACE
    -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/= -fmacro-prefix-map=${CMAKE_BINARY_DIR}/=)
endif()

# verta_export_headers(<target> <sources...>)
# Makes <target>'s include root: a forwarding header for each header among <sources> (paths
# relative to the current folder), at its path under src/. Forwarders of headers no longer listed
# are removed. The folders of the headers are also on the target's private include path: the QML
# type registration the module tooling generates includes headers by their bare file names.
function(verta_export_headers target)
  set(root ${VERTA_INCLUDE_ROOTS}/${target})
  set(forwarders "")
  set(folders "")
  foreach(source ${ARGN})
    if(NOT source MATCHES "\\.h$")
      continue()
    endif()
    get_filename_component(header ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${VERTA_SOURCE_ROOT} ${header})
    if(relative MATCHES "^\\.\\./")
      message(FATAL_ERROR "${target}: ${header} does not lie under src/")
    endif()
    set(forwarder ${root}/${relative})
    file(CONFIGURE OUTPUT ${forwarder} CONTENT "#include \"${header}\"\n" @ONLY)
    list(APPEND forwarders ${forwarder})
    get_filename_component(folder ${header} DIRECTORY)
    list(APPEND folders ${folder})
  endforeach()
  file(GLOB_RECURSE present ${root}/*.h)
  foreach(file ${present})
    if(NOT file IN_LIST forwarders)
      file(REMOVE ${file})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  target_include_directories(${target} PRIVATE ${folders})
endfunction()

# verta_qml_cache_options(<target>)
# The documents of a QML module are compiled ahead of time to byte code only (which the engine's
# JIT takes over for the functions and bindings it runs often), not also to C++: the generated C++
# doubled the code of the application, most of which starts no faster for it, and took a large
# part of a clean build to compile.
function(verta_qml_cache_options target)
  set_target_properties(${target} PROPERTIES QT_QMLCACHEGEN_ARGUMENTS "--only-bytecode")
endfunction()

# verta_group_qml_cache_sources(<target>)
# The module tooling writes one C++ file per document: its byte code as an array, in a namespace
# of that document's own, behind Qt's private QML header. Compiling that header for every
# document cost more than the byte code itself (a few seconds a file, a fifth of a clean build),
# so the documents of a module are compiled as one translation unit; the rest of the target's
# sources stay one unit each. Call it after the documents are added (qt_add_qml_module).
function(verta_group_qml_cache_sources target)
  get_target_property(sources ${target} SOURCES)
  set(documents "")
  foreach(source ${sources})
    if(source MATCHES "/\\.rcc/qmlcache/.*_(qml|js|mjs)\\.cpp$")
      list(APPEND documents ${source})
    endif()
  endforeach()
  if(documents)
    set_source_files_properties(${documents} TARGET_DIRECTORY ${target}
      PROPERTIES UNITY_GROUP qml_documents)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
endfunction()

# verta_check_library_place(<target> <links...>)
# Refuses a second library in a folder; a library whose folder lies inside another's (the parent
# could include the nested library's headers by a path relative to its own folder, which the QML
# type registration puts on its include path); a library in src/screens/<area>/ not named
# verta_screens_<area>, or one so named elsewhere; a link to a screens library from anything
# but the application; and a link to a library of ours not defined yet, so the order of
# src/CMakeLists.txt ranks the libraries and no cycle can form.
function(verta_check_library_place target)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  get_property(places GLOBAL PROPERTY VERTA_LIBRARY_FOLDERS)
  foreach(place ${places})
    string(REPLACE "=" ";" place ${place})
    list(GET place 0 other)
    list(GET place 1 other_folder)
    if(folder STREQUAL other_folder)
      message(FATAL_ERROR "${target}: ${folder} already holds ${other}: one folder, one library")
    endif()
    string(FIND "${folder}/" "${other_folder}/" inside)
    string(FIND "${other_folder}/" "${folder}/" around)
    if(inside EQUAL 0 OR around EQUAL 0)
      message(FATAL_ERROR "${target}: ${folder} and the folder of ${other}, ${other_folder}, "
        "lie one inside the other: give each library a folder of its own")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VERTA_LIBRARY_FOLDERS "${target}=${folder}")
  file(RELATIVE_PATH relative ${VERTA_SOURCE_ROOT} ${folder})
  if(relative MATCHES "^screens/([^/]+)$")
    if(NOT target STREQUAL "verta_screens_${CMAKE_MATCH_1}")
      message(FATAL_ERROR "${target}: the screens library of src/${relative} is named "
        "verta_screens_${CMAKE_MATCH_1}")
    endif()
  elseif(target MATCHES "^verta_screens_")
    message(FATAL_ERROR "${target}: a screens library lies in src/screens/<area>/")
  endif()
  foreach(library ${ARGN})
    if(library MATCHES "^verta_" AND NOT TARGET ${library})
      message(FATAL_ERROR "${target} links ${library}, which is not defined yet: a library links "
        "only those added before it in src/CMakeLists.txt")
    endif()
    if(library MATCHES "^verta_screens_" AND NOT target STREQUAL "verta_app")
      message(FATAL_ERROR "${target} links ${library}: only the application links screens "
        "libraries; what several of them use belongs to a feature below them")
    endif()
  endforeach()
endfunction()

# A QML module's URI follows from its folder, so that an import names where its documents are:
# src/app is Verta, src/screens/<area> is Verta.Screens.<Area>, any other folder is Verta.<Folder>
# (src/features/voice_calls: Verta.VoiceCalls; src/presentation/theme: Verta.Theme), the folder's
# name written in CamelCase.
function(verta_check_qml_uri target uri)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(name "${folder}" NAME)
  string(REPLACE "_" ";" words "${name}")
  set(camel "")
  foreach(word ${words})
    string(SUBSTRING "${word}" 0 1 first)
    string(SUBSTRING "${word}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    string(APPEND camel "${first}${rest}")
  endforeach()
  if(folder STREQUAL "app")
    set(expected "Verta")
  elseif(folder MATCHES "^screens/")
    set(expected "Verta.Screens.${camel}")
  else()
    set(expected "Verta.${camel}")
  endif()
  if(NOT uri STREQUAL expected)
    message(FATAL_ERROR "${target} (src/${folder}) is the QML module ${uri}: the modules are named "
      "after their folders, this one ${expected}")
  endif()
endfunction()

# verta_add_library(<target> SOURCES <files...> [LINKS <libraries...>]
#                   [QML_URI <uri> [QML_FILES <files...>] [QML_RESOURCES <files...>]
#                    [QML_IMPORTS <uris...>] [QML_DEPENDENCIES <uris...>]])
# A static library of the application with an explicit source list, linking <libraries> (the
# layers and features below it) publicly. With QML_URI it is also a QML module of that URI,
# without a plugin: its types are registered when a document first imports it, the base modules at
# once (app/qml_registration.cpp).
#
# The module's qmldir declares as dependencies ("depends") the QML modules of every library it
# links, directly or through another library, so that the QML tooling (qmllint, qmlcachegen)
# resolves the types of ours that its C++ types and documents use, and QtQuick (with QtQml and
# QtQml.Models: QColor, QQuickWindow, QAbstractListModel, ...). QML_DEPENDENCIES adds other modules
# outside the project. QML_IMPORTS are modules that a document importing this module sees as well
# (qmldir "import"), as if it imported them itself.
#
# One folder holds one library, and the screens of an area (src/screens/<area>/, a library named
# verta_screens_<area>) lie above the features: no library links a screens library but the
# application's. Anything else is refused when the build is configured.
function(verta_add_library target)
  cmake_parse_arguments(ARG "" "QML_URI"
    "SOURCES;LINKS;QML_FILES;QML_RESOURCES;QML_IMPORTS;QML_DEPENDENCIES" ${ARGN})
  verta_check_library_place(${target} ${ARG_LINKS})
  if(ARG_QML_URI)
    verta_check_qml_uri(${target} ${ARG_QML_URI})
  endif()
  qt_add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC verta_build_settings ${ARG_LINKS})
  verta_target_warnings(${target})
  verta_export_headers(${target} ${ARG_SOURCES})
  verta_use_precompiled_header(${target})
  # The QML modules below this library, and with its own the ones the libraries above it see.
  set(modules_below "")
  foreach(library ${ARG_LINKS})
    if(TARGET ${library})
      get_target_property(modules ${library} VERTA_QML_MODULES)
      if(modules)
        list(APPEND modules_below ${modules})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES modules_below)
  set(modules ${modules_below})
  if(ARG_QML_URI)
    list(APPEND modules ${ARG_QML_URI})
  endif()
  set_target_properties(${target} PROPERTIES VERTA_QML_MODULES "${modules}")
  if(ARG_QML_URI)
    set(module_options "")
    list(APPEND module_options DEPENDENCIES QtQuick ${ARG_QML_DEPENDENCIES} ${modules_below})
    if(ARG_QML_FILES)
      list(APPEND module_options QML_FILES ${ARG_QML_FILES})
    endif()
    if(ARG_QML_RESOURCES)
      list(APPEND module_options RESOURCES ${ARG_QML_RESOURCES})
    endif()
    if(ARG_QML_IMPORTS)
      list(APPEND module_options IMPORTS ${ARG_QML_IMPORTS})
    endif()
    qt_add_qml_module(${target}
      URI ${ARG_QML_URI}
      VERSION 1.0
      NO_PLUGIN
      RESOURCE_PREFIX /
      ${module_options})
    verta_qml_cache_options(${target})
    verta_group_qml_cache_sources(${target})
  endif()
endfunction()

# The headers nearly every source of ours includes, precompiled. A whole-module header
# (<QtCore/QtCore>, <QtQml/QtQml>) makes a header several times larger that every source then
# loads, while most sources use a handful of classes: this short list compiles the small sources
# faster and the large ones no slower. The tests add <QtTest> to it (tests/CMakeLists.txt).
set(VERTA_PRECOMPILED_HEADERS
  <QByteArray> <QDateTime> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList>
  <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <QtQml/qqmlregistration.h> <QCoro/QCoroTask>
  <algorithm> <chrono> <functional> <memory> <optional> <vector>)

# The precompiled header is made once, for the platform library, and reused by every other
# library (they all compile with the same definitions and options).
function(verta_use_precompiled_header target)
  if(target STREQUAL "verta_platform")
    target_precompile_headers(${target} PRIVATE ${VERTA_PRECOMPILED_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM verta_platform)
  endif()
endfunction()
