# Sourced by run.sh and test.sh: installs what a fresh Debian machine lacks
# for building and running velmora (run.sh), and with VELMORA_TEST_TOOLS=1 the
# test tools too (test.sh). Uses apt-get as root or through sudo, asking no
# questions; otherwise prints the command to run.
velmora_packages=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libcli11-dev console-data python3)
if [ "${VELMORA_TEST_TOOLS:-0}" = 1 ]; then
  velmora_packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool xauth dpkg-dev file
                     python3-numpy
                     clang libclang-rt-dev)  # clang: the sanitizer and fuzzing builds
fi
# Callers add what only they need (the web edition's toolchain and browser).
velmora_packages+=(${velmora_extra_packages[@]+"${velmora_extra_packages[@]}"})

velmora_missing=()
for p in "${velmora_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || velmora_missing+=("$p")
done
if [ ${#velmora_missing[@]} -gt 0 ]; then
  echo "velmora: installing ${velmora_missing[*]}"
  if [ "$(id -u)" = 0 ]; then
    apt_prefix=(env DEBIAN_FRONTEND=noninteractive)
  elif command -v sudo >/dev/null 2>&1; then
    # sudo drops the environment: the setting goes through on its command line.
    apt_prefix=(sudo env DEBIAN_FRONTEND=noninteractive)
  else
    echo "velmora: please run as root:" >&2
    echo "  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${velmora_missing[*]}" >&2
    exit 1
  fi
  "${apt_prefix[@]}" apt-get update -qq
  "${apt_prefix[@]}" apt-get install -y -qq --no-install-recommends "${velmora_missing[@]}"
fi

# The browser test's npm packages, pinned by tests/web/package-lock.json.
if [ "${velmora_web_test:-}" = 1 ] &&
   [ ! tests/web/node_modules/.package-lock.json -nt tests/web/package-lock.json ]; then
  (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
