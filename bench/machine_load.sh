# Sourced by the benchmarks: the machine's load, printed beside their figures (a busy machine
# gives slower figures; compare figures taken under a like load).
machine_load() { # <when>: "before", "after"
  local one five fifteen rest
  read -r one five fifteen rest </proc/loadavg
  echo "[bench] machine load $1: $one $five $fifteen (1, 5, 15 min) on $(nproc) cores"
}
