#!/usr/bin/env python3
"""The desktop's new-day window and the starts that meet at a new run day, with the real binaries.

Usage: new_day_test.py LUMVEX LXCMD SOURCE_DIR

- The timer's service command (lumvex-desktop --if-new) under Xvfb with xterm, reached as
  Debian's x-terminal-emulator: on a new run day a window of 80x25 running lumvex appears; in
  the same run day none; while the session is locked none (loginctl is a stand-in that answers
  from a file), and after the unlock one. When the item fails, the window stays open.
- lumvex-desktop --help, --version and an unknown option answer without opening a window.
- The timer's command, a new tab and a login, started together on a new run day: one run (one
  "new run day opened", the item's command once); the others show nothing and log nothing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pty_run

LUMVEX, LXCMD, SOURCE = (os.path.abspath(a) for a in sys.argv[1:4])
failures = []

# One high-priority item: it runs after its notice without a key, and notes the size of the
# window it ran in.
D1 = '"",0,0,14400\r\n"Note the run","H","N"\r\n' + '"","",""\r\n' * 9
D2 = '"echo ran $(stty size) >>../ran"\r\n' + '""\r\n' * 9
RAN = ["ran 25 80"]
# The same item, failing after it has noted its run.
D2_FAILING = '"echo ran $(stty size) >>../ran; exit 3"\r\n' + '""\r\n' * 9

LOGINCTL = """#!/bin/sh
# Stands in for logind: the user's display session is c1; it is locked while $HOME/locked exists.
case "$1 $*" in
  show-user*) echo c1 ;;
  show-session*) if [ -e "$HOME/locked" ]; then echo yes; else echo no; fi ;;
