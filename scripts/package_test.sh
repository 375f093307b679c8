#!/usr/bin/env bash
# Checks a built Debian package: its control data and contents (dpkg-deb), the
# Debian policy (lintian: no error), the desktop file (desktop-file-validate)
# and the AppStream metadata (appstreamcli validate); then unpacks it into a
# temporary root and runs the programs from there: korvane-search over the
# demo sites, korvane --version, and the bash completion.
#
# usage: package_test.sh korvane_VERSION_ARCH.deb
set -uo pipefail

deb=${1:?usage: package_test.sh PACKAGE.deb}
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
trap 'rm -rf "$root"' EXIT

# Control data: the name, the dependencies dpkg-shlibdeps found, a maintainer.
control=$(dpkg-deb --field "$deb")
for field in Package Version Architecture Maintainer Depends Description Section; do
  check "control field $field" grep -q "^$field: ." <<<"$control"
done
check "dependencies found by dpkg-shlibdeps (Qt, libcurl)" \
  grep -Eq '^Depends: .*libqt6widgets6.*|^Depends: .*libcurl4.*libqt6widgets6' <<<"$control"

# Contents.
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|')
expected=(
  /usr/bin/korvane /usr/bin/korvane-search /usr/bin/korvane-demo-sites
  /usr/share/applications/io.github.korvane.Korvane.desktop
  /usr/share/metainfo/io.github.korvane.Korvane.metainfo.xml
  /usr/share/icons/hicolor/16x16/apps/korvane.png
  /usr/share/icons/hicolor/48x48/apps/korvane.png
  /usr/share/icons/hicolor/256x256/apps/korvane.png
  /usr/share/man/man1/korvane.1.gz /usr/share/man/man1/korvane-search.1.gz
  /usr/share/man/man1/korvane-demo-sites.1.gz
  /usr/share/bash-completion/completions/korvane-search
  /usr/lib/systemd/user/korvane-search.service
  /usr/share/doc/korvane/copyright /usr/share/doc/korvane/changelog.gz
)
for path in "${expected[@]}"; do
  check "holds $path" grep -qxF "$path" <<<"$contents"
done
check "holds the built-in engines" grep -q '^/usr/share/korvane/engines/.*\.json$' <<<"$contents"

# lintian: no error. Its warnings are printed; the README names the kept one.
lintian_out=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1)
lintian_status=$?
[[ -n $lintian_out ]] && sed 's/^/     lintian: /' <<<"$lintian_out"
check "lintian reports no error" test $lintian_status -eq 0

dpkg-deb -x "$deb" "$root"
check "desktop-file-validate" \
  desktop-file-validate "$root/usr/share/applications/io.github.korvane.Korvane.desktop"
check "appstreamcli validate" appstreamcli validate --no-net --explain \
  "$root/usr/share/metainfo/io.github.korvane.Korvane.metainfo.xml"
check "the desktop file names no magnet: handler" \
  bash -c "! grep -q 'x-scheme-handler/magnet' '$root/usr/share/applications/io.github.korvane.Korvane.desktop'"
check "the user unit runs the packaged korvane-search --serve" \
  grep -qxF 'ExecStart=/usr/bin/korvane-search --serve --quiet' \
  "$root/usr/lib/systemd/user/korvane-search.service"

# The programs, run from the unpacked root.
bin=$root/usr/bin
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY
export HOME=$root/home XDG_CONFIG_HOME=$root/home/config XDG_DATA_HOME=$root/home/data
export XDG_STATE_HOME=$root/home/state XDG_CACHE_HOME=$root/home/cache
mkdir -p "$HOME"
rows=$(timeout 120 "$bin/korvane-search" --demo -q -f tsv 电影)
check "korvane-search --demo -q 电影 lists rows" test "$(wc -l <<<"$rows")" -ge 10
check "korvane-search's rows have magnet links" grep -q 'magnet:?xt=urn:btih:' <<<"$rows"
version=$(QT_QPA_PLATFORM=offscreen timeout 60 "$bin/korvane" --version)
check "korvane --version answers ($version)" grep -q '^korvane .*[0-9]' <<<"$version"
check "korvane-demo-sites --version" \
  bash -c "'$bin/korvane-demo-sites' --version | grep -q '^korvane-demo-sites [0-9]'"

# The bash completion: options from --help, engine labels, formats.
complete_words() { # complete_words WORD... : the candidates for the last word
  PATH=$bin:$PATH bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _korvane_search korvane-search
    printf "%s\n" "${COMPREPLY[@]}"' \
    "$root/usr/share/bash-completion/completions/korvane-search" "$@"
}
check "completion of --eng" grep -qx -- '--engine' <<<"$(complete_words korvane-search --eng)"
check "completion of --swarm-" grep -qx -- '--swarm-rows' \
  <<<"$(complete_words korvane-search --swarm-)"
check "completion of -f" grep -qx 'jsonl' <<<"$(complete_words korvane-search -f '')"
check "completion of -e" grep -qx '引擎2' <<<"$(complete_words korvane-search -e '')"
mkdir -p "$XDG_CONFIG_HOME/korvane"
printf '%s\n' '{"clients": [{"name": "家里的 nas", "kind": "aria2", "address": "127.0.0.1:6800"}]}' \
  >"$XDG_CONFIG_HOME/korvane/engines.json"
check "completion of --send-to" grep -qx '家里的 nas' \
  <<<"$(complete_words korvane-search --send-to '')"

if ((failures > 0)); then
  echo "package_test: $failures check(s) failed"
  exit 1
fi
echo "package_test: every check passed"
