# Sourced by the scripts whose --help prints their opening comment.
# brackmoor_usage SCRIPT: the comment block below SCRIPT's first line, without
# its "# ".
brackmoor_usage() {
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$1"
}
