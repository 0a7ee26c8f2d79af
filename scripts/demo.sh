#!/usr/bin/env bash
# Tries every screen without the vendor's servers: builds the program and the
# library generator in Release, writes a small library of generated tones
# (three songs with chorded lyrics, a picture, a playlist, a catalogue of
# backgrounds for the picture chooser), starts the local REST and content
# servers over TLS with a CA of the demonstration's own, and runs the
# program pointed at them with its data in a folder of its own.
# Sign in as singer@example.org (password hymns); full@example.org (same
# password) is at its limit of one signed-in device.
set -euo pipefail
cd "$(dirname "$0")/.."
# LUMIVOX_DEMO_TREE: another build folder already configured (the test tree).
tree=${LUMIVOX_DEMO_TREE:-build/release}
[ -n "${LUMIVOX_DEMO_TREE:-}" ] || cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVOX_TESTS=ON >/dev/null
cmake --build "$tree" -j"$(nproc)" --target lumivox lumivox_demo_library

demo=$(mktemp -d "${TMPDIR:-/tmp}/lumivox-demo.XXXXXX")
servers=()
finish() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  echo "The demonstration's folder $demo is kept (its data, the servers' request logs)."
}
trap finish EXIT

mkdir "$demo/certs"
bash tests/net/support/make-certs.sh "$demo/certs"
"$tree/tests/lumivox_demo_library" "$demo/library" >/dev/null

# start_server NAME COMMAND...: starts a server that prints "port N" once it
# listens; its port in $port.
start_server() {
  local name=$1
  shift
  "$@" >"$demo/$name.out" 2>"$demo/$name.err" &
  servers+=("$!")
  until grep -q '^port ' "$demo/$name.out"; do
    kill -0 "$!" 2>/dev/null || { cat "$demo/$name.err" >&2; exit 1; }
    sleep 0.1
  done
  port=$(awk '/^port / { print $2; exit }' "$demo/$name.out")
}
start_server rest python3 tests/net/support/rest_server.py --cert "$demo/certs/server.pem" \
  --key "$demo/certs/server.key" --log "$demo/requests.log" --fixtures "$demo/library/fixtures.json" \
  --content-root "$demo/library/content" --pictures "$demo/library/pictures" --archives "$demo"
rest_port=$port
start_server content python3 tests/net/support/content_server.py --root "$demo/library/site"
content_port=$port

mkdir -p "$demo/home" "$demo/data" "$demo/config" "$demo/cache"
echo "REST server on port $rest_port, content server on port $content_port; requests in $demo/requests.log"
HOME="$demo/home" XDG_DATA_HOME="$demo/data" XDG_CONFIG_HOME="$demo/config" XDG_CACHE_HOME="$demo/cache" \
  LUMIVOX_TEST_REST_HOST=localhost LUMIVOX_TEST_PORT_MAP="443:$rest_port,80:$content_port" \
  SSL_CERT_FILE="$demo/certs/ca.pem" "$tree/lumivox" "$@"
