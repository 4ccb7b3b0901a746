# shellcheck shell=bash disable=SC2034  # rc, out, err and the like are for the scripts
# The parts every case script shares; sourced (`. "$(dirname "$0")/../case_lib.sh"`).
# A script holds one CTest test per case (cmake/script_cases.cmake): `SCRIPT --list`
# names its cases, `SCRIPT CASE SCRATCH ARGS...` runs one in an empty SCRATCH.
# A case is a function case_NAME, or an entry "NAME|..." of an array the script
# names in case_tables (a table of cases that differ only in their values).

failures=0
name=""
case_tables=()

# fail MESSAGE: one failed check of the case; the case goes on to its other checks.
fail() {
  echo "FAIL [$name]: $*" >&2
  failures=$((failures + 1))
}

# ok [WHAT]: a check passed, worth saying on its own (the case's end says ok anyway).
ok() { echo "ok [$name]${1:+: $*}"; }

# run ARGS...: "$quorvane" ARGS with no input; leaves rc, out and err, and
# stdout.txt and stderr.txt in the case's folder.
run() {
  rc=0
  "$quorvane" "$@" >stdout.txt 2>stderr.txt </dev/null || rc=$?
  out=$(<stdout.txt)
  err=$(<stderr.txt)
}

# json_get FILE KEY...: the value at KEY... (object keys; list indices) in the JSON
# file FILE, read by a JSON parser: a string as it is, anything else as JSON
# (true, null, 1.5, [..]). A missing key or an unreadable file: a message, exit 1.
json_get() {
  /usr/bin/python3 -c 'import json, sys
path = sys.argv[2:]
try:
    with open(sys.argv[1], encoding="utf-8") as file:
        value = json.load(file)
    for key in path:
        value = value[int(key)] if isinstance(value, list) else value[key]
except (OSError, ValueError, KeyError, IndexError, TypeError) as error:
    where = "/".join(path)
    sys.exit(f"{sys.argv[1]}: no value at {where} ({type(error).__name__}: {error})")
print(value if isinstance(value, str) else json.dumps(value))' "$@"
}

# table_names TABLE: the names of a table's entries, one a line.
table_names() {
  local -n names_of=$1
  printf '%s\n' "${names_of[@]%%|*}"
}

# table_entry [TABLE...]: the entry for the case being run in the tables named
# (all of case_tables if none), or nothing.
table_entry() {
  local table entry
  [ $# -gt 0 ] || set -- "${case_tables[@]}"
  for table in "$@"; do
    local -n entries_of=$table
    for entry in "${entries_of[@]}"; do
      [ "${entry%%|*}" != "$name" ] || { printf '%s\n' "$entry"; return 0; }
    done
    unset -n entries_of
  done
}

# start_case MIN MAX USAGE "$@": --list prints the cases and ends the script;
# otherwise checks the arguments (MIN to MAX of them, MAX "-" for any), sets
# name and scratch, and enters an empty scratch folder.
start_case() {
  local min=$1 max=$2 usage=$3 table
  shift 3
  if [ "${1:-}" = --list ]; then
    declare -F | sed -n 's/^declare -f case_//p'
    for table in "${case_tables[@]}"; do table_names "$table"; done
    exit 0
  fi
  if [ $# -lt "$min" ] || { [ "$max" != - ] && [ $# -gt "$max" ]; }; then
    echo "usage: $0 --list | $usage" >&2
    exit 2
  fi
  name=$1 scratch=$(realpath -sm "$2")
  declare -F "case_$name" >/dev/null || [ -n "$(table_entry)" ] || {
    echo "no case named $name (see $0 --list)" >&2
    exit 2
  }
  rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 2
}

# dispatch_case HANDLER: runs the case, an entry of a table given to HANDLER (its fields after the
# name, split at "|"), or the function case_NAME; then the case's verdict.
dispatch_case() {
  local entry fields=()
  entry=$(table_entry)
  if [ -n "$entry" ]; then
    IFS='|' read -r -a fields <<<"$entry"
    "$1" "${fields[@]:1}"
  else
    "case_$name"
  fi
  end_case
}

# end_case: the case's verdict, from the checks that failed.
end_case() {
  [ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
  echo "ok [$name]"
  exit 0
}
