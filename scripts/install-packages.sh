#!/usr/bin/env bash
# Installs the Debian packages given as arguments that are not installed yet, and fails when
# one cannot be installed.
set -euo pipefail
missing=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "== Packages: all present ($*)"
  exit 0
fi
echo "== Packages: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get update -q || ! "${sudo[@]}" apt-get install -y -q "${missing[@]}"; then
  echo "error: could not install ${missing[*]}" >&2
  exit 1
fi
