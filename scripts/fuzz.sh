#!/usr/bin/env bash
# Runs every fuzz target of BUILD for SECONDS each, from a corpus of its own
# (BUILD/corpus/<target>, seeded from the repository's pages and files).
# Exits non-zero as soon as a target crashes; the input that did it is left
# in BUILD/crashes/<target>/.
set -euo pipefail
build=${1:?usage: fuzz.sh BUILD SECONDS}
seconds=${2:?usage: fuzz.sh BUILD SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)

seed() {  # target, then files to copy in
  local dir="$build/corpus/$1"
  mkdir -p "$dir"
  shift
  for f in "$@"; do cp -n "$f" "$dir/" 2>/dev/null || true; done
}
with_keyword() {  # target, keyword, pages: each page behind "keyword\0"
  local dir="$build/corpus/$1" keyword=$2
  mkdir -p "$dir"
  shift 2
  for f in "$@"; do { printf '%s\0' "$keyword"; cat "$f"; } > "$dir/kw_$(basename "$f")"; done
}
line() {  # target, name, text (backslash escapes as printf %b reads them; \0 separates inputs)
  mkdir -p "$build/corpus/$1"
  printf '%b' "$3" > "$build/corpus/$1/$2"
}

seed decode_page_fuzz "$root"/engines/samples/*.html
with_keyword result_page_fuzz ubuntu "$root"/engines/samples/*.html
seed engine_file_fuzz "$root"/engines/*.json
line engine_file_fuzz settings '{"hosts": {"1": "example.org:8080", "引擎2": "b"}, "proxy": "socks5://127.0.0.1:1080"}'
line regex_fuzz lazy 'href="/(.*?).html">(.*?)</a>\0<a href="/abc.html">名字</a> <a href="/d.html">x</a>'
line regex_fuzz classes '[^]\\u4e2d\\d+(?:a|b)*$\0中 12ab\r\nline'
line cookies_fuzz merge 'a=1; b=2; c=3\0b=9; d=deleted; a=1'
line text_fuzz markers '找到\0条结果\0共找到 1,234 条结果 1.5 GB 电影 >1GB -预告'
line text_fuzz sizes '500MB-4GB\0ＵＢＵＮＴＵ 22.04\0Ubuntu 22.04 桌面版'
line text_fuzz links '?q=x&amp;offset=20\0&tr=udp%3A%2F%2Fb\0magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&amp;dn=Tom%20%26&tr=udp://a <b>Tom</b> &amp; &eacute;'
line demo_target_fuzz list '/list/%B5%E7%D3%B0-s1d-3.html'
line demo_target_fuzz search '/search/abc/2-1.html?x=1'
line demo_target_fuzz ctime '/search/a_ctime_b_ctime_7.html'
line demo_target_fuzz offset '/search?q=%E7%94%B5+%E5%BD%B1&offset=20'
line notice_page_fuzz update '2.3\0https://example.org/notice.txt\0[版本]2.4[结束]\n[公告]公告\n两行[结束]\n[下载地址]https://example.org/k[结束]\n[校验码]e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855[结束]'
line notice_page_fuzz loopback '2.3\0http://127.0.0.1:8080/n\0[版本]2.2[结束][下载地址]http://[::1]:99/k[结束]'

status=0
for target in "$build"/src/fuzz/*_fuzz; do
  name=$(basename "$target")
  mkdir -p "$build/crashes/$name"
  echo "== $name (${seconds}s)"
  # Inputs that once crashed a target run first, each once.
  regressions=("$root"/src/fuzz/regressions/"$name"-*)
  if [[ -e "${regressions[0]}" ]] && ! "$target" "${regressions[@]}" 2> "$build/$name.log"; then
    tail -40 "$build/$name.log"
    echo "fuzz: $name fails on a saved input of src/fuzz/regressions/" >&2
    status=1
    continue
  fi
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$name/" "$build/corpus/$name" 2> "$build/$name.log"; then
    tail -40 "$build/$name.log"
    echo "fuzz: $name crashed; the input is in $build/crashes/$name/" >&2
    status=1
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$build/$name.log" | tr '\n' ' '
  echo
done
exit $status
