# Build-time settings of the application. Each is a CMake cache variable
# (cmake -DSUPABASE_URL=... ) compiled into one generated source.
set(VERTA_PORTAL_ORIGIN "https://brakmoor.example" CACHE STRING "Built-in origin of the community portal")
set(SUPABASE_URL "${VERTA_PORTAL_ORIGIN}/supabase" CACHE STRING "Hosted back-end URL")
set(SUPABASE_ANON_KEY "" CACHE STRING "Anonymous client key of the hosted back end (required)")
set(DIRECTUS_URL "${VERTA_PORTAL_ORIGIN}" CACHE STRING "Content server URL")
set(BRAKMOOR_WEB_BASE_URL "${VERTA_PORTAL_ORIGIN}" CACHE STRING "Portal base URL for the site API")
set(ECOSYSTEM_API_BASE_URL "" CACHE STRING "Ecosystem administration API base URL")
set(UPDATE_MANIFEST_URL "" CACHE STRING "Release manifest shown by the about screen")
set(APPLICATIONS_API_BASE_URL "" CACHE STRING "Applications API base URL (empty: portal + /api/applications/v1)")
set(AUTH_EMAIL_REDIRECT_URL "" CACHE STRING "E-mail sign-in redirect override")
set(SITE_API_FALLBACK_URL "" CACHE STRING "Site API fallback URL used when BRAKMOOR_WEB_BASE_URL is blank")
set(VERTA_BUILD_NUMBER "1" CACHE STRING "Build number of this build (the release's versionCode)")

function(verta_cpp_string_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "u\"${value}\"_qs" PARENT_SCOPE)
endfunction()

foreach(setting VERTA_PORTAL_ORIGIN SUPABASE_URL SUPABASE_ANON_KEY DIRECTUS_URL BRAKMOOR_WEB_BASE_URL
        ECOSYSTEM_API_BASE_URL UPDATE_MANIFEST_URL APPLICATIONS_API_BASE_URL AUTH_EMAIL_REDIRECT_URL
        SITE_API_FALLBACK_URL)
  verta_cpp_string_literal(VERTA_LIT_${setting} "${${setting}}")
endforeach()
set(VERTA_LIT_APP_VERSION "u\"${PROJECT_VERSION}\"_qs")
verta_cpp_string_literal(VERTA_LIT_BUILD_NUMBER "${VERTA_BUILD_NUMBER}")

configure_file(${CMAKE_SOURCE_DIR}/src/config/build_settings.cpp.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.cpp @ONLY)
