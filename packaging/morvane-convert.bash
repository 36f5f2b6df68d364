# Bash completion for morvane-convert: procedures, options, and the
# encodings that --input-encoding takes. Each list is asked of the program
# itself (--list, --help, --list-encodings, --source), so none goes stale.

# The options that the program's help text lists, one a line.
_morvane_convert_options() {
  local line
  while IFS= read -r line; do
    [[ $line =~ ^\ \ (-[[:alnum:]],\ )?(--[[:alnum:]-]+) ]] || continue
    [[ -n ${BASH_REMATCH[1]} ]] && printf '%s\n' "${BASH_REMATCH[1]%, }"
    printf '%s\n' "${BASH_REMATCH[2]}"
  done < <("$1" --help 2>/dev/null)
}

_morvane_convert() {
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=''
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--input-encoding=GB" comes as three words: "--input-encoding" "=" "GB".
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()
  case $prev in
    --input-encoding)
      mapfile -t COMPREPLY < <(compgen -W "$("$program" --list-encodings 2>/dev/null)" -- "$cur")
      return
      ;;
    --source)
      # Only the procedures that have a source text: the command line's own
      # are refused there.
      local name sourced=()
      while IFS= read -r name; do
        "$program" --source "$name" >/dev/null 2>&1 && sourced+=("$name")
      done < <(compgen -W "$("$program" --list 2>/dev/null)" -- "$cur")
      COMPREPLY=("${sourced[@]}")
      return
      ;;
  esac

  # Options stand anywhere until "--"; the first other word is PROCEDURE.
  local i word procedure='' ended=''
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -z $ended && $word == -- ]]; then
      ended=1
    elif [[ -z $ended && ($word == --input-encoding || $word == --source) ]]; then
      ((i++))
    elif [[ -z $ended && $word == -?* ]] || [[ $word == = ]]; then
      continue
    elif [[ -z $procedure ]]; then
      procedure=$word
    fi
  done

  if [[ -z $ended && $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_morvane_convert_options "$program") --" -- "$cur")
  elif [[ -z $procedure ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$("$program" --list 2>/dev/null)" -- "$cur")
  else
    # A FILE: readline's own file name completion.
    compopt -o default 2>/dev/null
  fi
}

complete -F _morvane_convert morvane-convert
