"""A Wine prefix of the benchmark's own, with a server that stays up for all its runs.

Debian's `wineserver` wrapper starts the server with -p0, so that it ends as soon as
its last client does; runs would then start Wine cold and warm by turns. The server is
therefore started here, in the foreground and persistent, and ended when the
benchmark is done. The prefix is new each time and set up before the first run, so
that no run pays for it and no service of Wine's starts inside a run's terminal.
"""

import os
import shutil
import signal
import subprocess
import tempfile

from harness import procfs

LOADER = "/usr/lib/wine/wine64"  # Debian's `wine` is a shell script that execs this
SERVER = "/usr/lib/wine/wineserver64"


class WineSetupFailed(Exception):
    pass


class WinePrefix:
    def __init__(self, base_env):
        loader = LOADER if os.access(LOADER, os.X_OK) else shutil.which("wine")
        server = SERVER if os.access(SERVER, os.X_OK) else shutil.which("wineserver")
        if loader is None or server is None:
            raise WineSetupFailed("Wine is not installed (wine, wineserver)")
        self.directory = tempfile.mkdtemp(prefix="bench-wine-")
        # No display: nothing of Wine's opens a window, and every run is the same.
        self.env = {key: value for key, value in base_env.items()
                    if key not in ("DISPLAY", "WAYLAND_DISPLAY", "WINESERVER")}
        self.env.update(WINEPREFIX=self.directory, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="winemenubuilder.exe=d")
        self.loader = loader
        if loader == LOADER:
            self.env["WINELOADER"] = loader  # what the script would have set
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True)
        self.server_path = server
        self.keeper = None
        self.server = subprocess.Popen([server, "--foreground", "--persistent"], env=self.env, **quiet)
        try:
            subprocess.run([loader, "wineboot", "--init"], env=self.env, timeout=120, check=True, **quiet)
        except (subprocess.SubprocessError, OSError) as error:
            self.close()
            raise WineSetupFailed(f"the Wine prefix could not be set up: {error}") from error
        if self.server.poll() is not None:
            self.close()
            raise WineSetupFailed("the benchmark's wineserver ended at once")
        # With no program of its own running, Wine ends its desktop process within a
        # second or two, and the first key of the next console program then waits
        # 3 to 10 s for a new one. A command interpreter reading a pipe keeps it up.
        self.keeper = subprocess.Popen([loader, "cmd.exe"], env=self.env, stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True)

    def command(self, exe):
        return [self.loader, exe]

    def close(self):
        """Ends every process of the prefix, then the server, then removes the prefix.

        `wineserver -k` has the server end its clients; a server merely stopped would
        leave Wine's services of the prefix waiting on it for ever."""
        if self.keeper is not None:
            self.keeper.stdin.close()  # the end of its input ends it
        if self.server.poll() is None:
            subprocess.run([self.server_path, "-k"], env=self.env, timeout=30, check=False,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        for pid in procfs.processes_with_env("WINEPREFIX", self.directory):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.keeper is not None:
            self.keeper.wait()
        shutil.rmtree(self.directory, ignore_errors=True)
