# fish completion for quorvel: options with their help texts, the format names after
# --format, files after --out and --db, directories for the path.

complete -c quorvel -f
complete -c quorvel -l all -d 'Include hidden files/folders'
complete -c quorvel -l depth -x -d 'Limit traversal depth'
complete -c quorvel -l head -x -d 'Preview: first N lines'
complete -c quorvel -l tail -x -d 'Preview: last N lines'
complete -c quorvel -l full -d 'Show full content'
complete -c quorvel -l format -x -a 'tree text csv sqlite' -d 'Output format'
complete -c quorvel -l out -r -F -d 'Write output to file'
complete -c quorvel -l db -r -F -d 'SQLite database path (required for sqlite)'
complete -c quorvel -l max-bytes -x -d 'Max bytes to read per file'
complete -c quorvel -s h -l help -d 'Print help'
complete -c quorvel -s V -l version -d 'Print version'
complete -c quorvel -a '(__fish_complete_directories (commandline -ct))'
