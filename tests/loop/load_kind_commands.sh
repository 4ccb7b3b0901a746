#!/bin/bash
# Every load kind `simulate` offers (for --load and --step-to) runs and is
# recorded by its name; `loop` and `stability` offer the same linear kinds,
# each of which they run, and refuse the others with a usage error.
# Usage: load_kind_commands.sh QUORVANE WORK_DIR
set -u
tool=$1
work=$2
python=/usr/bin/python3
rm -rf "$work" && mkdir -p "$work" || exit 1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The choices CLI11 lists for an option in a command's help: "{a,b,c}" as "a b c".
choices() {
  "$tool" "$1" --help | sed -n "s/^ *$2 TEXT:{\([^}]*\)}.*/\1/p" | tr ',' ' '
}

# The value at a path of keys in a JSON file.
json_at() {
  "$python" -c 'import json, sys
value = json.load(open(sys.argv[1]))
for key in sys.argv[2:]:
    value = value[int(key)] if isinstance(value, list) else value[key]
print(value)' "$@"
}

all=$(choices simulate --load)
[ -n "$all" ] || fail "simulate --help lists no load kinds"
[ "$(choices simulate --step-to)" = "$all" ] || fail "simulate offers other kinds for --step-to than for --load"
linear=$(choices loop --load)
[ -n "$linear" ] || fail "loop --help lists no load kinds"
[ "$(choices stability --loads)" = "$linear" ] || fail "stability offers other loads than loop"

for kind in $all; do
  out=$work/simulate_$kind
  "$tool" simulate --load "$kind" --step-to "$kind" --step-time 0.1 --duration 0.25 --no-plots -q -o "$out" \
    >"$out.log" 2>&1
  status=$?
  [ "$status" -le 1 ] || fail "simulate --load $kind: exit $status ($(tail -1 "$out.log"))"
  [ "$(json_at "$out/metrics.json" run load kind)" = "$kind" ] || fail "simulate --load $kind: another load recorded"
  [ "$(json_at "$out/metrics.json" run stepped_load kind)" = "$kind" ] || fail "simulate --step-to $kind: not recorded"

  if [[ " $linear " == *" $kind "* ]]; then
    "$tool" loop --load "$kind" --points 2 --from 100 --to 200 --no-plots -q -o "$work/loop_$kind" \
      >"$work/loop_$kind.log" 2>&1 || fail "loop --load $kind: exit $?"
    [ "$(json_at "$work/loop_$kind/loop.json" load kind)" = "$kind" ] || fail "loop --load $kind: another load recorded"
    "$tool" stability --load "$kind" --x-points 3 --y-points 3 --checks 0 --no-plots -q -o "$work/stability_$kind" \
      >"$work/stability_$kind.log" 2>&1 || fail "stability --load $kind: exit $?"
    [ "$(json_at "$work/stability_$kind/stability.json" loads 0 kind)" = "$kind" ] ||
      fail "stability --load $kind: another load recorded"
  else
    "$tool" loop --load "$kind" --points 2 --no-plots -q -o "$work/loop_$kind" >/dev/null 2>&1
    status=$?
    [ "$status" -eq 2 ] || fail "loop --load $kind (not linear): exit $status, not 2"
    "$tool" stability --loads "$kind" --checks 0 --no-plots -q -o "$work/stability_$kind" >/dev/null 2>&1
    status=$?
    [ "$status" -eq 2 ] || fail "stability --loads $kind (not linear): exit $status, not 2"
  fi
done
# At least one kind the loop model cannot take: the refusals above were run.
[ "$(echo "$all" | wc -w)" -gt "$(echo "$linear" | wc -w)" ] || fail "every kind is linear: no refusal checked"
echo "load kinds: simulate $all; loop and stability $linear"
