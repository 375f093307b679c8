#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Only missing packages are installed; as root directly, otherwise through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libcurl4-openssl-dev libpcre2-dev libicu-dev
  nlohmann-json3-dev libcli11-dev libcpp-httplib-dev libsqlite3-dev libgumbo-dev
  libtorrent-rasterbar-dev opentracker libssl-dev
  transmission-daemon qbittorrent-nox aria2
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-wqy-microhei qt6-translations-l10n
  clang-14 libclang-rt-14-dev
  python3 ccache
  dpkg-dev file lintian desktop-file-utils appstream bash-completion man-db
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "deps: all ${#packages[@]} packages present"
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "deps: missing ${missing[*]} and neither root nor sudo is available" >&2
  exit 1
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

# The tests start opentracker themselves on 127.0.0.1; the package's own
# service (a tracker on every interface) is not wanted on a build machine.
if [[ " ${missing[*]} " == *" opentracker "* ]] && command -v systemctl >/dev/null &&
  systemctl is-enabled opentracker >/dev/null 2>&1; then
  echo "deps: stopping and disabling the opentracker service (the tests run their own)"
  "${sudo[@]}" systemctl disable --now opentracker >/dev/null 2>&1 || true
fi

# The same for transmission-daemon: the tests start their own on 127.0.0.1
# with a temporary profile.
if [[ " ${missing[*]} " == *" transmission-daemon "* ]] && command -v systemctl >/dev/null &&
  systemctl is-enabled transmission-daemon >/dev/null 2>&1; then
  echo "deps: stopping and disabling the transmission-daemon service (the tests run their own)"
  "${sudo[@]}" systemctl disable --now transmission-daemon >/dev/null 2>&1 || true
fi
