#!/usr/bin/env bash
# Fails, naming the file and line, where a folder includes one above it in the
# order of the layers, or where a folder other than the one that owns it
# includes the operating system's, SQLite's or OpenSSL's headers.
# Usage: check-layers.sh [TREE] (default: the repository holding this script).
set -euo pipefail
cd "${1:-"$(dirname "$0")/.."}"
order="platform foundation data accounts library net graphics toolkit playback screens app"
folders=()
for folder in $order; do
  [ -d "$folder" ] && folders+=("$folder")
done
grep -rn --include='*.cpp' --include='*.h' '^[[:space:]]*#[[:space:]]*include' "${folders[@]}" |
  awk -v order="$order" '
    BEGIN { n = split(order, names, " "); for (i = 1; i <= n; i++) rank[names[i]] = i }
    {
      split($0, at, ":"); file = at[1]; line = at[2]
      split(file, path, "/"); folder = path[1]
      if (match($0, /include[ \t]*"[a-z_]+\//)) {
        used = substr($0, RSTART, RLENGTH); sub(/.*"/, "", used); sub(/\/$/, "", used)
        if ((used in rank) && rank[used] > rank[folder]) {
          printf "%s:%s: %s/ includes %s/, a layer above it\n", file, line, folder, used; bad = 1
        }
      } else if (match($0, /include[ \t]*<[^>]*>/)) {
        header = substr($0, RSTART, RLENGTH); sub(/.*</, "", header); sub(/>$/, "", header)
        if (folder != "platform" && header ~ /^(SDL|sys\/|unistd\.h|linux\/|netdb\.h|netinet\/|arpa\/|poll\.h|fcntl\.h|dlfcn\.h|systemd\/)/) {
          printf "%s:%s: only platform/ includes <%s>\n", file, line, header; bad = 1
        } else if (folder != "data" && header ~ /^sqlite3/) {
          printf "%s:%s: only data/ includes <%s>\n", file, line, header; bad = 1
        } else if (folder != "net" && header ~ /^openssl\//) {
          printf "%s:%s: only net/ includes <%s>\n", file, line, header; bad = 1
        }
      }
    }
    END { exit bad }' >&2
