# bash completion for korvane-search: its options, the engines' labels (as
# korvane-search --list-engines prints them, the user's own engines
# included), the output formats and the clients' names (--list-clients).

_korvane_search_engines() {
  printf '%s\n' all
  while IFS=$'\t' read -r number label _; do
    [[ -n $number ]] && printf '%s\n%s\n' "$number" "$label"
  done < <("${1:-korvane-search}" --list-engines 2>/dev/null)
}

_korvane_search() {
  local cur prev words cword
  _init_completion -n = || return

  case $prev in
    -e | --engine)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$(_korvane_search_engines "${words[0]}")" -- "$cur"))
      return
      ;;
    -f | --format)
      COMPREPLY=($(compgen -W 'table json jsonl tsv csv magnet' -- "$cur"))
      return
      ;;
    --engines-dir)
      _filedir -d
      return
      ;;
    --try-engine)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$(_korvane_search_engines "${words[0]}")" -- "$cur"))
      return
      ;;
    --send-to)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$("${words[0]}" --list-clients 2>/dev/null | awk -F'\t' 'NF > 1 {print $1}')" -- "$cur"))
      return
      ;;
    --host | --proxy | --timeout | --max-page | --max-next-pages | --include | --exclude | \
      --min-size | --max-size | --pick | --swarm | --swarm-rows | --swarm-timeout | \
      --swarm-concurrency | --listen)
      return
      ;;
  esac
  # The page file after --try-engine N.
  if ((cword >= 3)) && [[ ${words[cword - 2]} == --try-engine ]]; then
    _filedir '@(htm|html)'
    return
  fi

  if [[ $cur == -* ]]; then
    local options
    options=$("${words[0]}" --help 2>/dev/null | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' |
      sed -E 's/^[ ,]//' | sort -u)
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  fi
} &&
  complete -F _korvane_search korvane-search
