#!/usr/bin/env zsh
# Prints, one per line, the completions an interactive zsh offers for the command line
# given as the first argument, with the completion functions of the directory given as
# the second argument first on fpath. zsh completes only inside its line editor, so an
# interactive zsh runs on a pseudo-terminal and every candidate handed to compadd is
# written to a file.
emulate -L zsh
zmodload zsh/zpty || exit 2
local line=$1 function_dir=$2 out=${3:-${TMPDIR:-/tmp}/zsh-complete.$$}
rm -f -- $out
zpty quorvel_zsh zsh -f -i
zpty -w quorvel_zsh "PROMPT='' ; fpath=(${(q)function_dir} \$fpath)"
zpty -w quorvel_zsh 'autoload -U compinit && compinit -u -D'
zpty -w quorvel_zsh "compadd() {
  local -a hits
  builtin compadd -A hits \"\$@\"
  (( \$#hits )) && print -rl -- \$hits >> ${(q)out}
  builtin compadd \"\$@\"
}"
zpty -w quorvel_zsh "bindkey '^I' complete-word; print -n > ${(q)out}.ready"
for i in {1..100}; do [[ -e $out.ready ]] && break; sleep 0.05; done
zpty -w -n quorvel_zsh "$line"$'\t'
for i in {1..40}; do [[ -s $out ]] && break; sleep 0.05; done
sleep 0.2
zpty -d quorvel_zsh
[[ -e $out ]] && sort -u -- $out
rm -f -- $out $out.ready
