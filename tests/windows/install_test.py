#!/usr/bin/env python3
"""The Windows install and uninstall in the Wine prefix WINEPREFIX names, with Wine's cmd, reg,
schtasks and file system.

Usage: install_test.py SOURCE_DIR STAND_IN_EXE

The folder install.cmd runs from holds what the Windows build installs beside lumvex.exe; the
program itself is a stand-in that logs each start (its arguments and folder) and answers the
quiet check with the status LUMVEX_STAND_IN_DUE gives. The logon value is run as Windows runs
it, a command line, here through cmd's own parsing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

if not os.environ.get("WINEPREFIX"):
    sys.exit("install_test.py: run it with WINEPREFIX naming a scratch Wine prefix")
SOURCE = os.path.abspath(sys.argv[1])
STAND_IN = os.path.abspath(sys.argv[2])
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
TASK = "Lumvex new day"
# What the Windows build installs beside lumvex.exe (CMake's install step for Windows).
DIST_FILES = ["install.cmd", "uninstall.cmd", "lumvex-logon.cmd", "lumvex-new-day.cmd",
              "lumvex-new-day.xml"]
INSTALLED = ["lumvex.exe", "lx.bat", "lumvex-logon.cmd", "lumvex-new-day.cmd",
             "lumvex-new-day.xml", "uninstall.cmd", "lumvex.d1", "lumvex.d2"]
# Runs the logon value the way the session would: as one command line.
RUN_LOGON_VALUE = ("@echo off\r\n"
                   "for /f \"tokens=1,2,*\" %%a in ('reg query \"" + RUN_KEY + "\" /v Lumvex') "
                   "do if \"%%a\"==\"Lumvex\" %%c\r\n")


def env(**extra):
    e = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    e.update(extra)
    return e


def wine(args, cwd, **extra):
    return subprocess.run(["wine"] + args, cwd=cwd, env=env(**extra), stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)


def windows_variable(name):
    out = wine(["cmd", "/c", "echo %" + name + "%"], "/").stdout.decode().strip()
    return out


def unix_path(windows_path):
    return wine(["winepath", "-u", windows_path], "/").stdout.decode().strip()


USERPROFILE = windows_variable("USERPROFILE")
LOCALAPPDATA = windows_variable("LOCALAPPDATA")
COMSPEC = windows_variable("ComSpec")
HOME_W = LOCALAPPDATA + r"\Programs\Lumvex"
RUN_FOLDER_W = USERPROFILE + r"\.lumvex"
PROGRAMS = unix_path(LOCALAPPDATA + r"\Programs")
HOME = os.path.join(PROGRAMS, "Lumvex")
RUN_FOLDER = unix_path(RUN_FOLDER_W)
LOG_W = USERPROFILE + r"\stand-in.log"
LOG = unix_path(LOG_W)
TASK_FILE = unix_path(r"C:\windows\system32\tasks" + "\\" + TASK)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def expected_launcher():
    """The POSIX launcher's lines, with lumvex.exe by its full path and the way it is started."""
    posix = read(os.path.join(SOURCE, "dist", "lx.bat"))
    assert posix.count(b"lumvex %1\r\n") == 1 and posix.count(b'"lxcmd lx.bat"') == 1
    full = b'"' + HOME_W.encode() + b'\\lumvex.exe" %1\r\n'
    return posix.replace(b"lumvex %1\r\n", full).replace(b'"lxcmd lx.bat"', b'"lx.bat"')


def run_value():
    out = wine(["reg", "query", RUN_KEY, "/v", "Lumvex"], "/")
    for line in out.stdout.decode().splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == "Lumvex" and parts[1] == "REG_SZ":
            return parts[2]
    return None


