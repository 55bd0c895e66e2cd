#!/usr/bin/env python3
"""The install's shell lines in the real shells (bash, zsh, fish, dash), each in a fake HOME.

Usage: shell_lines_test.py SOURCE_DIR LUMVEX_BINARY

tools/install --shell-lines-only writes the lines exactly as an install does. In the first part
lxcmd is a stand-in in the prefix's bin that logs each call (and ends with the status a file
gives), so every case shows which shells start it and with which kind; the shells run with a
PATH that lacks the prefix's bin. The second part runs the real program: a missing run folder,
a nothing-new folder under set -e, a chain that finds lumvex without it on PATH, a folder the
run cannot save in, and another user's flock on the folder. Shells at a prompt are typed to
once they show it; a shell given a command (-c) must never start anything.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

import pty_run

SOURCE = os.path.abspath(sys.argv[1])
LUMVEX = os.path.abspath(sys.argv[2])
failures = []
PATH = "/usr/bin:/bin"  # never the prefix's bin

STAND_IN = """#!/bin/sh
echo "$(basename "$0") $*" >>"$HOME/calls"
exit "$(cat "$HOME/status" 2>/dev/null || echo 0)"
"""

# A Debian-like ~/.profile: bash logins read ~/.bashrc through it. The prompt lets the test
# type once the shell reads.
PROFILE = """if [ -n "${BASH_VERSION-}" ]; then
    if [ -f "$HOME/.bashrc" ]; then
        . "$HOME/.bashrc"
    fi
