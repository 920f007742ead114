#!/usr/bin/env bash
# Builds the Debian package from the build tree into a scratch directory and
# checks its name, its control fields, that it holds what a desktop needs,
# that Debian's package checker finds no error and no warning in it, and that
# the AppStream metadata it installs is valid.
# Usage: package-test.sh <cpack> <build dir> <version>
set -euo pipefail
cpack=$1 build=$2 version=$3
out=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$out"' EXIT

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi
deb=$out/quorvel_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "no $deb; made:"; ls "$out"; exit 1; }

fail=0
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quorvel ] || { echo "Package: $(field Package)"; fail=1; }
[ "$(field Version)" = "$version" ] || { echo "Version: $(field Version)"; fail=1; }
depends=$(field Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libnetcdf19; do
  grep -qw "$lib" <<<"$depends" || { echo "Depends lacks $lib: $depends"; fail=1; }
done

# Each path with the mode it must have: the program executable, the rest
# readable by all.
contents=$(dpkg-deb --contents "$deb" | awk '{print $1, $6}')
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expected=("-rwxr-xr-x ./usr/bin/quorvel"
          "-rwxr-xr-x ./usr/bin/quorvel-render"
          "-rw-r--r-- ./usr/lib/$multiarch/quorvel/quorvel-render-charts.so"
          "-rw-r--r-- ./usr/share/man/man1/quorvel-render.1.gz"
          "-rw-r--r-- ./usr/share/applications/org.example.Quorvel.desktop"
          "-rw-r--r-- ./usr/share/metainfo/org.example.Quorvel.metainfo.xml"
          "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/org.example.Quorvel.svg"
          "-rw-r--r-- ./usr/share/man/man1/quorvel.1.gz"
          "-rw-r--r-- ./usr/share/doc/quorvel/copyright"
          "-rw-r--r-- ./usr/share/doc/quorvel/changelog.gz")
for size in 16 32 48 64 128 256; do
  expected+=("-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/org.example.Quorvel.png")
done
for entry in "${expected[@]}"; do
  grep -qxF -- "$entry" <<<"$contents" || { echo "missing: $entry"; fail=1; }
done
[ "$fail" -eq 0 ] || { echo "package contents:"; echo "$contents"; }

# Informational tags may stay; errors and warnings fail.
if command -v lintian >/dev/null; then
  lintian --allow-root --info "$deb" >"$out/lintian.log" 2>&1 || true
  if grep -E '^(E|W): ' "$out/lintian.log"; then fail=1; fi
else
  echo "lintian is not installed (scripts/setup.sh installs it)"; fail=1
fi

# The metadata as installed, validated as a software centre reads it.
dpkg-deb --extract "$deb" "$out/root"
if ! appstreamcli validate --no-net "$out/root/usr/share/metainfo/org.example.Quorvel.metainfo.xml" >"$out/as.log" 2>&1 \
   || grep -E '^(E|W): ' "$out/as.log"; then
  cat "$out/as.log"; fail=1
fi
# The command-line program as installed: it finds its drawing module from
# its own folder and draws a chart; a table it writes without it.
table=$out/table.csv
printf 'Month,Strength,Direction\n' >"$table"
for month in January February March April May June July August September October November December; do
  printf '%s,4.5,90\n' "$month" >>"$table"
done
if ! QT_QPA_PLATFORM=offscreen "$out/root/usr/bin/quorvel-render" -q -o "$out/chart.svg" "$table" \
   || ! grep -q '<svg' "$out/chart.svg"; then
  echo "the installed quorvel-render drew no chart"; fail=1
fi
if ! "$out/root/usr/bin/quorvel-render" -q --table -o "$out/table-out.csv" "$table"; then
  echo "the installed quorvel-render wrote no table"; fail=1
fi
exit "$fail"
