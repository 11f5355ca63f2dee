#!/bin/sh
# The game's command line: every bad value is refused with a line naming it
# (exit status 2) before anything starts; sound options run.
#   command_line_test.sh path/to/mill
mill="$1"
XDG_DATA_HOME=$(mktemp -d)
export XDG_DATA_HOME
trap 'rm -rf "$XDG_DATA_HOME"' EXIT
failures=0

# refused "ARGUMENTS" "TEXT THE ERROR LINE HOLDS"
refused() {
  args="$1"
  expected="$2"
  output=$(eval "\"$mill\" $args" 2>&1)
  status=$?
  if [ "$status" -ne 2 ] || ! printf '%s\n' "$output" | grep -qF -- "$expected"; then
    echo "FAIL: mill $args gave status $status and: $output (wanted status 2 and: $expected)"
    failures=$((failures + 1))
  fi
}

refused "--mode 1x" '--mode takes a whole number from 0 to 3'
refused "--mode 7" '--mode takes a whole number from 0 to 3'
refused "--mode -3" 'not "-3"'
refused "--variation 99" '--variation takes a whole number from 0 to 3'
refused "--headless-frames 2.5" '--headless-frames takes a whole number'
refused "--mode" '--mode needs a value'
refused "--colour red" 'unknown option --colour'
refused "--script 'wait abc'" 'step 1 "wait": "abc" is not a number of seconds'
refused "--script 'wait'" 'step 1 "wait": takes one word after it'
refused "--script 'wait 1e309'" '"1e309" is not a number of seconds'
refused "--script 'wait nan'" '"nan" is not a number of seconds'
refused "--script 'wait inf'" '"inf" is not a number of seconds'
refused "--script 'wait 1e300'" 'step 1 "wait": "1e300" is not a number of seconds (0 to 3600)'
refused "--script 'wait 3600.5'" '"3600.5" is not a number of seconds'
refused "--script 'wait 1; tap \"Settings/Sound; quit'" 'step 2 "tap": a double quote is not closed'
refused "--script 'tap \"A B\" C'" 'step 1 "tap": takes one word after it'
refused "--script 'wait 1; tap'" 'step 2 "tap": takes one word after it'
refused "--script 'quit 3'" 'step 1 "quit": takes nothing after it'
refused "--script 'wait 1; jump'" 'step 2 "jump": unknown step'
refused "--script 'tap Menu/Play; type  ; quit'" 'step 2 "type": takes text after it'
refused "--script 'wait 1; jump'" 'wait SECONDS (real seconds, 0 to 3600)'

if ! "$mill" --variation 1 --mode 2 --headless-frames 5 \
    --script 'wait 0.5; ; tap Board/Point0; tap "Settings/Card/Sound Slider;2"; wait 3600; type Ann Lee; quit' >/dev/null 2>&1; then
  echo "FAIL: a sound command line did not run"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "all command lines behaved"
exit "$failures"