fi
PS1='READY> '
"""
BASHRC = "# my own\nalias ll='ls -l'\nPS1='READY> '\n"
ZSHRC = "PS1='READY> '\n"
FISH_PROMPT = "function fish_prompt\n    echo -n 'READY> '\nend\nset -g fish_greeting\n"
# Typed at the prompt: the shell is alive after its start-up files, and ends.
ALIVE = b"echo alive-$((40+2)); exit\n"
ALIVE_FISH = b"echo alive-(math 40+2); exit\n"


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


def install_lines(home, prefix, path=PATH, extra=()):
    env = {"HOME": home, "PATH": path, "LANG": "C.UTF-8"}
    subprocess.run([os.path.join(SOURCE, "tools", "install"), "--shell-lines-only",
                    "--prefix", prefix, *extra], env=env, check=True, stdout=subprocess.PIPE)


def make_home(work, name, prefix, bash_profile=False, profile_first=""):
    home = os.path.join(work, name)
    os.makedirs(os.path.join(home, ".lumvex"))
    write(os.path.join(home, ".profile"), profile_first + PROFILE)
    write(os.path.join(home, ".bashrc"), BASHRC)
    write(os.path.join(home, ".zshrc"), ZSHRC)
    write(os.path.join(home, ".config", "fish", "conf.d", "prompt.fish"), FISH_PROMPT)
    if bash_profile:
        write(os.path.join(home, ".bash_profile"), '[ -f "$HOME/.profile" ] && . "$HOME/.profile"\n')
    install_lines(home, prefix)
    return home


def shell_env(home, extra=None):
    # fish at a prompt keeps a folder in XDG_RUNTIME_DIR, or else in /tmp: here, in the home.
    runtime = os.path.join(home, ".runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = {"HOME": home, "PATH": PATH, "TERM": "xterm", "LANG": "C.UTF-8",
           "XDG_CONFIG_HOME": os.path.join(home, ".config"), "XDG_RUNTIME_DIR": runtime}
    env.update(extra or {})
    return env


def run_shell(argv, env, stdin=None, stdout=None, seconds=20):
    """Runs a shell on a pty; at its prompt types the alive check. Returns its output."""
    typed = ALIVE_FISH if argv[0] == "fish" else ALIVE
    out, ended = pty_run.finish(*pty_run.start(argv, env, stdin, stdout), seconds, typed)
    if not ended:
        failures.append(f"{' '.join(argv)}: did not end within {seconds} s")
    return out


LOGIN = "lxcmd --start-up=login {run}"
TAB = "lxcmd --start-up=tab {run}"
# (what, argv, extra environment, how stdin/stdout are, calls expected). How: "pty" both on the
# terminal, "stdin" standard input from /dev/null, "stdout" standard output to a file.
CASES = [
    ("bash login", ["bash", "-l"], {}, "pty", [LOGIN]),
    ("bash tab", ["bash"], {}, "pty", [TAB]),
    ("bash login in tmux", ["bash", "-l"], {"TMUX": "/tmp/tmux-0/default,1,0"}, "pty", [LOGIN]),
    ("bash -i -c", ["bash", "-i", "-c", "true"], {}, "pty", []),
    ("bash -i -l -c", ["bash", "-i", "-l", "-c", "true"], {}, "pty", []),
    ("bash -l -c on a terminal", ["bash", "-l", "-c", "true"], {}, "pty", []),
    ("bash -i -l, stdin not a terminal", ["bash", "-i", "-l"], {}, "stdin", []),
    ("bash -i, stdin not a terminal", ["bash", "-i"], {}, "stdin", []),
    ("bash -i -l, stdout not a terminal", ["bash", "-i", "-l"], {}, "stdout", []),
    ("dash login", ["dash", "-l"], {}, "pty", [LOGIN]),
    ("dash -i -l -c", ["dash", "-i", "-l", "-c", "true"], {}, "pty", []),
    ("dash -i -l, stdin not a terminal", ["dash", "-i", "-l"], {}, "stdin", []),
    ("zsh login", ["zsh", "-l"], {}, "pty", [LOGIN]),
    ("zsh tab", ["zsh"], {}, "pty", [TAB]),
    ("zsh -i -c", ["zsh", "-i", "-c", "true"], {}, "pty", []),
    ("zsh -i -l -c", ["zsh", "-i", "-l", "-c", "true"], {}, "pty", []),
    ("zsh -i, stdin not a terminal", ["zsh", "-i"], {}, "stdin", []),
    ("fish login", ["fish", "-l"], {}, "pty", [LOGIN]),
    ("fish tab", ["fish"], {}, "pty", [TAB]),
    ("fish -l -c", ["fish", "-l", "-c", "true"], {}, "pty", []),
    ("fish -i, stdin not a terminal", ["fish", "-i"], {}, "stdin", []),
]


def check_calls(home, what, argv, extra, how, expected, status=0, alive=True):
    calls = os.path.join(home, "calls")
    if os.path.exists(calls):
        os.remove(calls)
    write(os.path.join(home, "status"), f"{status}\n")
    env = shell_env(home, extra)
    stdout = os.path.join(home, "stdout") if how == "stdout" else None
    out = run_shell(argv, env, os.devnull if how == "stdin" else None, stdout)
    got = read(calls).splitlines()
    want = [line.format(run=os.path.join(home, ".lumvex")) for line in expected]
    if got != want:
        failures.append(f"{what}: calls {got}, expected {want}; output {out[-300:]!r}")
    # A shell at its prompt on a terminal went on past its start-up files.
    if alive and how == "pty" and "-c" not in argv and b"alive-42" not in out:
        failures.append(f"{what}: the shell did not reach its prompt; output {out[-300:]!r}")
    return out


def check_stand_ins(work):
    prefix = os.path.join(work, "prefix")
    bindir = os.path.join(prefix, "bin")
    for name in ("lumvex", "lxcmd"):
        write(os.path.join(bindir, name), STAND_IN, 0o755)
    home = make_home(work, "debian-like", prefix)
    for case in CASES:
        if shutil.which(case[1][0]) is None:
            failures.append(f"{case[0]}: {case[1][0]} is not installed")
            continue
        check_calls(home, *case)

    # A ~/.bash_profile that sources ~/.profile: both hold the login line, one start.
    other = make_home(work, "bash-profile", prefix, bash_profile=True)
    check_calls(other, "bash login through ~/.bash_profile", ["bash", "-l"], {}, "pty", [LOGIN])

    # set -e, set -u and zsh's ERR_EXIT, with lxcmd ending non-zero: the shell goes on.
    for opts in ("set -e\n", "set -u\n", "set -eu\n"):
        strict = make_home(work, "strict-" + opts.strip().replace(" ", ""), prefix,
                           profile_first=opts)
        for shell in ("bash", "dash"):
            check_calls(strict, f"{shell} login with {opts.strip()}", [shell, "-l"], {}, "pty",
                        [LOGIN], status=3)
    zsh_strict = make_home(work, "zsh-err-exit", prefix)
    write(os.path.join(zsh_strict, ".zshenv"), "setopt ERR_EXIT NO_UNSET\n")
    for argv, want in ((["zsh", "-l"], LOGIN), (["zsh"], TAB)):
        check_calls(zsh_strict, f"{' '.join(argv)} with ERR_EXIT", argv, {}, "pty", [want],
                    status=3)

    # The program taken away: no "not found", the shell goes on.
    os.rename(os.path.join(bindir, "lxcmd"), os.path.join(bindir, "lxcmd.away"))
    for shell in ("bash", "dash", "zsh", "fish"):
        out = check_calls(home, f"{shell} login, program removed", [shell, "-l"], {}, "pty", [])
        if b"not found" in out or b"No such" in out:
            failures.append(f"{shell} login, program removed: printed {out[-300:]!r}")
    os.rename(os.path.join(bindir, "lxcmd.away"), os.path.join(bindir, "lxcmd"))


def check_install_twice(work):
    """The lines are the same whatever PATH the install ran with: a second install from a PATH
    that holds the prefix's bin changes no byte, and neither line names PATH."""
    prefix = os.path.join(work, "twice-prefix")
    home = os.path.join(work, "twice")
    os.makedirs(os.path.join(home, ".config", "fish"))
    install_lines(home, prefix, PATH)
    files = [".profile", ".bashrc", ".zshrc", ".config/fish/conf.d/lumvex.fish"]
    first = {f: read(os.path.join(home, f)) for f in files}
    install_lines(home, prefix, os.path.join(prefix, "bin") + ":" + PATH)
    for f in files:
        if read(os.path.join(home, f)) != first[f]:
            failures.append(f"install twice with different PATHs: {f} changed")
        if "PATH" in first[f] or os.path.join(prefix, "bin", "lxcmd") not in first[f]:
            failures.append(f"install: {f} does not name lxcmd by its full path: {first[f]!r}")


