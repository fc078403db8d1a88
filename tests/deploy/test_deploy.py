#!/usr/bin/env python3
"""The Kubernetes recipe kept in deploy/: the CronJob manifest, the
Containerfile and joken-run, checked against docs/scheduling.md (the one
place that says which exit statuses are never retried) and against the
exit statuses joken-batch gives. joken-run is run with the built
joken-batch on the demo report (SQLite) and, for the password file, on the
PostgreSQL test server.

Environment: JOKEN_SOURCE_DIR, JOKEN_BINARY_DIR (set by CTest); the
PostgreSQL test server's JOKEN_TEST_PG_* where scripts/test.sh started it.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

try:
    import yaml
except ImportError:  # pragma: no cover - a machine without python3-yaml
    sys.exit("python3-yaml is missing: bash scripts/install-deps.sh test installs it")

SOURCE = Path(os.environ["JOKEN_SOURCE_DIR"])
BINARY = Path(os.environ["JOKEN_BINARY_DIR"])


def doc_statuses():
    """The exit-status table of docs/scheduling.md: {status: retry word}."""
    text = (SOURCE / "docs/scheduling.md").read_text(encoding="utf-8")
    section = text.split("## Exit statuses", 1)[1].split("\n## ", 1)[0]
    statuses = {}
    for line in (l for l in section.splitlines() if l.startswith("|")):
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 3 and re.fullmatch(r"\d+(, *\d+)*", cells[0]):
            for code in cells[0].split(","):
                statuses[int(code)] = cells[2]
    return statuses


def never_retried():
    return sorted(code for code, retry in doc_statuses().items() if retry == "never")


def cronjob():
    documents = list(yaml.safe_load_all((SOURCE / "deploy/kubernetes/cronjob.yaml").read_text(encoding="utf-8")))
    jobs = [d for d in documents if d and d.get("kind") == "CronJob"]
    assert len(jobs) == 1, "one CronJob in the manifest"
    return jobs[0]


def under(path, folder):
    return path == folder or path.startswith(folder.rstrip("/") + "/")


class DocumentedStatuses(unittest.TestCase):
    def test_table_names_statuses_that_joken_batch_gives(self):
        header = (SOURCE / "src/batch/BatchRun.h").read_text(encoding="utf-8")
        given = {int(v) for v in re.findall(r"^\s*k\w+ = (\d+),", header, re.M)}
        statuses = doc_statuses()
        self.assertIn(0, statuses)
        self.assertEqual(statuses[4], "yes")  # a connection failure passes
        for code, retry in statuses.items():
            with self.subTest(code=code):
                self.assertIn(retry, ("done", "yes", "never"))
                if code >= 128:
                    self.assertIn(code - 128, (signal.SIGINT, signal.SIGTERM))
                else:
                    self.assertIn(code, given)
        self.assertEqual(never_retried(), [2, 3, 5, 6])


class Manifest(unittest.TestCase):
    def setUp(self):
        self.cron = cronjob()
        self.job = self.cron["spec"]["jobTemplate"]["spec"]
        self.pod = self.job["template"]["spec"]
        self.container = self.pod["containers"][0]

    def test_one_run_at_a_time_and_no_restart_in_place(self):
        self.assertEqual(self.cron["apiVersion"], "batch/v1")
        self.assertEqual(self.cron["spec"]["concurrencyPolicy"], "Forbid")
        self.assertEqual(self.pod["restartPolicy"], "Never")
        self.assertGreater(self.job["backoffLimit"], 0)

    def test_failure_policy_follows_the_documented_statuses(self):
        rules = self.job["podFailurePolicy"]["rules"]
        fail = [r for r in rules if r["action"] == "FailJob"]
        self.assertEqual(len(fail), 1)
        codes = fail[0]["onExitCodes"]
        self.assertEqual(codes["operator"], "In")
        self.assertEqual(codes["containerName"], self.container["name"])
        self.assertEqual(sorted(codes["values"]), never_retried())
        ignore = [r for r in rules if r["action"] == "Ignore"]
        self.assertEqual([c["type"] for r in ignore for c in r["onPodConditions"]], ["DisruptionTarget"])

    def test_mounts_and_what_the_run_reads_and_writes(self):
        volumes = {v["name"]: v for v in self.pod["volumes"]}
        mounts = {m["name"]: m["mountPath"] for m in self.container["volumeMounts"]}
        self.assertEqual(set(mounts), set(volumes), "every mount names a volume, every volume is mounted")

        def mount_of(kind):
            names = [n for n, v in volumes.items() if kind in v]
            self.assertEqual(len(names), 1, kind)
            return mounts[names[0]]

        args = self.container["args"]
        env = {e["name"]: e["value"] for e in self.container["env"]}
        self.assertIn("--json", args)
        self.assertTrue(under(args[args.index("-o") + 1], mount_of("persistentVolumeClaim")))
        self.assertIn("configMap", volumes["report"])
        self.assertEqual(args[-1], mounts["report"])
        self.assertTrue(under(env["JOKEN_PASSWORD_FILE"], mount_of("secret")))
        self.assertTrue(any(under(env["ODBCINI"], mounts[n]) for n, v in volumes.items() if "configMap" in v))
        self.assertEqual(self.container.get("terminationMessagePath", "/dev/termination-log"), "/dev/termination-log")
        self.assertNotIn("--password-stdin", args)  # joken-run adds it for the Secret's file


class Containerfile(unittest.TestCase):
    def test_installs_the_project_package_and_the_drivers(self):
        text = (SOURCE / "deploy/Containerfile").read_text(encoding="utf-8")
        instructions = re.sub(r"\\\n", " ", "\n".join(l for l in text.splitlines() if not l.startswith("#")))
        lines = [l.split() for l in instructions.splitlines() if l.strip()]
        self.assertEqual(lines[0], ["FROM", "debian:12"])
        copies = {l[1]: l[2] for l in lines if l[0] == "COPY"}
        run = " ".join(" ".join(l) for l in lines if l[0] == "RUN")
        # The package CPack makes: joken_<version>_<arch>.deb in the build folder.
        package = (SOURCE / "cmake/JokenPackage.cmake").read_text(encoding="utf-8")
        self.assertIn("set(CPACK_PACKAGE_NAME joken)", package)
        self.assertIn("set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)", package)
        self.assertIn("build/joken_*.deb", copies)
        self.assertRegex(run, r"apt-get install [^&]*" + re.escape(copies["build/joken_*.deb"]) + r"joken_\*\.deb")
        for driver in ("libsqliteodbc", "odbc-postgresql", "odbc-mariadb"):
            self.assertRegex(run, r"apt-get install [^&]*\b" + driver + r"\b")
        entry = [l for l in lines if l[0] == "ENTRYPOINT"][-1]
        script = copies["deploy/joken-run"]
        self.assertIn(script, " ".join(entry))
        self.assertTrue(os.access(SOURCE / "deploy/joken-run", os.X_OK))


def run_wrapper(args, folder, env):
    """joken-run as the container runs it; gives (status, stdout, termination message)."""
    log = Path(folder) / "termination-log"
    log.write_text("<not written>")
    environment = dict(os.environ, **env)
    environment["PATH"] = str(BINARY / "src/batch") + os.pathsep + environment["PATH"]
    environment["JOKEN_TERMINATION_LOG"] = str(log)
    done = subprocess.run([str(SOURCE / "deploy/joken-run")] + args, env=environment,
                          capture_output=True, text=True, timeout=300)
    return done.returncode, done.stdout, log.read_text()


class Wrapper(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = Path(self.tmp.name)
        self.odbc = self.dir / "odbc.ini"

    def tearDown(self):
        self.tmp.cleanup()

    def demo(self):
        database = self.dir / "demo.db"
        subprocess.run(["sqlite3", str(database)], input=(SOURCE / "demo/create-demo-db.sql").read_text(encoding="utf-8"),
                       text=True, check=True)
        with self.odbc.open("a") as f:
            f.write(f"[JokenDemo]\nDriver=SQLite3\nDatabase={database}\n\n")
        folder = self.dir / "sales"
        folder.mkdir()
        for name in ("MAIN.INI", "PRINT.SQL", "CONNECT.INI"):
            shutil.copy(SOURCE / "demo" / name, folder / name)
        return folder

    def test_status_and_last_line(self):
        folder = self.demo()
        workbook = self.dir / "out" / "売上.xlsx"
        workbook.parent.mkdir()
        cases = [
            # (arguments, exit status, whether a workbook is left)
            (["-q", "--set", "2=20000101", "-o", str(workbook), str(folder)], 0, True),
            (["-q", "-o", str(workbook), str(self.dir / "no such folder")], 2, False),
            (["-q", "--set", "2=20261399", "-o", str(workbook), str(folder)], 3, False),
        ]
        for args, status, written in cases:
            with self.subTest(status=status):
                if workbook.exists():
                    workbook.unlink()
                code, out, message = run_wrapper(args, self.dir, {"ODBCINI": str(self.odbc)})
                self.assertEqual(code, status, out)
                lines = out.splitlines()
                self.assertEqual(message, (lines[-1] + "\n") if lines else "")
                self.assertEqual(workbook.exists(), written)
                if written:
                    self.assertEqual(lines[-1], str(workbook))

    def postgres_report(self, query):
        """A report of one query on the PostgreSQL test server; gives its folder."""
        port = os.environ.get("JOKEN_TEST_PG_PORT")
        if not port:
            if os.environ.get("CI") == "true":
                self.fail("no PostgreSQL test server (run the tests through scripts/test.sh)")
            self.skipTest("no PostgreSQL test server (run the tests through scripts/test.sh)")
        self.odbc.write_text(f"[JokenPg]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort={port}\n"
                             f"Database={os.environ['JOKEN_TEST_PG_DB']}\n\n")
        folder = self.dir / "pg"
        folder.mkdir()
        (folder / "MAIN.INI").write_text("[CAPTION]\nCAPTION=接続\n[FORM]\nHEIGHT=3000\nWIDTH=5000\n"
                                         "[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=0\n",
                                         encoding="utf-8")
        (folder / "PRINT.SQL").write_text(query + "\n", encoding="utf-8")
        (folder / "CONNECT.INI").write_text(f"[CONNECT]\nDSN=JokenPg\nUID={os.environ['JOKEN_TEST_PG_USER']}\n")
        (self.dir / "password").write_text(os.environ["JOKEN_TEST_PG_PASSWORD"] + "\n")
        return folder

    def test_password_file_reaches_the_connection(self):
        folder = self.postgres_report("SELECT 1 AS 番号")
        secret = self.dir / "password"
        workbook = self.dir / "pg.xlsx"
        cases = [
            (os.environ["JOKEN_TEST_PG_PASSWORD"] + "\n", 0),
            ("not the password\n", 4),
        ]
        for password, status in cases:
            with self.subTest(status=status):
                secret.write_text(password)
                env = {"ODBCINI": str(self.odbc), "JOKEN_PASSWORD_FILE": str(secret)}
                code, out, _ = run_wrapper(["-q", "-o", str(workbook), str(folder)], self.dir, env)
                self.assertEqual(code, status, out)
        # A password file that is not there: the set-up is wrong, never retried.
        code, _, _ = run_wrapper([str(folder)], self.dir,
                                 {"ODBCINI": str(self.odbc), "JOKEN_PASSWORD_FILE": str(self.dir / "missing")})
        self.assertIn(code, never_retried())

    def test_stop_signal_reaches_the_run(self):
        """SIGTERM to joken-run (the container's first process when a pod is
        stopped) cancels the query on the server: 143, no workbook."""
        marker = f"joken_run_stop_{os.getpid()}"
        folder = self.postgres_report(f"SELECT '{marker}' AS 印, pg_sleep(600)")
        workbook = self.dir / "stopped.xlsx"
        log = self.dir / "termination-log"
        environment = dict(os.environ, ODBCINI=str(self.odbc), JOKEN_PASSWORD_FILE=str(self.dir / "password"),
                           JOKEN_TERMINATION_LOG=str(log))
        environment["PATH"] = str(BINARY / "src/batch") + os.pathsep + environment["PATH"]
        run = subprocess.Popen([str(SOURCE / "deploy/joken-run"), "-q", "-o", str(workbook), str(folder)],
                               env=environment, stdout=subprocess.PIPE, text=True)
        try:
            # The server's own view says when the query runs.
            while run.poll() is None and running_on_postgres(marker) == 0:
                pass
            self.assertIsNone(run.poll(), "the run ended before its query ran")
            run.send_signal(signal.SIGTERM)
            out, _ = run.communicate(timeout=120)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
        self.assertEqual(run.returncode, 128 + signal.SIGTERM)
        self.assertFalse(workbook.exists())
        self.assertEqual(log.read_text(), (out.splitlines()[-1] + "\n") if out.splitlines() else "")
        self.assertEqual(running_on_postgres(marker), 0)


def running_on_postgres(marker):
    """How many statements holding `marker` the test server runs for others."""
    sql = ("SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND pid <> pg_backend_pid() "
           f"AND position('{marker}' in query) > 0;")
    done = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1",
                           "-p", os.environ["JOKEN_TEST_PG_PORT"], "-U", os.environ["JOKEN_TEST_PG_USER"],
                           "-d", os.environ["JOKEN_TEST_PG_DB"], "-c", sql],
                          env=dict(os.environ, PGPASSWORD=os.environ["JOKEN_TEST_PG_PASSWORD"]),
                          capture_output=True, text=True, check=True, timeout=60)
    return int(done.stdout.strip())


if __name__ == "__main__":
    unittest.main(verbosity=2)
