# bash completion for quorvel: options, the format names after --format, files after --out
# and --db, directories for the path.

_quorvel() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local i word

  # "--format=cs": bash splits the word at "=", so the option is two words back.
  if [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == "=" ]]; then
    cur=
  fi

  case $prev in
    --format)
      COMPREPLY=($(compgen -W "tree text csv sqlite" -- "$cur"))
      return
      ;;
    --out | --db)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --depth | --head | --tail | --max-bytes)
      COMPREPLY=()
      return
      ;;
  esac

  # After "--" every word is the path.
  local options_end=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == "--" ]] && options_end=1
  done

  if [[ $options_end -eq 0 && $cur == -* ]]; then
    # Each option may be given once: offer only those not on the line yet.
    local offered=()
    for word in --all --depth --head --tail --full --format --out --db --max-bytes --help \
      --version -h -V; do
      local used=0
      for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == "$word" ]] && used=1
      done
      [[ $used -eq 0 ]] && offered+=("$word")
    done
    COMPREPLY=($(compgen -W "${offered[*]}" -- "$cur"))
    return
  fi

  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -d -- "$cur"))
}

complete -F _quorvel quorvel
