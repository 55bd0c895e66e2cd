#!/bin/bash
# lumvex.exe end to end under Wine: in tmux at 80x25 (the title and the list, the editor's keys,
# a countdown cancelled, Ctrl+C, the size notice), two starts at once, and one hop of each
# hand-off form through Wine's cmd with a stub launcher that records its argument. With a POSIX
# lumvex given too, the data files and the hand-off file of the same items and keys are compared
# with that build's byte for byte, and a whole chain is run by its lxcmd with lumvex.exe behind a
# shim.
#   console_e2e.sh LUMVEX_EXE [POSIX_LUMVEX]
# WINEPREFIX names the prefix to use (the caller made it); without it one is made and removed.
set -u
exe=$(realpath "$1")
posix=${2:+$(realpath "$2")}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumvex-win-e2e.XXXXXX") || exit 1
socket=lumvex-win-e2e-$$
# tmux's socket folder goes with the scratch folder.
export TMUX_TMPDIR=$scratch
own_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$scratch/prefix
  own_prefix=1
  mkdir -p "$WINEPREFIX"
  wineserver -p && wine cmd /c exit 0 >/dev/null 2>&1
fi
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  if [ -n "$own_prefix" ]; then wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() {
  echo "ok: $*"
}

faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
# A fixed moment in a zone far from UTC for the runs whose files are compared, so that a clock
# that ignored TZ would show; the monotonic clock keeps running, so waits end. libfaketime names
# a shared pair in /dev/shm after the first process that loads it, and a process that replaces
# itself (wine does) never removes it: the pair of each run goes once the run has ended.
at_fixed_time() {
  LD_PRELOAD=$faketime_lib FAKETIME="2026-12-24 07:30:12" FAKETIME_DISABLE_SHM=1 NO_FAKE_STAT=1 \
    DONT_FAKE_MONOTONIC=1 TZ=Asia/Tokyo "$@" &
  local pid=$! status
  wait "$pid"
  status=$?
  rm -f "/dev/shm/faketime_shm_$pid" "/dev/shm/sem.faketime_sem_$pid"
  return "$status"
}

