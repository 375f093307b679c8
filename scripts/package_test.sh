#!/usr/bin/env bash
# Checks the three Debian packages of a build folder: their control data and
# contents (dpkg-deb), the Debian policy (lintian: no error), the desktop file
# (desktop-file-validate) and the AppStream metadata (appstreamcli validate).
# Then it unpacks korvane-search alone into a temporary root and runs it from
# there: a search over the demo sites, the Torznab server (its caps, a search,
# a stop on SIGTERM) and the bash completion; then it unpacks korvane and
# korvane-demo-sites beside it and runs korvane --version and
# korvane-demo-sites --version.
#
# usage: package_test.sh BUILD_DIR   (which holds korvane-search_*.deb,
#                                     korvane_*.deb and korvane-demo-sites_*.deb)
set -uo pipefail

dir=${1:?usage: package_test.sh BUILD_DIR}
failures=0
pass() { echo "ok   $*"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

root=$(mktemp -d)
serve_pid=
cleanup() {
  [[ -n $serve_pid ]] && kill -KILL "$serve_pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

# The packages by name; each must be there exactly once.
names=(korvane-search korvane korvane-demo-sites)
declare -A deb
for name in "${names[@]}"; do
  found=("$dir/${name}"_*.deb)
  if ((${#found[@]} != 1)) || [[ ! -f ${found[0]} ]]; then
    echo "FAIL $dir holds no single ${name}_*.deb (${found[*]})"
    exit 1
  fi
  deb[$name]=${found[0]}
done
version=$(dpkg-deb --field "${deb[korvane]}" Version)

# The names of the packages a relation field lists, one a line (alternatives
# and versions taken apart).
relation_names() { # relation_names DEB FIELD
  dpkg-deb --field "$1" "$2" | tr ',|' '\n' | sed 's/[[(].*//; s/^ *//; s/ *$//' | grep .
}
no_qt_relation() { # no_qt_relation DEB: no Qt package among what it needs or recommends
  local field
  for field in Pre-Depends Depends Recommends; do
    if relation_names "$1" "$field" | grep -Eiq '^(lib)?qt'; then
      echo "     $field: $(dpkg-deb --field "$1" "$field")"
      return 1
    fi
  done
}

# Control data of each: its name, one version and source for the three, a
# maintainer, the dependencies dpkg-shlibdeps found.
for name in "${names[@]}"; do
  control=$(dpkg-deb --field "${deb[$name]}")
  for field in Version Architecture Maintainer Depends Description Section; do
    check "$name: control field $field" grep -q "^$field: ." <<<"$control"
  done
  check "$name: Package is $name" grep -qxF "Package: $name" <<<"$control"
  check "$name: Version is $version" grep -qxF "Version: $version" <<<"$control"
  check "$name: Source is korvane" grep -qxF "Source: korvane" <<<"$control"
  check "$name: libc found by dpkg-shlibdeps" grep -Eq '^Depends: (.*, )?libc6 ' <<<"$control"
done
check "korvane-search: libcurl found by dpkg-shlibdeps" \
  grep -qx 'libcurl4' <<<"$(relation_names "${deb[korvane-search]}" Depends)"
check "korvane-search needs no Qt package" no_qt_relation "${deb[korvane-search]}"
check "korvane-demo-sites needs no Qt package" no_qt_relation "${deb[korvane-demo-sites]}"
desktop_depends=$(dpkg-deb --field "${deb[korvane]}" Depends)
check "korvane depends on korvane-search (= $version)" \
  grep -Eq "(^|, )korvane-search \(= $version\)(,|$)" <<<"$desktop_depends"
desktop_needs=$(relation_names "${deb[korvane]}" Depends)
check "korvane: Qt found by dpkg-shlibdeps" grep -qx 'libqt6widgets6' <<<"$desktop_needs"
check "korvane: Qt's platform plugins" grep -qx 'qt6-qpa-plugins' <<<"$desktop_needs"
check "korvane-search suggests the clients it sends to" test \
  "$(dpkg-deb --field "${deb[korvane-search]}" Suggests)" = 'transmission-daemon, qbittorrent-nox, aria2'

# Contents: each package's own files, and no file in two packages (dpkg would
# refuse to install the second).
declare -A contents
for name in "${names[@]}"; do
  contents[$name]=$(dpkg-deb --contents "${deb[$name]}" | awk '$1 !~ /^d/ {print $6}' |
    sed 's|^\./|/|')
done
declare -A expected
expected[korvane-search]="/usr/bin/korvane-search
/usr/share/man/man1/korvane-search.1.gz
/usr/share/bash-completion/completions/korvane-search
/usr/lib/systemd/user/korvane-search.service
/usr/share/korvane/engines/engine1.json
/usr/share/doc/korvane-search/copyright
/usr/share/doc/korvane-search/changelog.gz"
expected[korvane]="/usr/bin/korvane
/usr/share/applications/io.github.korvane.Korvane.desktop
/usr/share/metainfo/io.github.korvane.Korvane.metainfo.xml
/usr/share/icons/hicolor/16x16/apps/korvane.png
/usr/share/icons/hicolor/32x32/apps/korvane.png
/usr/share/icons/hicolor/48x48/apps/korvane.png
/usr/share/icons/hicolor/256x256/apps/korvane.png
/usr/share/man/man1/korvane.1.gz
/usr/share/doc/korvane/copyright
/usr/share/doc/korvane/changelog.gz"
expected[korvane-demo-sites]="/usr/bin/korvane-demo-sites
/usr/share/man/man1/korvane-demo-sites.1.gz
/usr/share/doc/korvane-demo-sites/copyright
/usr/share/doc/korvane-demo-sites/changelog.gz"
for name in "${names[@]}"; do
  while read -r path; do
    check "$name holds $path" grep -qxF "$path" <<<"${contents[$name]}"
  done <<<"${expected[$name]}"
done
check "korvane-search holds the built-in engines" \
  grep -q '^/usr/share/korvane/engines/.*\.json$' <<<"${contents[korvane-search]}"
shared=$(printf '%s\n' "${contents[@]}" | sort | uniq -d)
check "no file in two packages${shared:+ (${shared//$'\n'/ })}" test -z "$shared"

# lintian: no error. Its warnings are printed; the README names the kept one.
for name in "${names[@]}"; do
  lintian_out=$(lintian --fail-on error --tag-display-limit 0 "${deb[$name]}" 2>&1)
  lintian_status=$?
  [[ -n $lintian_out ]] && sed 's/^/     lintian: /' <<<"$lintian_out"
  check "$name: lintian reports no error" test $lintian_status -eq 0
done

# korvane-search alone, as a machine without a desktop installs it.
tree=$root/tree
bin=$tree/usr/bin
dpkg-deb -x "${deb[korvane-search]}" "$tree"
unit=$tree/usr/lib/systemd/user/korvane-search.service
check "the user unit runs the packaged korvane-search --serve" \
  grep -qxF 'ExecStart=/usr/bin/korvane-search --serve --quiet' "$unit"
check "the user unit waits for no system target" bash -c "! grep -q 'network-online' '$unit'"

unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY
export HOME=$root/home XDG_CONFIG_HOME=$root/home/config XDG_DATA_HOME=$root/home/data
export XDG_STATE_HOME=$root/home/state XDG_CACHE_HOME=$root/home/cache
mkdir -p "$HOME"
rows=$(timeout 120 "$bin/korvane-search" --demo -q -f tsv 电影)
check "korvane-search --demo -q 电影 lists rows" test "$(wc -l <<<"$rows")" -ge 10
check "korvane-search's rows have magnet links" grep -q 'magnet:?xt=urn:btih:' <<<"$rows"

# The Torznab server on a free loopback port, over the demo sites.
key=$(timeout 30 "$bin/korvane-search" --serve --show-api-key)
check "korvane-search --serve --show-api-key gives a key" grep -Eqx '[0-9a-f]{32}' <<<"$key"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$bin/korvane-search" --serve --demo --listen "127.0.0.1:$port" 2>"$root/serve.log" &
serve_pid=$!
feed=http://127.0.0.1:$port/api/v2.0/indexers/all/results/torznab/api
torznab() { # torznab OUTPUT PARAMETER...: one request to the server
  local out=$1 args=()
  shift
  for p in "$@"; do args+=(--data-urlencode "$p"); done
  curl --noproxy '*' --silent --fail --max-time 120 -G -o "$out" "${args[@]}" \
    --data-urlencode "apikey=$key" "$feed"
}
for _ in $(seq 150); do
  torznab "$root/caps.xml" t=caps && break
  kill -0 "$serve_pid" 2>/dev/null || break
  sleep 0.2
done
check "the server answers t=caps with a Torznab caps document" python3 -c '
import sys, xml.etree.ElementTree as ET
caps = ET.parse(sys.argv[1]).getroot()
assert caps.tag == "caps", caps.tag
assert caps.find("searching/search").get("available") == "yes"
assert caps.find("categories/category") is not None' "$root/caps.xml"
torznab "$root/search.xml" t=search q=电影
check "the server's search over the demo sites has items with magnet links" python3 -c '
import sys, xml.etree.ElementTree as ET
items = ET.parse(sys.argv[1]).getroot().findall("channel/item")
assert len(items) >= 10, len(items)
assert all(i.findtext("link").startswith("magnet:?xt=urn:btih:") for i in items)' \
  "$root/search.xml"
kill -TERM "$serve_pid" 2>/dev/null
for _ in $(seq 150); do
  kill -0 "$serve_pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$serve_pid" 2>/dev/null; then
  fail "the server ends on SIGTERM (still running after 30 s)"
else
  wait "$serve_pid"
  serve_status=$?
  check "the server ends on SIGTERM with status 0 (got $serve_status)" test "$serve_status" -eq 0
  check "the server says it stopped" grep -q 'Torznab 服务已停止' "$root/serve.log"
fi
serve_pid=
sed 's/^/     server: /' "$root/serve.log"

# The bash completion: options from --help, engine labels, formats.
complete_words() { # complete_words WORD... : the candidates for the last word
  PATH=$bin:$PATH bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _korvane_search korvane-search
    printf "%s\n" "${COMPREPLY[@]}"' \
    "$tree/usr/share/bash-completion/completions/korvane-search" "$@"
}
check "completion of --eng" grep -qx -- '--engine' <<<"$(complete_words korvane-search --eng)"
check "completion of --swarm-" grep -qx -- '--swarm-rows' \
  <<<"$(complete_words korvane-search --swarm-)"
check "completion of --ser" grep -qx -- '--serve' <<<"$(complete_words korvane-search --ser)"
check "completion of -f" grep -qx 'jsonl' <<<"$(complete_words korvane-search -f '')"
check "completion of -e" grep -qx '引擎2' <<<"$(complete_words korvane-search -e '')"
mkdir -p "$XDG_CONFIG_HOME/korvane"
printf '%s\n' '{"clients": [{"name": "家里的 nas", "kind": "aria2", "address": "127.0.0.1:6800"}]}' \
  >"$XDG_CONFIG_HOME/korvane/engines.json"
check "completion of --send-to" grep -qx '家里的 nas' \
  <<<"$(complete_words korvane-search --send-to '')"

# korvane and korvane-demo-sites beside it.
dpkg-deb -x "${deb[korvane]}" "$tree"
dpkg-deb -x "${deb[korvane-demo-sites]}" "$tree"
check "desktop-file-validate" \
  desktop-file-validate "$tree/usr/share/applications/io.github.korvane.Korvane.desktop"
check "appstreamcli validate" appstreamcli validate --no-net --explain \
  "$tree/usr/share/metainfo/io.github.korvane.Korvane.metainfo.xml"
check "the desktop file names no magnet: handler" \
  bash -c "! grep -q 'x-scheme-handler/magnet' '$tree/usr/share/applications/io.github.korvane.Korvane.desktop'"
version_line=$(QT_QPA_PLATFORM=offscreen timeout 60 "$bin/korvane" --version)
check "korvane --version answers ($version_line)" grep -q '^korvane .*[0-9]' <<<"$version_line"
check "korvane-demo-sites --version" \
  bash -c "'$bin/korvane-demo-sites' --version | grep -q '^korvane-demo-sites [0-9]'"

if ((failures > 0)); then
  echo "package_test: $failures check(s) failed"
  exit 1
fi
echo "package_test: every check passed"
