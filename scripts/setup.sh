# Sourced by run.sh and test.sh: installs what a fresh Debian machine lacks
# for building and running velmora. Uses apt-get as root or through sudo;
# otherwise prints the command to run.
velmora_packages=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libgtest-dev libgmock-dev
                  libbenchmark-dev console-data python3
                  clang libclang-rt-dev)  # clang: the sanitizer and fuzzing builds

velmora_missing=()
for p in "${velmora_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || velmora_missing+=("$p")
done
if [ ${#velmora_missing[@]} -gt 0 ]; then
  echo "velmora: installing ${velmora_missing[*]}"
  if [ "$(id -u)" = 0 ]; then
    apt_prefix=()
  elif command -v sudo >/dev/null 2>&1; then
    apt_prefix=(sudo)
  else
    echo "velmora: please run as root:" >&2
    echo "  apt-get update && apt-get install -y ${velmora_missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${apt_prefix[@]}" apt-get update -qq
  "${apt_prefix[@]}" apt-get install -y -qq --no-install-recommends "${velmora_missing[@]}"
fi