# Data file 1 with the run record and up to ten items "NAME,P,S"; data file 2 with the commands.
write_pair() { # DIR RECORD ITEM... -- COMMAND...
  local dir=$1 record=$2
  shift 2
  local items=() commands=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do items+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  commands=("$@")
  {
    printf '%s\r\n' "$record"
    for i in $(seq 0 9); do
      if [ $i -lt ${#items[@]} ]; then
        IFS=, read -r n p s <<<"${items[$i]}"
        printf '"%s","%s","%s"\r\n' "$n" "$p" "$s"
      else
        printf '"","",""\r\n'
      fi
    done
  } >"$dir/lumvex.d1"
  {
    for i in $(seq 0 9); do printf '"%s"\r\n' "${commands[$i]:-}"; done
  } >"$dir/lumvex.d2"
}

new_folder() {
  local dir
  dir=$(mktemp -d "$scratch/run.XXXXXX")
  echo "$dir"
}

# Starts lumvex.exe in DIR in a tmux pane of COLSxROWS; its exit status goes to DIR/rc.
start_in_pane() { # NAME DIR COLS ROWS ARGS...
  local name=$1 dir=$2 cols=$3 rows=$4
  shift 4
  local cmd="cd '$dir' && env WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all LANG=C.UTF-8 wine '$exe' $*; echo \$? >'$dir/rc'; sleep 600"
  if tmux -L "$socket" has-session 2>/dev/null; then
    tmux -L "$socket" new-window -d -t lumvex -n "$name" -x "$cols" -y "$rows" "$cmd" 2>/dev/null ||
      tmux -L "$socket" new-session -d -s "$name" -x "$cols" -y "$rows" "$cmd"
  else
    tmux -L "$socket" new-session -d -s "$name" -x "$cols" -y "$rows" "$cmd"
  fi
}

pane() {
  tmux -L "$socket" capture-pane -p -t "$1"
}

wait_for_text() { # NAME TEXT [SECONDS]
  local limit=$((${3:-20} * 10))
  for _ in $(seq "$limit"); do
    pane "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  echo "--- pane $1 ---"
  pane "$1"
  return 1
}

wait_for_exit() { # DIR [SECONDS]
  local limit=$((${2:-20} * 10))
  for _ in $(seq "$limit"); do
    [ -s "$1/rc" ] && { cat "$1/rc"; return 0; }
    sleep 0.1
  done
  echo timeout
  return 1
}

keys() { # NAME KEY...
  local name=$1
  shift
  tmux -L "$socket" send-keys -t "$name" "$@"
}

empty_record='"",0,0,14400'

# --- the title and the list; any key ends it ---
dir=$(new_folder)
write_pair "$dir" "$empty_record" "Greet,L,N" "Count,M,D" -- "cmd /c exit 0" "cmd /c exit 1"
start_in_pane list "$dir" 80 25 /L
if wait_for_text list "LUMVEX" && wait_for_text list "Greet" && wait_for_text list "cmd /c exit 1" &&
  wait_for_text list "Cut Off Time 4"; then
  pass "the list shows the title, the items and their commands"
else
  fail "the list"
fi
keys list x
status=$(wait_for_exit "$dir")
[ "$status" = 0 ] && pass "a key ends the list with status 0" || fail "the list ended with '$status'"

# --- the size notice on a console smaller than the screen ---
dir=$(new_folder)
write_pair "$dir" "$empty_record" "Greet,L,N" -- "cmd /c exit 0"
start_in_pane small "$dir" 60 20 /L
if wait_for_text small "80x25" && wait_for_text small "60x20"; then
  pass "a 60x20 console shows the size notice"
else
  fail "the size notice"
fi
keys small x
wait_for_exit "$dir" >/dev/null

# --- the editor's keys: a new item typed and saved with Esc ---
editor_keys() { # NAME
  keys "$1" Tab Tab
  keys "$1" -l "Greet"
  keys "$1" Tab l Tab n Tab
  keys "$1" -l "cmd /c exit 0"
  sleep 0.5
  keys "$1" Escape
}
dir=$(new_folder)
write_pair "$dir" "$empty_record" --
start_in_pane editor "$dir" 80 25 /S
if wait_for_text editor "mins."; then
  editor_keys editor
  status=$(wait_for_exit "$dir")
  [ "$status" = 0 ] && pass "Esc saves and ends the editor" || fail "the editor ended with '$status'"
  expected1=$(printf '"",0,0,14400\r\n"Greet","L","N"\r\n'; for _ in $(seq 9); do printf '"","",""\r\n'; done)
  expected2=$(printf '"cmd /c exit 0"\r\n'; for _ in $(seq 9); do printf '""\r\n'; done)
  [ "$(cat "$dir/lumvex.d1")" = "$expected1" ] && pass "the editor wrote data file 1" ||
    fail "data file 1 after the editor: $(od -c "$dir/lumvex.d1" | head -5)"
  [ "$(cat "$dir/lumvex.d2")" = "$expected2" ] && pass "the editor wrote data file 2" ||
    fail "data file 2 after the editor: $(od -c "$dir/lumvex.d2" | head -3)"
  if [ -n "$posix" ]; then
    twin=$(new_folder)
    write_pair "$twin" "$empty_record" --
    tmux -L "$socket" new-session -d -s posix-editor -x 80 -y 25 \
      "cd '$twin' && env TERM=xterm-256color LANG=C.UTF-8 '$posix' /S; echo \$? >'$twin/rc'; sleep 600"
    if wait_for_text posix-editor "mins."; then
      editor_keys posix-editor
      wait_for_exit "$twin" >/dev/null
      for f in lumvex.d1 lumvex.d2; do
        cmp -s "$dir/$f" "$twin/$f" && pass "the editor: $f as the POSIX build writes it" ||
          fail "the editor: $f differs from the POSIX build's"
      done
    else
      fail "the POSIX build's editor did not start"
    fi
  fi
else
  fail "the editor did not start"
fi

# --- a countdown cancelled by a key ---
dir=$(new_folder)
write_pair "$dir" "$empty_record" "Greet,L,N" -- "cmd /c exit 0"
start_in_pane countdown "$dir" 80 25
if wait_for_text countdown "to cancel"; then
  keys countdown x
  status=$(wait_for_exit "$dir")
  [ "$status" = 0 ] && pass "the cancelled run ends with status 0" || fail "cancel ended with '$status'"
  grep -q '^"Greet","L","D"' "$dir/lumvex.d1" && pass "the cancelled item is done" ||
    fail "the cancelled item: $(sed -n 2p "$dir/lumvex.d1")"
  grep -q 'item 1 "Greet": canceled$' "$dir/lumvex.log" && pass "the history says canceled" ||
    fail "the history: $(cat "$dir/lumvex.log")"
  [ ! -e "$dir/lxshell.bat" ] && pass "a cancelled item is not handed off" || fail "lxshell.bat written"
else
  fail "no countdown"
fi

# --- Ctrl+C in a countdown: a stop, nothing cancelled or handed off, the status of Ctrl+C ---
dir=$(new_folder)
write_pair "$dir" "$empty_record" "Greet,L,N" -- "cmd /c exit 0"
start_in_pane interrupt "$dir" 80 25
if wait_for_text interrupt "to cancel"; then
  keys interrupt C-c
  status=$(wait_for_exit "$dir")
  # 0xC000013A as Wine passes it on: its low byte.
  [ "$status" = 58 ] && pass "Ctrl+C ends as a program that Ctrl+C ended" ||
    fail "Ctrl+C ended with '$status'"
  grep -q '^"Greet","L","N"' "$dir/lumvex.d1" && pass "Ctrl+C leaves the item due" ||
    fail "after Ctrl+C: $(sed -n 2p "$dir/lumvex.d1")"
  ! grep -q 'canceled' "$dir/lumvex.log" 2>/dev/null && [ ! -e "$dir/lxshell.bat" ] &&
    pass "Ctrl+C cancels and hands off nothing" || fail "Ctrl+C changed the run"
else
  fail "no countdown for Ctrl+C"
fi

# --- two starts at once: the second is refused while the editor holds the run ---
dir=$(new_folder)
write_pair "$dir" "$empty_record" "Greet,L,N" -- "cmd /c exit 0"
start_in_pane holder "$dir" 80 25 /S
if wait_for_text holder "mins."; then
  (cd "$dir" && wine "$exe" /F </dev/null >/dev/null 2>"$dir/refused.txt")
  status=$?
  [ "$status" = 75 ] && pass "a second start is refused with status 75" ||
    fail "the second start ended with $status"
  grep -q 'start refused: a run is already going on in this folder$' "$dir/lumvex.log" &&
    pass "the refusal is in the history" || fail "history: $(cat "$dir/lumvex.log" 2>/dev/null)"
  grep -q 'a run is already going on' "$dir/refused.txt" && pass "the refusal is said" ||
    fail "refusal text: $(cat "$dir/refused.txt")"
  keys holder Escape
  wait_for_exit "$dir" >/dev/null
  (cd "$dir" && wine "$exe" /F </dev/null >/dev/null 2>&1)
  status=$?
  [ "$status" != 75 ] && pass "once the first has ended a start runs" || fail "still refused"
else
  fail "the holding editor did not start"
fi

# --- the run folder trusted by its owner and access list, as Wine maps a file's owner and mode ---
# Wine shows another owner as ANONYMOUS LOGON and a write bit for others as a write right of
# Everyone: each is refused with one line and the status of a damaged folder, nothing run.
trust_case() { # WHAT SETUP LINE (@DIR@ for the folder)
  local dir
  dir=$(new_folder)
  write_pair "$dir" "$empty_record" "Greet,L,N" -- "cmd /c exit 0"
  if ! (cd "$dir" && eval "$2"); then
    fail "$1: the folder could not be set up ($2)"
    return
  fi
  (cd "$dir" && wine "$exe" --due </dev/null >/dev/null 2>"$dir/due.txt")
  local status=$?
  [ "$status" = 4 ] && pass "$1: the quiet check answers 4" || fail "$1: the quiet check answered $status"
  (cd "$dir" && wine "$exe" </dev/null >/dev/null 2>"$dir/refused.txt")
  status=$?
  [ "$status" = 1 ] && pass "$1: a start ends with status 1" || fail "$1: a start ended with $status"
  local line expected
  line=$(tr -d '\r' <"$dir/refused.txt")
  # @DIR@ stands for the folder as Wine names it: on drive Z:, with backslashes.
  expected=${3//@DIR@/Z:${dir//\//\\}}
  [ "$line" = "$expected" ] && pass "$1: the refusal says why" || fail "$1: the refusal is '$line'"
  [ ! -e "$dir/lxshell.bat" ] && [ ! -e "$dir/lumvex.log" ] && grep -q '^"Greet","L","N"' "$dir/lumvex.d1" &&
    pass "$1: nothing was run or changed" || fail "$1: the refused start changed the folder"
}
dir=$(new_folder)
write_pair "$dir" "$empty_record" "Greet,L,N" -- "cmd /c exit 0"
(cd "$dir" && wine "$exe" --due </dev/null >/dev/null 2>&1)
status=$?
[ "$status" = 0 ] && pass "a folder of the user's own is trusted" || fail "the user's own folder: $status"
if [ "$(id -u)" = 0 ]; then
  trust_case "data file 2 of another owner" "chown nobody lumvex.d2" \
    'lumvex: lumvex.d2 belongs to another user (NT AUTHORITY\ANONYMOUS LOGON); nothing was done.'
  trust_case "data file 1 writable by everyone" "chmod o+w lumvex.d1" \
    'lumvex: lumvex.d1 is writable by every user; nothing was done.'
  trust_case "a run folder writable by everyone" "chmod o+w ." \
    'lumvex: the run folder @DIR@ is writable by every user; nothing was done.'
  trust_case "a run folder of another owner" "chown nobody ." \
    'lumvex: the run folder @DIR@ belongs to another user (NT AUTHORITY\ANONYMOUS LOGON); nothing was done.'
else
  echo "skipped: the owner cases need root to give a file to nobody"
fi

# --- one hop of each hand-off form through Wine's cmd ---
hop() { # WHAT COMMAND EXPECTED
  local dir
  dir=$(new_folder)
  write_pair "$dir" "$empty_record" "Hop,H,N" -- "$2"
  (cd "$dir" && at_fixed_time wine "$exe" </dev/null >/dev/null 2>&1)
  local expected
  expected=$(printf '@echo off\r\n%s\r\nif errorlevel=1 goto bad\r\nlx.bat +++1\r\n:bad\r\nlx.bat e+++1\r\n' "$2")
  [ "$(cat "$dir/lxshell.bat" 2>/dev/null)" = "$expected" ] && pass "$1: lxshell.bat's six lines" ||
    fail "$1: lxshell.bat is $(od -c "$dir/lxshell.bat" 2>&1 | head -4)"
  if [ -n "$posix" ]; then
    local twin
    twin=$(new_folder)
    write_pair "$twin" "$empty_record" "Hop,H,N" -- "$2"
    (cd "$twin" && LUMVEX_RUN_LOCK_FD= at_fixed_time "$posix" </dev/null >/dev/null 2>&1)
    for f in lumvex.d1 lumvex.d2 lxshell.bat lumvex.log; do
      cmp -s "$dir/$f" "$twin/$f" && pass "$1: $f as the POSIX build writes it" ||
        fail "$1: $f differs from the POSIX build's"
    done
  fi
  printf '@echo off\r\necho %%1> lx-args.txt\r\n' >"$dir/lx.bat"
  (cd "$dir" && wine cmd /c lxshell.bat </dev/null >/dev/null 2>&1)
  local got
  got=$(tr -d '\r\n ' <"$dir/lx-args.txt" 2>/dev/null)
  [ "$got" = "$3" ] && pass "$1: the launcher got $3" || fail "$1: the launcher got '$got', not $3"
}
hop "a command that succeeds" "cmd /c exit 0" "+++1"
hop "a command that fails" "cmd /c exit 1" "e+++1"
hop "a program that is not there" "no-such-program-here" "e+++1"

# --- a whole chain run by the POSIX build's lxcmd, with lumvex.exe behind a shim on PATH ---
# Wine's cmd cannot run a whole chain (it nests one batch file in the other); our lxcmd can, and
# the files lumvex.exe leaves across the chain must be those the POSIX lumvex leaves.
if [ -n "$posix" ]; then
  lxcmd=$(dirname "$posix")/lxcmd
  shim=$(new_folder)
  printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$exe" >"$shim/lumvex"
  chmod +x "$shim/lumvex"
  chain_items=("One,H,N" "Two,H,N" "Three,H,N" -- "true" "false" "echo ran >>out.txt")
  win=$(new_folder)
  twin=$(new_folder)
  for d in "$win" "$twin"; do
    write_pair "$d" "$empty_record" "${chain_items[@]}"
    cp "$(dirname "$0")/../../dist/lx.bat" "$d/"
  done
  (cd "$win" && PATH="$shim:$PATH" at_fixed_time "$lxcmd" lx.bat </dev/null >/dev/null 2>&1)
  win_status=$?
  (cd "$twin" && PATH="$(dirname "$posix"):$PATH" at_fixed_time "$lxcmd" lx.bat </dev/null \
    >/dev/null 2>&1)
  twin_status=$?
  [ "$win_status" = "$twin_status" ] && pass "the chain ends as the POSIX build's does" ||
    fail "the chain ended with $win_status, the POSIX build's with $twin_status"
  for f in lumvex.d1 lumvex.d2 lumvex.log out.txt; do
    cmp -s "$win/$f" "$twin/$f" && pass "the chain: $f as the POSIX build leaves it" ||
      fail "the chain: $f differs from the POSIX build's"
  done
  grep -q 'item 2 "Two": failed$' "$win/lumvex.log" && pass "the chain ran every item" ||
    fail "the chain's history: $(cat "$win/lumvex.log" 2>/dev/null)"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