def snapshot(top):
    """Every file under top with its bytes, and every folder."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(top):
        for d in dirnames:
            found[os.path.relpath(os.path.join(dirpath, d), top) + "/"] = None
        for f in filenames:
            p = os.path.join(dirpath, f)
            found[os.path.relpath(p, top)] = read(p)
    return found


class WindowsInstall(unittest.TestCase):
    def setUp(self):
        self.dist = tempfile.mkdtemp(prefix="lumvex-wininstall-")
        self.addCleanup(shutil.rmtree, self.dist, True)
        for name in DIST_FILES:
            shutil.copy(os.path.join(SOURCE, "dist", "windows", name), self.dist)
        for name in ["lumvex.d1", "lumvex.d2"]:
            shutil.copy(os.path.join(SOURCE, "dist", "starter", name), self.dist)
        shutil.copy(STAND_IN, os.path.join(self.dist, "lumvex.exe"))
        with open(os.path.join(self.dist, "run-logon-value.cmd"), "wb") as f:
            f.write(RUN_LOGON_VALUE.encode())
        self.clean()
        self.addCleanup(self.clean)

    def clean(self):
        for path in [PROGRAMS, RUN_FOLDER, LOG]:
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif os.path.exists(path):
                os.remove(path)
        wine(["reg", "delete", RUN_KEY, "/v", "Lumvex", "/f"], "/")
        wine(["schtasks", "/delete", "/tn", TASK, "/f"], "/")

    def install(self):
        out = wine(["cmd", "/c", "install.cmd"], self.dist)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        return out.stdout.decode()

    def uninstall(self, folder_w):
        out = wine(["cmd", "/c", folder_w + r"\uninstall.cmd"], "/")
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        return out.stdout.decode()

    def starts(self, script_w, due):
        """The stand-in's log of one run of script_w with the quiet check answering due."""
        if os.path.exists(LOG):
            os.remove(LOG)
        wine(["cmd", "/c", script_w], self.dist, LUMVEX_STAND_IN_LOG=LOG_W,
             LUMVEX_STAND_IN_DUE=str(due))
        return read(LOG).decode().splitlines() if os.path.exists(LOG) else []

    def test_install_puts_the_program_launcher_and_run_folder_in_place(self):
        # Given a user without Lumvex, the install should leave the programs folder with exactly
        # its files, a launcher naming lumvex.exe by full path, and a run folder of the starters.
        self.assertFalse(os.path.exists(PROGRAMS))
        said = self.install()
        files = {k for k, v in snapshot(HOME).items() if v is not None}
        self.assertEqual(files, set(INSTALLED) | {"made-programs-folder"})
        self.assertEqual(read(os.path.join(HOME, "lumvex.exe")), read(STAND_IN))
        self.assertEqual(read(os.path.join(HOME, "lx.bat")), expected_launcher())
        self.assertEqual(sorted(os.listdir(RUN_FOLDER)), ["lumvex.d1", "lumvex.d2", "lx.bat"])
        self.assertEqual(read(os.path.join(RUN_FOLDER, "lx.bat")), expected_launcher())
        for name in ["lumvex.d1", "lumvex.d2"]:
            starter = read(os.path.join(SOURCE, "dist", "starter", name))
            self.assertEqual(read(os.path.join(RUN_FOLDER, name)), starter)
            self.assertEqual(read(os.path.join(HOME, name)), starter)
        self.assertEqual(run_value(), '"%s" /c ""%s\\lumvex-logon.cmd""' % (COMSPEC, HOME_W))
        self.assertIn("Made the run folder", said)

    def test_logon_runs_the_chain_only_when_the_quiet_check_finds_something(self):
        # Given an install, the logon value should run the quiet check in the run folder and
        # start the chain through lx.bat on a new run day (0) or open items (1), not otherwise.
        self.install()
        check = "lumvex.exe [--due] in " + RUN_FOLDER_W
        chain = "lumvex.exe in " + RUN_FOLDER_W
        for due, want in [(0, [check, chain]), (1, [check, chain]), (3, [check]), (4, [check])]:
            with self.subTest(due=due):
                self.assertEqual(self.starts("run-logon-value.cmd", due), want)
        # After an unlock or a resume only a new run day starts the chain.
        for due, want in [(0, [check, chain]), (1, [check]), (3, [check])]:
            with self.subTest(new_day=due):
                self.assertEqual(self.starts(HOME_W + r"\lumvex-new-day.cmd", due), want)

    def test_a_lumvex_bat_in_the_run_folder_never_takes_the_programs_place(self):
        # Given a lumvex.bat and a lumvex.cmd in the run folder, the launcher should still
        # start lumvex.exe, which it names by its full path.
        self.install()
        for name in ["lumvex.bat", "lumvex.cmd"]:
            with open(os.path.join(RUN_FOLDER, name), "wb") as f:
                f.write(b"@echo off\r\necho " + name.encode() + b">>\"" + LOG_W.encode() + b"\"\r\n")
        self.assertEqual(self.starts("run-logon-value.cmd", 0),
                         ["lumvex.exe [--due] in " + RUN_FOLDER_W, "lumvex.exe in " + RUN_FOLDER_W])

    def test_a_second_install_changes_nothing_and_leaves_the_run_folder_alone(self):
        # Given an install and items of the user's own, a second install should change no byte
        # in the programs folder and none in the run folder.
        self.install()
        with open(os.path.join(RUN_FOLDER, "lumvex.d1"), "ab") as f:
            f.write(b"the user's own\r\n")
        before = (snapshot(HOME), snapshot(RUN_FOLDER), run_value())
        said = self.install()
        self.assertEqual((snapshot(HOME), snapshot(RUN_FOLDER), run_value()), before)
        self.assertNotIn("Made the run folder", said)

    def test_uninstall_takes_away_exactly_what_the_install_put_in_place(self):
        # Given an install (which made the programs folder) and a registered unlock and resume
        # task, the uninstall should leave no file, folder, logon value or task of it, and the
        # run folder as it was.
        self.install()
        out = wine(["schtasks", "/create", "/tn", TASK, "/xml", HOME_W + r"\lumvex-new-day.xml"],
                   "/")
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertTrue(os.path.exists(TASK_FILE))
        run_folder = snapshot(RUN_FOLDER)
        said = self.uninstall(self.dist)
        self.assertFalse(os.path.exists(PROGRAMS))
        self.assertIsNone(run_value())
        self.assertFalse(os.path.exists(TASK_FILE))
        self.assertEqual(snapshot(RUN_FOLDER), run_folder)
        self.assertIn("stays, with its items and history", said)

    def test_uninstall_leaves_what_is_not_the_installs(self):
        # Given a programs folder that was there before, a file of the user's own beside the
        # program and a logon value the user changed, the uninstall should leave all three.
        os.makedirs(os.path.join(PROGRAMS, "Other"))
        self.install()
        self.assertFalse(os.path.exists(os.path.join(HOME, "made-programs-folder")))
        with open(os.path.join(HOME, "notes.txt"), "wb") as f:
            f.write(b"mine\r\n")
        wine(["reg", "add", RUN_KEY, "/v", "Lumvex", "/t", "REG_SZ", "/d", "my own", "/f"], "/")
        self.uninstall(self.dist)
        self.assertEqual(snapshot(PROGRAMS), {"Other/": None, "Lumvex/": None,
                                              "Lumvex/notes.txt": b"mine\r\n"})
        self.assertEqual(run_value(), "my own")

    def test_the_installed_uninstall_removes_itself_too(self):
        # Given an install, its own uninstall.cmd should remove every file, itself included.
        # Wine's cmd keeps the running script open until it ends, so there the emptied folders
        # stay (on Windows they go).
        self.install()
        self.uninstall(HOME_W)
        self.assertEqual({k for k, v in snapshot(PROGRAMS).items() if v is not None}, set())
        self.assertIsNone(run_value())

    def test_the_unlock_and_resume_task_runs_the_new_day_script(self):
        # Given the shipped definition, it should be a task that Wine's schtasks accepts, fire
        # on an unlock and on the resume event, and run the installed new-day script.
        self.install()
        path = os.path.join(HOME, "lumvex-new-day.xml")
        ns = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}
        task = ET.parse(path).getroot()
        self.assertEqual(task.find("t:Triggers/t:SessionStateChangeTrigger/t:StateChange",
                                   ns).text, "SessionUnlock")
        subscription = task.find("t:Triggers/t:EventTrigger/t:Subscription", ns).text
        self.assertIn("Microsoft-Windows-Power-Troubleshooter", subscription)
        self.assertIn("EventID=1", subscription)
        exec_ = task.find("t:Actions/t:Exec", ns)
        self.assertEqual(exec_.find("t:Command", ns).text, r"%SystemRoot%\System32\cmd.exe")
        self.assertEqual(exec_.find("t:Arguments", ns).text,
                         r'/c ""%LOCALAPPDATA%\Programs\Lumvex\lumvex-new-day.cmd""')
        self.assertTrue(os.path.isfile(os.path.join(HOME, "lumvex-new-day.cmd")))
        out = wine(["schtasks", "/create", "/tn", TASK, "/xml", HOME_W + r"\lumvex-new-day.xml"],
                   "/")
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
