# The icon set: Google's Material Icons font, taken from the build machine's copy of Debian's
# fonts-material-design-icons-iconfont (scripts/install-deps.sh), with the list of its icon names
# and code points shipped beside it. The font is compiled into the theme library's resources, so an
# installed or unpacked application carries it; the names become a sorted table the theme library
# looks an icon's code point up in. A build machine that keeps them elsewhere (Windows) names the
# two files with VERTA_ICON_FONT and VERTA_ICON_CODEPOINTS.

set(VERTA_ICON_FONT "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
  CACHE FILEPATH "The Material Icons font (MaterialIcons-Regular.ttf)")
set(VERTA_ICON_CODEPOINTS "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"
  CACHE FILEPATH "The Material Icons names and code points (the package's scss/_variables.scss)")

foreach(file VERTA_ICON_FONT VERTA_ICON_CODEPOINTS)
  if(NOT EXISTS "${${file}}")
    message(FATAL_ERROR "The icon set is missing: ${file} = ${${file}} does not exist. Install "
      "fonts-material-design-icons-iconfont (bash scripts/install-deps.sh) or set ${file}.")
  endif()
endforeach()

# verta_generate_icon_codepoints(<output .inc>)
# Writes one `{"name", 0xcode},` line per icon, sorted by name.
function(verta_generate_icon_codepoints output)
  file(STRINGS "${VERTA_ICON_CODEPOINTS}" lines REGEX "^[ \t]*\"[a-z0-9_]+\": [0-9a-f]+,?$")
  set(entries "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*\"([a-z0-9_]+)\": ([0-9a-f]+),?$" "\\1;\\2" pair "${line}")
    list(GET pair 0 name)
    list(GET pair 1 code)
    # A space sorts before every character of a name, so the list sorts by name.
    list(APPEND entries "${name} ${code}")
  endforeach()
  list(LENGTH entries count)
  if(count LESS 1000)
    message(FATAL_ERROR "The icon set's names could not be read from ${VERTA_ICON_CODEPOINTS} "
      "(${count} found)")
  endif()
  list(SORT entries)
  list(REMOVE_DUPLICATES entries)
  set(content "// Generated from ${VERTA_ICON_CODEPOINTS} by cmake/IconFont.cmake.\n")
  set(previous "")
  foreach(entry ${entries})
    string(REPLACE " " ";" pair "${entry}")
    list(GET pair 0 name)
    list(GET pair 1 code)
    if(name STREQUAL previous)
      continue()
    endif()
    set(previous "${name}")
    string(APPEND content "{\"${name}\", 0x${code}},\n")
  endforeach()
  file(CONFIGURE OUTPUT "${output}" CONTENT "${content}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VERTA_ICON_CODEPOINTS}")
endfunction()
