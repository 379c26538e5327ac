#!/usr/bin/env bash
# Installs velmora into a temporary prefix and runs the installed program
# headless from an unrelated folder; then builds the Debian package and
# checks what it holds. Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in bin/velmora bin/vlm share/velmora/velmora.vlm share/applications/velmora.desktop \
         share/icons/hicolor/256x256/apps/velmora.png share/man/man1/velmora.1 share/man/man1/vlm.1 \
         share/doc/velmora/README.md; do
  [ -s "$tmp/prefix/$f" ] || fail "$f is not installed"
done
file "$tmp/prefix/share/icons/hicolor/256x256/apps/velmora.png" | grep -q "PNG image data, 256 x 256" ||
  fail "the icon is not a 256 x 256 PNG"
grep -q '^Exec=velmora$' "$tmp/prefix/share/applications/velmora.desktop" || fail "desktop entry Exec"
grep -q '^Icon=velmora$' "$tmp/prefix/share/applications/velmora.desktop" || fail "desktop entry Icon"
for page in velmora vlm; do
  grep -q "^\.TH $page 1" "$tmp/prefix/share/man/man1/$page.1" || fail "$page.1 has no title line"
done
grep -q -- '--record-audio' "$tmp/prefix/share/man/man1/velmora.1" || fail "velmora.1 lacks the options"
grep -q 'F12' "$tmp/prefix/share/man/man1/velmora.1" || fail "velmora.1 lacks the keys"

# The installed program, started elsewhere, finds its pack: the first
# article's text is there.
mkdir "$tmp/elsewhere"
cat > "$tmp/script" <<SCRIPT
wait 1000
key Space
wait 20000
key Space
wait 4000
key Enter
wait 1500
textshot $tmp/article.txt
SCRIPT
rc=0
(cd "$tmp/elsewhere" && "$tmp/prefix/bin/velmora" --display headless --script "$tmp/script" 2>/dev/null) || rc=$?
[ "$rc" = 3 ] || fail "installed run ended with $rc, not 3 (script used up)"
grep -q 'G O O D B Y E' "$tmp/article.txt" || fail "the installed run shows no article text"
[ -z "$(ls -A "$tmp/elsewhere")" ] || fail "the run left files in the current folder"

# The Debian package: the same files under /usr, with run-time dependencies.
(cd "$build" && cpack -G DEB -B "$tmp/deb" >/dev/null)
deb=$(ls "$tmp"/deb/velmora_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/velmora ./usr/bin/vlm ./usr/share/velmora/velmora.vlm ./usr/share/applications/velmora.desktop \
         ./usr/share/man/man1/velmora.1; do
  grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libpng16 libstdc++6; do
  grep -q "$lib" <<<"$depends" || fail "package does not depend on $lib ($depends)"
done
echo "install and package: ok"
