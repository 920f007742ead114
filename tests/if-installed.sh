#!/usr/bin/env bash
# Runs a checking tool, or reports it skipped (exit 77) when the tool is not
# installed. Usage: if-installed.sh <Debian package> <tool> [arguments...]
package=$1 tool=$2
shift 2
if ! command -v "$tool" >/dev/null; then
  echo "skipped: $tool is not installed (Debian package $package; scripts/setup.sh installs it)"
  exit 77
fi
exec "$tool" "$@"
