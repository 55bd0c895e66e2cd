#!/usr/bin/env python3
"""The install's shell lines in the real shells (bash, zsh, fish, dash), each in a fake HOME.

Usage: shell_lines_test.py SOURCE_DIR

tools/install --shell-lines-only writes the lines exactly as an install does; lumvex and lxcmd
are stand-ins in the prefix's bin that log each call, and the quiet check's answer comes from a
file, so every case shows which senses look and which start the chain.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import pty_run

SOURCE = os.path.abspath(sys.argv[1])
failures = []

STAND_IN = """#!/bin/sh
echo "$(basename "$0") $* in $PWD" >>"$HOME/calls"
case $1 in --due) exit "$(cat "$HOME/due")" ;; esac
exit 0
"""

DEBIAN_PROFILE = """# a Debian-like ~/.profile: bash logins read ~/.bashrc through it
if [ -n "$BASH_VERSION" ]; then
    if [ -f "$HOME/.bashrc" ]; then
        . "$HOME/.bashrc"
    fi
fi
"""


def make_home(work, name, bash_profile=False):
    home = os.path.join(work, name)
    os.makedirs(os.path.join(home, ".lumvex"))
    with open(os.path.join(home, ".profile"), "w") as f:
        f.write(DEBIAN_PROFILE)
    with open(os.path.join(home, ".bashrc"), "w") as f:
        f.write("# my own\nalias ll='ls -l'\n")
    if bash_profile:
        with open(os.path.join(home, ".bash_profile"), "w") as f:
            f.write('[ -f "$HOME/.profile" ] && . "$HOME/.profile"\n')
    os.makedirs(os.path.join(home, ".config", "fish"))
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
    subprocess.run([os.path.join(SOURCE, "tools", "install"), "--shell-lines-only",
                    "--prefix", os.path.join(work, "prefix")], env=env, check=True,
                   stdout=subprocess.DEVNULL)
    return home


def run_in_pty(argv, env):
    """Runs argv with a pty as its terminal until it ends; returns what it wrote."""
    out, _ = pty_run.finish(*pty_run.start(argv, env), 20)
    return out


def run_without_terminal(argv, env):
    subprocess.run(argv, env=env, cwd=env["HOME"], stdin=subprocess.DEVNULL,
                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)


# (what, argv, extra environment, on a terminal, the quiet check's answer, calls expected)
# The calls: "check" for one quiet check, "chain" for one start of the chain after it.
CHECK = "lumvex --due in {run}"
CHAIN = "lxcmd --if-free lx.bat in {run}"
CASES = [
    ("bash login, new run day", ["bash", "-i", "-l", "-c", "true"], {}, True, 0, [CHECK, CHAIN]),
    ("bash login, items open", ["bash", "-i", "-l", "-c", "true"], {}, True, 1, [CHECK, CHAIN]),
    ("bash login, nothing new", ["bash", "-i", "-l", "-c", "true"], {}, True, 3, [CHECK]),
    ("bash login, bad files", ["bash", "-i", "-l", "-c", "true"], {}, True, 4, [CHECK]),
    ("bash tab, new run day", ["bash", "-i", "-c", "true"], {}, True, 0, [CHECK, CHAIN]),
    ("bash tab, items open", ["bash", "-i", "-c", "true"], {}, True, 1, [CHECK]),
    ("bash login in tmux, items open", ["bash", "-i", "-l", "-c", "true"],
     {"TMUX": "/tmp/tmux-0/default,1,0"}, True, 1, [CHECK]),
    ("bash login in tmux, new run day", ["bash", "-i", "-l", "-c", "true"],
     {"TMUX": "/tmp/tmux-0/default,1,0"}, True, 0, [CHECK, CHAIN]),
    ("bash login in screen, items open", ["bash", "-i", "-l", "-c", "true"],
     {"STY": "1.pts-0.host"}, True, 1, [CHECK]),
    # su - user -c CMD and ssh host CMD: a login shell that is not interactive.
    ("bash -l -c on a terminal", ["bash", "-l", "-c", "true"], {}, True, 0, []),
    ("bash -l -c without a terminal", ["bash", "-l", "-c", "true"], {}, False, 0, []),
    ("bash -i without a terminal", ["bash", "-i", "-c", "true"], {}, False, 0, []),
    ("dash login, items open", ["dash", "-i", "-l", "-c", "true"], {}, True, 1, [CHECK, CHAIN]),
    ("dash -l -c on a terminal", ["dash", "-l", "-c", "true"], {}, True, 0, []),
    ("zsh login, items open", ["zsh", "-i", "-l", "-c", "true"], {}, True, 1, [CHECK, CHAIN]),
    ("zsh tab, new run day", ["zsh", "-i", "-c", "true"], {}, True, 0, [CHECK, CHAIN]),
    ("zsh tab, items open", ["zsh", "-i", "-c", "true"], {}, True, 1, [CHECK]),
    ("zsh login in tmux, items open", ["zsh", "-i", "-l", "-c", "true"],
     {"TMUX": "/tmp/tmux-0/default,1,0"}, True, 1, [CHECK]),
    ("zsh -l -c on a terminal", ["zsh", "-l", "-c", "true"], {}, True, 0, []),
    ("zsh -i without a terminal", ["zsh", "-i", "-c", "true"], {}, False, 0, []),
    ("fish login, items open", ["fish", "-i", "-l", "-c", "true"], {}, True, 1, [CHECK, CHAIN]),
    ("fish tab, new run day", ["fish", "-i", "-c", "true"], {}, True, 0, [CHECK, CHAIN]),
    ("fish tab, items open", ["fish", "-i", "-c", "true"], {}, True, 1, [CHECK]),
    ("fish login in tmux, items open", ["fish", "-i", "-l", "-c", "true"],
     {"TMUX": "/tmp/tmux-0/default,1,0"}, True, 1, [CHECK]),
    ("fish -l -c on a terminal", ["fish", "-l", "-c", "true"], {}, True, 0, []),
    ("fish login without a terminal", ["fish", "-l", "-c", "true"], {}, False, 0, []),
]


def check_case(home, what, argv, extra, terminal, due, expected):
    calls = os.path.join(home, "calls")
    if os.path.exists(calls):
        os.remove(calls)
    with open(os.path.join(home, "due"), "w") as f:
        f.write(f"{due}\n")
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "TERM": "xterm", "LANG": "C.UTF-8",
           "XDG_CONFIG_HOME": os.path.join(home, ".config")}
    env.update(extra)
    if terminal:
        out = run_in_pty(argv, env)
    else:
        out = b""
        run_without_terminal(argv, env)
    got = open(calls).read().splitlines() if os.path.exists(calls) else []
    want = [line.format(run=os.path.join(home, ".lumvex")) for line in expected]
    if got != want:
        failures.append(f"{what}: calls {got}, expected {want}; output {out[-300:]!r}")


def main():
    work = tempfile.mkdtemp(prefix="lumvex-shells.")
    try:
        bindir = os.path.join(work, "prefix", "bin")
        os.makedirs(bindir)
        for name in ("lumvex", "lxcmd"):
            path = os.path.join(bindir, name)
            with open(path, "w") as f:
                f.write(STAND_IN)
            os.chmod(path, 0o755)
        home = make_home(work, "debian-like")
        for case in CASES:
            if shutil.which(case[1][0]) is None:
                failures.append(f"{case[0]}: {case[1][0]} is not installed")
                continue
            check_case(home, *case)
        # A ~/.bash_profile that sources ~/.profile: both hold the login line, one check.
        home = make_home(work, "bash-profile", bash_profile=True)
        check_case(home, "bash login through ~/.bash_profile", ["bash", "-i", "-l", "-c", "true"],
                   {}, True, 1, [CHECK, CHAIN])
        # No run folder: nothing at all.
        shutil.rmtree(os.path.join(home, ".lumvex"))
        for shell in ("bash", "zsh", "fish"):
            check_case(home, f"{shell} login without a run folder", [shell, "-i", "-l", "-c", "true"],
                       {}, True, 0, [])
    finally:
        shutil.rmtree(work)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"{len(CASES) + 4} shell starts behaved as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
