#!/usr/bin/env bash
# Makes UTF-8 locales for the tests in a folder of their own, for use with
# LOCPATH: no system locale is needed or changed. A locale made before is
# kept. Needs localedef and the locale sources (Debian packages libc-bin and
# locales; scripts/setup.sh installs them).
# Usage: make-locales.sh <folder> <locale name>...   e.g. de_DE ar_EG
set -u
folder=$1
shift
mkdir -p "$folder" || exit 1
pids=()
names=()
for name in "$@"; do
  target="$folder/$name.UTF-8"
  [ -f "$target/LC_NUMERIC" ] && continue
  if [ ! -f "/usr/share/i18n/locales/$name" ]; then
    echo "make-locales.sh: no source for locale $name in /usr/share/i18n/locales (Debian package locales)" >&2
    exit 1
  fi
  # Made beside the target and moved into place whole, so that a test never
  # sees half a locale.
  (
    scratch=$(mktemp -d "$folder/.$name.XXXXXX") &&
      localedef -i "$name" -f UTF-8 "$scratch/locale" &&
      rm -rf "$target" && mv "$scratch/locale" "$target" && rmdir "$scratch"
  ) &
  pids+=($!)
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "make-locales.sh: localedef failed for ${names[$i]}" >&2
    status=1
  fi
done
exit $status
