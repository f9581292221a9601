#!/bin/sh
# A stand-in for one of the learner's AI command-line tools, copied by tests
# under the tool's name ("claude", "codex", "agy") into a temporary bin folder.
# It records how it was called in "<self>.calls/<pid>/" (args NUL-separated,
# cwd, env, input, system) and answers what the test put beside it:
#   <self>.<first arg>.out or <self>.out   standard output
#   <self>.<first arg>.err or <self>.err   standard error
#   <self>.code                            exit code (default 0)
#   <self>.last                            copied to the file after "-o"
#   <self>.mode                            one of: hang, helper, no-read, signal,
#                                          big, leave, sleep <seconds>
self=$0
call="$self.calls/$$"
/bin/mkdir -p "$call"
printf '%s\0' "$@" > "$call/args"
# A system prompt handed over as a file is kept too (the file goes with its run folder).
previous=
for arg in "$@"; do
  [ "$previous" = "--system-prompt-file" ] && /bin/cp "$arg" "$call/system"
  previous=$arg
done
pwd > "$call/cwd"
export -p > "$call/env"
mode=
[ -f "$self.mode" ] && read -r mode < "$self.mode"
first=$1

pick() {
  if [ -f "$self.$first.$1" ]; then echo "$self.$first.$1"; elif [ -f "$self.$1" ]; then echo "$self.$1"; fi
}

case $mode in
  hang)
    # Never reads its input and never ends; a grandchild holds the pipes too.
    /bin/sleep 1000 &
    exec /bin/sleep 1000 ;;
  helper)
    # Never ends, and starts a helper in a session of its own (as tools do
    # for their servers), outside the tool's process group.
    /usr/bin/setsid /bin/sleep 1000 &
    exec /bin/sleep 1000 ;;
  no-read) ;;
  *) /bin/cat > "$call/input" ;;
esac

case $mode in
  signal)
    kill -TERM $$ ;;
  big)
    /bin/cat "$self.big" >&2 &
    /bin/cat "$self.big"
    wait
    exit 0 ;;
  "sleep "*)
    /bin/sleep "${mode#sleep }" ;;
esac

while [ $# -gt 0 ]; do
  if [ "$1" = "-o" ] && [ -f "$self.last" ]; then /bin/cp "$self.last" "$2"; fi
  shift
done

out=$(pick out)
err=$(pick err)
[ -n "$out" ] && /bin/cat "$out"
[ -n "$err" ] && /bin/cat "$err" >&2
if [ "$mode" = "leave" ]; then
  # Exits while a process it started still holds the output pipes.
  /bin/sleep 30 &
fi
code=0
[ -f "$self.code" ] && read -r code < "$self.code"
exit "$code"
