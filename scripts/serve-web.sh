#!/usr/bin/env bash
# ./run.sh --web [--port N]: builds the web edition and serves its site
# (build-web/site/, plain static files) on http://127.0.0.1:N/ until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
port=8000
while [ $# -gt 0 ]; do
  case "$1" in
    --port)
      [[ "${2:-}" =~ ^[0-9]+$ ]] || { echo "velmora: --port needs a number" >&2; exit 2; }
      port=$2
      shift 2 ;;
    *) echo "velmora: ./run.sh --web takes only --port N (got '$1')" >&2; exit 2 ;;
  esac
done
velmora_extra_packages=(emscripten)
source scripts/setup.sh
scripts/build-web.sh
echo "velmora: the web edition is at http://127.0.0.1:$port/ (Ctrl+C stops it)"
echo "velmora: the one-file edition is $PWD/build-web/velmora.html"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