def check_system_wide_zsh(work):
    """A system-wide install's zshrc line makes a zsh-only user's run folder (Debian's zsh never
    reads /etc/profile.d), private, from the starter files; and then starts lxcmd in it."""
    if os.geteuid() != 0:
        return
    prefix = os.path.join(work, "system-prefix")
    etc = os.path.join(work, "etc")
    os.makedirs(os.path.join(etc, "zsh"))
    share = os.path.join(prefix, "share", "lumvex")
    os.makedirs(share)
    for name in ("lumvex.d1", "lumvex.d2"):
        shutil.copy(os.path.join(SOURCE, "dist", "starter", name), share)
    shutil.copy(os.path.join(SOURCE, "dist", "lx.bat"), share)
    write(os.path.join(prefix, "bin", "lxcmd"), STAND_IN, 0o755)
    root_home = os.path.join(work, "root-home")
    os.makedirs(root_home)
    install_lines(root_home, prefix, PATH, ["--sysconfdir", etc])
    home = os.path.join(work, "zsh-only")
    os.makedirs(os.path.join(home, "zdot"))
    # The user's zsh reads the system file as /etc/zsh/zshrc; here through ZDOTDIR.
    write(os.path.join(home, "zdot", ".zshrc"),
          ". " + os.path.join(etc, "zsh", "zshrc") + "\nPS1='READY> '\n")
    out = run_shell(["zsh", "-l"], shell_env(home, {"ZDOTDIR": os.path.join(home, "zdot")}))
    run = os.path.join(home, ".lumvex")
    if not os.path.isdir(run):
        failures.append(f"system-wide zsh: no run folder made; output {out[-300:]!r}")
        return
    mode = stat.S_IMODE(os.stat(run).st_mode)
    names = sorted(os.listdir(run))
    if mode != 0o700 or names != ["lumvex.d1", "lumvex.d2", "lx.bat"]:
        failures.append(f"system-wide zsh: folder mode {mode:o}, files {names}")
    if read(os.path.join(home, "calls")).splitlines() != [LOGIN.format(run=run)]:
        failures.append(f"system-wide zsh: calls {read(os.path.join(home, 'calls'))!r}")


def real_prefix(work):
    bindir = os.path.join(work, "real", "bin")
    os.makedirs(bindir)
    os.symlink(LUMVEX, os.path.join(bindir, "lumvex"))
    os.symlink(LUMVEX, os.path.join(bindir, "lxcmd"))
    return os.path.join(work, "real")


def due_folder(run, launcher):
    """A run folder with items on a new run day (the demo's pair, never run) and a launcher of
    the test's own that leaves a trace instead of showing the run."""
    os.makedirs(run, exist_ok=True)
    for name in ("lumvex.d1", "lumvex.d2"):
        shutil.copy(os.path.join(SOURCE, "dist", name), run)
    write(os.path.join(run, "lx.bat"), launcher)


