"""quarrow-headless as a JSON-lines peer for the benchmark scripts, in a work folder's own XDG folders."""
import json
import os
import subprocess
import time


class Core:
    def __init__(self, headless, work, launcher=(), extra_env=None):
        env = dict(os.environ, **(extra_env or {}))
        for key, sub in (("HOME", "home"), ("XDG_DATA_HOME", "data"), ("XDG_STATE_HOME", "state"), ("XDG_CONFIG_HOME", "config")):
            env[key] = os.path.join(work, sub)
            os.makedirs(env[key], exist_ok=True)
        self.proc = subprocess.Popen([*launcher, headless], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, text=True, bufsize=1)
        self.next_id = 0

    def send(self, request):
        """Sends one request ({"cmd", "args"} or {"cmd", "bytes"}) without waiting; returns its id."""
        self.next_id += 1
        self.proc.stdin.write(json.dumps({"id": self.next_id, **request}) + "\n")
        self.proc.stdin.flush()
        return self.next_id

    def wait(self, ids):
        """The replies to the requests `ids`, in that order; an error reply raises."""
        replies = {}
        while len(replies) < len(ids):
            reply = json.loads(self.proc.stdout.readline())
            if reply.get("id") in ids:
                if "err" in reply:
                    raise RuntimeError(reply["err"])
                replies[reply["id"]] = reply.get("ok")
        return [replies[i] for i in ids]

    def call(self, cmd, args=None):
        try:
            return self.wait([self.send({"cmd": cmd, "args": args or {}})])[0]
        except RuntimeError as error:
            raise RuntimeError(f"{cmd}: {error}") from None

    def timed(self, cmd, args=None):
        started = time.perf_counter()
        value = self.call(cmd, args)
        return value, time.perf_counter() - started

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def keyring_launcher(work):
    """A program and its arguments that run the core on a private session bus with an unlocked keyring."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "standins", "private-keyring.sh")
    return ("dbus-run-session", "--", "/bin/sh", os.path.normpath(script))
