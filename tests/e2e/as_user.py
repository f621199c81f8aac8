"""Runs a compositor's test as a user of its own: sway, Mutter and KWin will not run as root."""
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

import harness

USER = "kvadrelka-e2e"


def run_test(test, new_session, program, out_dir, deadline, log_name):
    """Runs the test in a fresh session of new_session(program, out_dir); exit status 0 when it saw no fault."""
    session = lambda: new_session(program, out_dir)
    return harness.run_in(session, test, deadline, log_name)


def compositor_user():
    """The unprivileged user the compositor runs as, made once as a system user."""
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                        "--shell", "/usr/sbin/nologin", USER], capture_output=True, timeout=harness.TIMEOUT)
        return pwd.getpwnam(USER)  # made by us, or by a test beside us that got there first


def main(test, program, out_dir, new_session, log_name, deadline=90, x11=True):
    """As root, runs the test in a child process as the compositor's user, on a copy of the program it can reach.

    new_session(program, out_dir) makes the session (a harness.Session); log_name is its compositor's log, shown
    when the test fails; x11 says whether it may run an X server of the user's, whose socket goes to /tmp/.X11-unix.

    The child ends what it started itself; we become a subreaper first, so that whatever it leaves
    behind (or all of it, should the child itself be killed at our deadline) comes back to us.
    """
    if os.geteuid() != 0:
        return run_test(test, new_session, program, out_dir, deadline, log_name)
    user = compositor_user()
    if x11 and not os.path.isdir("/tmp/.X11-unix"):
        # XWayland's socket goes there; as the X servers make it, open to every user (a fresh machine has none).
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.chmod("/tmp/.X11-unix", 0o1777)
    harness.prctl(harness.PR_SET_CHILD_SUBREAPER, 1)
    folder = tempfile.mkdtemp(prefix="kvadrelka-wayland-")
    try:
        os.chmod(folder, 0o755)
        copy = os.path.join(folder, os.path.basename(program))  # the same name: the box's caption comes from it
        shutil.copy(program, copy)
        shots = os.path.join(folder, "screenshots")
        os.mkdir(shots)
        os.chown(shots, user.pw_uid, user.pw_gid)
        sys.stdout.flush()
        child = os.fork()
        if child == 0:
            status = 1
            try:
                os.setgroups([])
                os.setgid(user.pw_gid)
                os.setuid(user.pw_uid)
                harness.die_with_parent()  # a change of user clears it: set it as that user
                os.chdir(folder)
                os.environ["HOME"] = folder
                status = run_test(test, new_session, copy, shots, deadline, log_name)
            except BaseException:
                traceback.print_exc()
            finally:
                sys.stdout.flush()
                sys.stderr.flush()
                os._exit(status)
        status = None
        give_up = time.monotonic() + deadline + 15
        while status is None:
            pid, raw = os.waitpid(child, os.WNOHANG)
            if pid:
                status = os.waitstatus_to_exitcode(raw)
            elif time.monotonic() > give_up:
                print(f"the test did not end {deadline + 15} s after it started; killed", flush=True)
                os.kill(child, signal.SIGKILL)
                os.waitpid(child, 0)
                status = 1
            else:
                time.sleep(0.05)
        harness.end_descendants(signal.SIGKILL)
        os.makedirs(out_dir, exist_ok=True)
        for name in os.listdir(shots):
            shutil.copy(os.path.join(shots, name), out_dir)
        return 0 if status == 0 else 1
    finally:
        harness.end_descendants(signal.SIGKILL)
        shutil.rmtree(folder, ignore_errors=True)
