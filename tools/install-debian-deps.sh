#!/usr/bin/env bash
# Installs the Debian packages that building and testing Velmora need, when
# they are missing.
set -euo pipefail

packages=(
  make g++ cmake libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
  r-base-dev r-cran-rstan r-cran-stanheaders r-cran-rcpp r-cran-rcppeigen
  r-cran-bh r-cran-rcppparallel r-cran-testthat r-cran-codetools
  r-cran-callr r-cran-loo
  libboost-dev libtbb-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null \
      | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