esac
"""
# Stands in for xterm: notes each window it opens, then opens it in the real one.
TERMINAL = """#!/bin/sh
echo opened >>"$HOME/windows"
exec XTERM -title lumvex-window "$@"
"""


def write(path, text, mode=0o644):
    with open(path, "w", newline="") as f:
        f.write(text)
    os.chmod(path, mode)


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


class Setup:
    def __init__(self, work):
        self.work = work
        self.bin = os.path.join(work, "prefix", "bin")
        self.home = os.path.join(work, "home")
        self.run = os.path.join(self.home, ".lumvex")
        stand_ins = os.path.join(work, "stand-ins")
        for d in (self.bin, self.run, stand_ins):
            os.makedirs(d)
        shutil.copy(os.path.join(SOURCE, "dist", "lumvex-desktop"), self.bin)
        os.symlink(LUMVEX, os.path.join(self.bin, "lumvex"))
        os.symlink(LXCMD, os.path.join(self.bin, "lxcmd"))
        write(os.path.join(stand_ins, "loginctl"), LOGINCTL, 0o755)
        write(os.path.join(stand_ins, "xterm"), TERMINAL.replace("XTERM", shutil.which("xterm")),
              0o755)
        # As Debian's alternatives link it.
        os.symlink(os.path.join(stand_ins, "xterm"), os.path.join(stand_ins, "x-terminal-emulator"))
        self.env = {"HOME": self.home, "PATH": stand_ins + ":/usr/bin:/bin", "LANG": "C.UTF-8",
                    "TERM": "xterm", "XDG_CONFIG_HOME": os.path.join(self.home, ".config")}
        shutil.copy(os.path.join(SOURCE, "dist", "lx.bat"), self.run)
        subprocess.run([os.path.join(SOURCE, "tools", "install"), "--shell-lines-only",
                        "--prefix", os.path.join(work, "prefix")], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)
        # The prompt the shells' typed line waits for.
        for name in (".profile", ".bashrc"):
            with open(os.path.join(self.home, name), "a") as f:
                f.write("PS1='" + pty_run.PROMPT.decode() + "'\n")

    def new_run_day(self, commands=D2):
        write(os.path.join(self.run, "lumvex.d1"), D1)
        write(os.path.join(self.run, "lumvex.d2"), commands)
        for name in ("ran", "windows", os.path.join(".lumvex", "lumvex.log")):
            if os.path.exists(os.path.join(self.home, name)):
                os.remove(os.path.join(self.home, name))

    def log(self):
        return read(os.path.join(self.run, "lumvex.log"))

    def ran(self):
        return read(os.path.join(self.home, "ran")).splitlines()

    def windows(self):
        return read(os.path.join(self.home, "windows")).splitlines()


def start_xvfb(work):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def window_shows(display):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env={"DISPLAY": display},
                          capture_output=True, text=True).stdout
    return '"lumvex-window"' in tree


def timer_command(setup, display, wait_for_window):
    """Runs the service's command; returns whether a window titled for the run showed."""
    env = dict(setup.env, DISPLAY=display)
    proc = subprocess.Popen([os.path.join(setup.bin, "lumvex-desktop"), "--if-new"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = False
    deadline = time.monotonic() + 40
    while proc.poll() is None and time.monotonic() < deadline:
        if wait_for_window and not shown:
            shown = window_shows(display)
        time.sleep(0.05)
    if proc.poll() is None:
        proc.kill()
        failures.append("the window's run did not end within 40 s")
    proc.wait()
    return shown


def pty_start(argv, env):
    return pty_run.start(argv, env)


def pty_finish(pid, fd, seconds=40, typed=None):
    out, ended = pty_run.finish(pid, fd, seconds, typed)
    if not ended:
        failures.append("a shell did not end within 40 s")
    return out


def check_window(setup, display):
    setup.new_run_day()
    shown = timer_command(setup, display, True)
    if not shown or setup.ran() != RAN or setup.log().count("new run day opened") != 1:
        failures.append(f"new run day: window {shown}, ran {setup.ran()}, log {setup.log()!r}")

    # The same run day: nothing opens, nothing is written.
    before = setup.log()
    timer_command(setup, display, False)
    if setup.windows() != ["opened"] or setup.log() != before:
        failures.append(f"same run day: windows {setup.windows()}, log {setup.log()!r}")

    # Locked: nothing; unlocked, the next firing opens the window.
    setup.new_run_day()
    write(os.path.join(setup.home, "locked"), "")
    timer_command(setup, display, False)
    if setup.windows() or setup.log():
        failures.append(f"locked: windows {setup.windows()}, log {setup.log()!r}")
    os.remove(os.path.join(setup.home, "locked"))
    shown = timer_command(setup, display, True)
    if not shown or setup.ran() != RAN:
        failures.append(f"after the unlock: window {shown}, ran {setup.ran()}")

    # No display (a user manager outside a desktop session): nothing.
    setup.new_run_day()
    env = dict(setup.env)
    subprocess.run([os.path.join(setup.bin, "lumvex-desktop"), "--if-new"], env=env, timeout=20)
    if setup.windows() or setup.log():
        failures.append(f"no display: windows {setup.windows()}, log {setup.log()!r}")


def check_failed_item_keeps_window(setup, display):
    """An item that fails: once its run has ended, the window stays until Enter."""
    setup.new_run_day(D2_FAILING)
    env = dict(setup.env, DISPLAY=display)
    proc = subprocess.Popen([os.path.join(setup.bin, "lumvex-desktop"), "--if-new"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 40
        while "failed" not in setup.log() and time.monotonic() < deadline:
            time.sleep(0.05)
        if "failed" not in setup.log() or setup.ran() != RAN:
            failures.append(f"failing item: ran {setup.ran()}, log {setup.log()!r}")
            return
        # The chain's last start ends within a few seconds of the failure; the window must
        # outlast it by far.
        time.sleep(8)
        if proc.poll() is not None or not window_shows(display):
            failures.append("failing item: the window closed without Enter")
    finally:
        proc.kill()
        proc.wait()


def check_options(setup, display):
    """--help, --version and usage errors print and end; none of them opens a window."""
    env = dict(setup.env, DISPLAY=display)
    desktop = os.path.join(setup.bin, "lumvex-desktop")
    version = subprocess.run([LUMVEX, "--version"], capture_output=True, text=True).stdout.split()[-1]
    cases = [(["--help"], 0, "Usage: lumvex-desktop ", ""),
             (["--version"], 0, f"lumvex-desktop (Lumvex) {version}\n", ""),
             (["--bogus"], 2, "", 'lumvex-desktop: unknown option "--bogus"\n'),
             (["--if-due", "extra"], 2, "", 'lumvex-desktop: unexpected argument "extra"\n')]
    for args, status, out_start, err_start in cases:
        setup.new_run_day()
        try:
            proc = subprocess.run([desktop] + args, env=env, capture_output=True, text=True,
                                  timeout=20)
        except subprocess.TimeoutExpired:
            failures.append(f"{args}: did not end within 20 s (windows {setup.windows()})")
            continue
        if (proc.returncode != status or not proc.stdout.startswith(out_start)
                or not proc.stderr.startswith(err_start) or setup.windows() or setup.log()):
            failures.append(f"{args}: status {proc.returncode}, out {proc.stdout!r}, "
                            f"err {proc.stderr!r}, windows {setup.windows()}")
        if status == 2 and "Usage: lumvex-desktop" not in proc.stderr:
            failures.append(f"{args}: no usage line on stderr: {proc.stderr!r}")


def check_all_at_once(setup, display):
    for attempt in range(3):
        setup.new_run_day()
        env = dict(setup.env, DISPLAY=display)
        timer = subprocess.Popen([os.path.join(setup.bin, "lumvex-desktop"), "--if-new"], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Shells at a prompt (a shell given a command never starts the run), ended by a line
        # typed once each shows its prompt, after whatever run it started.
        tab = pty_start(["bash", "-i"], setup.env)
        login = pty_start(["bash", "-i", "-l"], setup.env)
        outputs = [pty_finish(*tab, typed=b"exit\n"), pty_finish(*login, typed=b"exit\n")]
        try:
            timer.wait(timeout=40)
        except subprocess.TimeoutExpired:
            timer.kill()
            timer.wait()
            failures.append("all at once: the timer's window did not end")
        log = setup.log()
        shown = [b"LUMVEX" in out for out in outputs]
        # What a shell shows of its own: its prompt, the typed line and its ending.
        silent = [out.replace(pty_run.PROMPT, b"").replace(b"\x1b[?2004h", b"")
                  .replace(b"\x1b[?2004l", b"").replace(b"exit", b"").replace(b"logout", b"")
                  .strip() == b"" for out in outputs]
        # The run happens once, in the window or in one of the shells' terminals.
        ran_once = len(setup.ran()) == 1 and setup.ran()[0].startswith("ran ")
        if log.count("new run day opened") != 1 or not ran_once or "refused" in log:
            failures.append(f"all at once {attempt}: ran {setup.ran()}, log {log!r}")
        # A shell that did not run it showed nothing at all.
        for i, name in enumerate(("tab", "login")):
            if not shown[i] and not silent[i]:
                failures.append(f"all at once {attempt}: the {name} printed {outputs[i][-200:]!r}")
        if sum(shown) > 1:
            failures.append(f"all at once {attempt}: two shells showed the run")


def main():
    for tool in ("Xvfb", "xterm", "xwininfo", "bash"):
        if shutil.which(tool) is None:
            print(f"FAIL: {tool} is not installed (tools/install-deps installs it)")
            return 1
    work = tempfile.mkdtemp(prefix="lumvex-new-day.")
    # Xvfb makes the X socket folder in /tmp; when it was not there before, it goes again.
    socket_folder = "/tmp/.X11-unix"
    had_socket_folder = os.path.exists(socket_folder)
    xvfb = None
    try:
        xvfb, display = start_xvfb(work)
        setup = Setup(work)
        check_options(setup, display)
        check_window(setup, display)
        check_failed_item_keeps_window(setup, display)
        check_all_at_once(setup, display)
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(work)
        if not had_socket_folder:
            try:
                os.rmdir(socket_folder)
            except OSError:
                pass
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print("the new-day window and the starts at once behaved as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