def check_real_program(work):
    prefix = real_prefix(work)
    home = make_home(work, "real-home", prefix)
    run = os.path.join(home, ".lumvex")

    # No run folder: nothing at all from any shell.
    os.rmdir(run)
    for shell in ("bash", "dash", "zsh", "fish"):
        out = run_shell([shell, "-l"], shell_env(home))
        if b"lxcmd" in out or b"lumvex" in out or b"No such" in out or b"alive-42" not in out:
            failures.append(f"{shell} login without a run folder: {out[-300:]!r}")

    # Nothing new (the empty starter pair) under set -e: the login goes on.
    strict = make_home(work, "real-strict", prefix, profile_first="set -e\n")
    for name in ("lumvex.d1", "lumvex.d2"):
        shutil.copy(os.path.join(SOURCE, "dist", "starter", name), os.path.join(strict, ".lumvex"))
    for shell in ("bash", "dash"):
        out = run_shell([shell, "-l"], shell_env(strict))
        if b"alive-42" not in out:
            failures.append(f"{shell} login with set -e, nothing new: {out[-300:]!r}")

    # A new run day: the chain runs, and its launcher finds lumvex, which is not on PATH.
    due_folder(run, "@echo off\r\nlumvex --version>version.txt\r\n")
    out = run_shell(["bash", "-l"], shell_env(home))
    if not read(os.path.join(run, "version.txt")).startswith("lumvex (Lumvex)"):
        failures.append(f"the chain did not find lumvex off PATH: {out[-300:]!r}, "
                        f"{read(os.path.join(run, 'version.txt'))!r}")

    check_read_only(work, home, run)
    check_other_users_flock(os.path.join(prefix, "bin", "lxcmd"))


def check_read_only(work, home, run):
    """A folder the run cannot save in, on a new run day: one line at a login, nothing in a
    further terminal, and never the run's screen. Read-only by a bind mount in a mount namespace
    of the shell's own (root writes a folder of any mode)."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return
    due_folder(run, "@echo off\r\nlumvex\r\n")
    wrap = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"', run]
    for what, argv, lines in (("login", ["bash", "-l"], 1), ("tab", ["bash"], 0)):
        out = run_shell(wrap + argv, shell_env(home, {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"}))
        said = out.count(b"lumvex: the run cannot save in " + run.encode() + b": Read-only file system.")
        if said != lines or b"Error" in out or b"LUMVEX" in out or b"alive-42" not in out:
            failures.append(f"read-only folder, {what}: {said} lines; output {out[-400:]!r}")


def check_other_users_flock(lxcmd):
    """Another user's flock on an open (0755) run folder holds no run off, and that user cannot
    open the lock's file at all. The folder is one that user can reach: straight under /tmp."""
    if os.geteuid() != 0 or shutil.which("setpriv") is None or shutil.which("flock") is None:
        return
    base = tempfile.mkdtemp(prefix="lumvex-flock.", dir="/tmp")
    holder = None
    try:
        os.chmod(base, 0o755)
        run = os.path.join(base, ".lumvex")
        os.mkdir(run, 0o755)
        write(os.path.join(run, "lx.bat"), "@echo off\r\necho ran>ran.txt\r\n")
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        holder = subprocess.Popen(nobody + ["flock", "-n", run, "sh", "-c", "echo held; sleep 60"],
                                  stdout=subprocess.PIPE)
        if holder.stdout.readline() != b"held\n":
            failures.append("another user could not flock the open run folder: no test")
            return
        done = subprocess.run([lxcmd, "--if-free", "lx.bat"], cwd=run, capture_output=True,
                              timeout=20)
        if done.returncode != 0 or read(os.path.join(run, "ran.txt")) != "ran\n":
            failures.append(f"another user's flock on the folder held the run off: "
                            f"{done.returncode} {done.stderr!r}")
        probe = subprocess.run(nobody + ["flock", "-n", os.path.join(run, ".lumvex.lock"), "true"],
                               capture_output=True)
        if probe.returncode == 0:
            failures.append("another user could take the run lock's file")
    finally:
        if holder is not None:
            holder.kill()
            holder.wait()
        shutil.rmtree(base)


def main():
    work = tempfile.mkdtemp(prefix="lumvex-shells.")
    try:
        check_stand_ins(work)
        check_install_twice(work)
        check_system_wide_zsh(work)
        check_real_program(work)
    finally:
        shutil.rmtree(work)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("every shell start behaved as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
