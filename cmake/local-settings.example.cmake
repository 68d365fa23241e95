# Local build-time settings: copy to cmake/local-settings.cmake, fill in the real values and
# configure with: cmake -S . -B build -G Ninja -C cmake/local-settings.cmake
set(SUPABASE_URL "https://<host>/supabase" CACHE STRING "")
set(SUPABASE_ANON_KEY "<anon key>" CACHE STRING "")
set(DIRECTUS_URL "https://<host>" CACHE STRING "")
