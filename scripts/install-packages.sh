#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are
# missing: through apt-get as root, or through sudo where it asks for no
# password. Otherwise it stops with exit code 1, printing the command that
# would install them. Exit code 0 when everything is there (or installed).
# On a system without dpkg it says which packages the tests expect and
# returns 0: the tests then fail where something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

wanted=()
while read -r line; do
  line=${line%%#*}
  line=${line//[[:space:]]/}
  [ -n "$line" ] && wanted+=("$line")
done < scripts/debian-packages.txt

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-packages: no dpkg-query here; the tests expect the equivalents of these" \
    "Debian packages: ${wanted[*]}" >&2
  exit 0
fi

installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
  awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' || true)
missing=()
for package in "${wanted[@]}"; do
  grep -qxF "$package" <<<"$installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" = 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  sudo=(sudo -n)
else
  echo "install-packages: these Debian packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "install-packages: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
