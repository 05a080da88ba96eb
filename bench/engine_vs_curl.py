#!/usr/bin/env python3
"""The engine beside curl and openssl, against the local publisher and nginx.

    bench/engine_vs_curl.py BUILD [--rounds N] [--shapes a,b] [--servers a,b]
                            [--cpus LIST] [--server-cpus LIST] [--no-program]
                            [--baseline BUILD]

Three games (--shapes): "1000-files" (1 GiB in 1000 files of mixed sizes),
"10000-small" (10,000 files of 4 KB) and "one-2g" (one file of 2 GiB), all
stored plain. Each is served by the local publisher and by Debian's nginx
(--servers): nginx runs as the user who runs the bench, with a prefix and
configuration of its own in a temporary folder, on a free loopback port, and
serves the same files, fetched once from the publisher, as static files; the
repository answer is a static file too, given for the POST the engine sends
(error_page 405 turns nginx's refusal of a POST to a file into the file).

Each round, for each game and server, one after the other: curl --parallel
(16 at a time, as the engine) fetching every file to disk, openssl dgst
-sha256 over the fetched files, one engine session (repository request,
download with its verification, installation), and at 10,000 files the
whole program run silently (/S), for its peak resident memory. The order of
the three commands turns with each round. Every measured command runs pinned
to the same processors (--cpus, taskset); the servers to others
(--server-cpus). For the game of one file, one more session per round
watches the staged bytes every millisecond and gives the time from the last
byte to the end of the verification (not counted in the wall and CPU
figures). Figures: wall time, CPU time (user + system, every thread and
child) and peak resident memory from /usr/bin/time; medians and ranges over the
rounds, the load average during each, and each goal's verdict.

--baseline BUILD measures the engine (and program) of another build (with
-DORBWELD_BENCH=ON, e.g. of an earlier commit) in the same rounds, right
beside this build's, so that before and after share the load; the report
gives both and their ratios.
"""
import argparse
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

SHAPES = {
    "1000-files": ["--files", "1000", "--total-bytes", str(1 << 30)],
    "10000-small": ["--file-sizes", ",".join(["4096"] * 10000)],
    "one-2g": ["--file-sizes", str(2 << 30)],
}
PROGRAM_SHAPE = "10000-small"
ENGINE_PEAK_GOAL_MB = 25
PROGRAM_PEAK_GOAL_MB = 40
VERIFICATION_GOAL_MS = 50
BASELINE = "baseline "


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def post(url, body):
    request = urllib.request.Request(url, data=body.encode(), headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        return answer.read().decode()


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def run_measured(command, cwd=None, env=None, capture=False):
    """Runs `command` to its end under /usr/bin/time: (wall s, cpu s, peak MB,
    exit status, output). (A child's peak from wait4 would hold the resident
    memory of the process it was forked from, this Python's; time is small.)"""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as figures:
        process = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", figures.name] + command, cwd=cwd,
                                 env=env, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                                 stderr=subprocess.STDOUT if capture else subprocess.DEVNULL)
        last = figures.read().strip().splitlines()[-1].split()
    wall, user, system, peak_kb = float(last[0]), float(last[1]), float(last[2]), float(last[3])
    output = process.stdout.decode() if capture else ""
    return wall, user + system, peak_kb / 1024.0, process.returncode, output


class Publisher:
    def __init__(self, build, shape, cpus):
        command = [os.path.join(build, "tools/orbweld-publisher"), "--port", "0", "--store", "plain"] + SHAPES[shape]
        self.process = subprocess.Popen(["taskset", "-c", cpus] + command, stdout=subprocess.PIPE, text=True)
        lines = [self.process.stdout.readline().strip() for _ in range(4)]
        self.base = "http://" + lines[0].split(" ", 1)[1]
        self.repository = lines[1].split(" ", 1)[1]
        self.report = lines[2].split(" ", 1)[1]
        self.short_link = lines[3].split(" ", 1)[1]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait()


class Nginx:
    """Debian's nginx with a prefix of its own, serving static files from `root`."""

    CONFIG = """
daemon off;
master_process on;
worker_processes 2;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log;
{user}
events {{ worker_connections 1024; }}
http {{
  access_log off;
  client_body_temp_path {prefix}/body;
  proxy_temp_path {prefix}/proxy;
  fastcgi_temp_path {prefix}/fastcgi;
  uwsgi_temp_path {prefix}/uwsgi;
  scgi_temp_path {prefix}/scgi;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  server {{
    listen 127.0.0.1:{port};
    root {root};
    # The repository answer is a file: nginx refuses a POST to a file with
    # 405, and the error page for 405 is the file itself, given for a GET.
    location ~ /repository$ {{
      default_type application/json;
      error_page 405 =200 $uri;
    }}
    location ~ /report$ {{
      default_type application/json;
      return 200 '{{"result":{{"error_code":0}}}}';
    }}
    location ~ /Short2Long$ {{
      default_type application/json;
      return 200 '{{"code":"orbweld-bench-long-code"}}';
    }}
  }}
}}
"""

    def __init__(self, prefix, root, cpus):
        self.prefix = prefix
        self.port = free_port()
        os.makedirs(prefix, exist_ok=True)
        # Run by root, nginx would hand its workers to "nobody", who may not
        # read the temporary folder: they stay with the bench's user.
        user = ""
        if os.geteuid() == 0:
            user = "user root root;"
        with open(os.path.join(prefix, "nginx.conf"), "w") as f:
            f.write(self.CONFIG.format(prefix=prefix, root=root, port=self.port, user=user))
        self.process = subprocess.Popen(["taskset", "-c", cpus, "nginx", "-p", prefix, "-c",
                                         os.path.join(prefix, "nginx.conf"), "-e", os.path.join(prefix, "error.log")],
                                        stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("nginx did not start: see " + os.path.join(prefix, "error.log"))

    def stop(self):
        self.process.send_signal(signal.SIGQUIT)
        self.process.wait()


def curl_config(answer, target):
    lines = []
    for info, root in ((answer["version_info"], "game"), (answer.get("launcher_version_info", {}), "launcher")):
        for f in json.loads(info.get("cos_repo_files", "[]")):
            lines.append('url = "%s"\noutput = "%s/%s/%s"\n' % (f["url"], target, root, f["path"]))
    return "".join(lines)


class Game:
    """One shape as the publisher serves it, and its copy under nginx's root."""

    def __init__(self, shape, build, work, nginx_root, nginx_port, server_cpus):
        self.shape = shape
        self.publisher = Publisher(build, shape, server_cpus)
        body = json.dumps({"game_id": 55555, "branch_id": 1})
        text = post(self.publisher.repository, body)
        self.folder = os.path.join(work, shape)
        os.makedirs(self.folder)
        old = self.publisher.base.replace("http://", "")
        new = "127.0.0.1:%d/%s" % (nginx_port, shape)
        # The static copy: every file fetched once from the publisher.
        root = os.path.join(nginx_root, shape)
        fetch = os.path.join(self.folder, "fetch.config")
        with open(fetch, "w") as f:
            f.write(curl_config(json.loads(text), root + "/files"))
        subprocess.run(["curl", "-s", "--fail", "--parallel", "--parallel-max", "16", "--create-dirs", "-K", fetch],
                       check=True)
        nginx_text = text.replace(old + "/", new + "/")
        with open(os.path.join(root, "repository"), "w") as f:
            f.write(nginx_text)
        self.servers = {
            "publisher": {"repository": self.publisher.repository, "answer": json.loads(text),
                          "report": self.publisher.report, "short_link": self.publisher.short_link},
            "nginx": {"repository": "http://%s/repository" % new, "answer": json.loads(nginx_text),
                      "report": "http://%s/report" % new,
                      "short_link": "http://%s/api/v1/trevane.platform.game.MarlowProxy/Short2Long" % new},
        }
        for server, settings in self.servers.items():
            config = os.path.join(self.folder, server + ".curl")
            with open(config, "w") as f:
                f.write(curl_config(settings["answer"], os.path.join(self.folder, "curl-out")))
            settings["curl_config"] = config
        self.total = sum(int(f["repository_size"]) for info in ("version_info", "launcher_version_info")
                         for f in json.loads(json.loads(text).get(info, {}).get("cos_repo_files", "[]")))

    def stop(self):
        self.publisher.stop()


def program_folder(build, work, name="program"):
    """The program's folder as the whole-run tests lay it out, configuration plain (debug.ini)."""
    folder = os.path.join(work, name)
    os.makedirs(os.path.join(folder, "skiffet"))
    app = os.path.join(build, "app")
    for name in ("orbweld-downloader", "res.zip", "error_code.json", "install_script.dat", "icon.ico"):
        if os.path.exists(os.path.join(app, name)):
            shutil.copy2(os.path.join(app, name), folder)
    shutil.copy2(os.path.join(app, "skiffet/Fernwick.dll"), os.path.join(folder, "skiffet"))
    open(os.path.join(folder, "debug.ini"), "w").close()
    return folder


def write_program_config(folder, settings, total):
    need_kb = (total + (64 << 20)) // 1024
    with open(os.path.join(folder, "Quilldrop.xml"), "w") as f:
        f.write(f"""<?xml version="1.0" encoding="UTF-8" ?>
<Quilldrop>
    <Product><GameID>55555</GameID><ProductName>Orbweld</ProductName><CompanyName>Orbweld Bench</CompanyName></Product>
    <Skiffet><RepoUri>{settings["repository"]}</RepoUri><ReportUri>{settings["report"]}</ReportUri><BranchID>1</BranchID></Skiffet>
    <GameParam><ExeName>orbweld-launcher</ExeName><IsLauncher>0</IsLauncher><MinNeedSize>{need_kb}</MinNeedSize></GameParam>
</Quilldrop>
""")


class Figures:
    def __init__(self):
        self.rows = {}  # (shape, server, label) -> [(wall, cpu, peak)]
        self.extra = {}  # (shape, server, label) -> [value]
        self.loads = []

    def add(self, key, wall, cpu, peak):
        self.rows.setdefault(key, []).append((wall, cpu, peak))

    def median(self, key, i):
        return statistics.median(r[i] for r in self.rows[key])

    def span(self, key, i, unit="", digits=2):
        values = [r[i] for r in self.rows[key]]
        return f"{statistics.median(values):.{digits}f}{unit} [{min(values):.{digits}f}-{max(values):.{digits}f}]"


def measure_round(args, game, server, figures, work, programs, rotation):
    settings = game.servers[server]
    cpus = args.cpus
    out = os.path.join(game.folder, "curl-out")
    engine_folder = os.path.join(work, "engine-install")

    def curl():
        shutil.rmtree(out, ignore_errors=True)
        os.sync()
        wall, cpu, peak, code, _ = run_measured(["taskset", "-c", cpus, "curl", "-s", "--fail", "--no-progress-meter",
                                                 "--parallel", "--parallel-max", "16", "--create-dirs", "-K",
                                                 settings["curl_config"]])
        if code != 0:
            raise RuntimeError(f"curl failed ({code}) on {game.shape} from {server}")
        figures.add((game.shape, server, "curl"), wall, cpu, peak)
        wall, cpu, peak, code, _ = run_measured(
            ["taskset", "-c", cpus, "bash", "-c", f"find '{out}' -type f -print0 | xargs -0 openssl dgst -sha256"])
        figures.add((game.shape, server, "openssl"), wall, cpu, peak)
        shutil.rmtree(out, ignore_errors=True)

    def engine(watch=False, build=args.build, label="engine"):
        shutil.rmtree(engine_folder, ignore_errors=True)
        os.makedirs(engine_folder)
        os.sync()
        command = ["taskset", "-c", cpus, os.path.join(build, "bench/engine_download_bench"), engine_folder,
                   settings["repository"]]
        if watch:
            command += ["--last-byte", "1"]
        wall, cpu, peak, code, output = run_measured(command, capture=True)
        if code != 0:
            raise RuntimeError(f"engine failed on {game.shape} from {server}: {output}")
        if watch:
            for line in output.splitlines():
                if line.startswith("verification ended "):
                    figures.extra.setdefault((game.shape, server, label + " verified after last byte ms"),
                                             []).append(float(line.split()[2]))
        else:
            figures.add((game.shape, server, label), wall, cpu, peak)
        shutil.rmtree(engine_folder, ignore_errors=True)

    def whole_program(label="program"):
        program = programs.get(label)
        if program is None or game.shape != PROGRAM_SHAPE:
            return
        write_program_config(program, settings, game.total)
        run_dir = os.path.join(work, "program-run")
        shutil.rmtree(run_dir, ignore_errors=True)
        for sub in ("state", "config", "data", "runtime", "games"):
            os.makedirs(os.path.join(run_dir, sub))
        os.chmod(os.path.join(run_dir, "runtime"), 0o700)
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(ORBWELD_STATE_DIR=run_dir + "/state", XDG_CONFIG_HOME=run_dir + "/config",
                   XDG_DATA_HOME=run_dir + "/data", XDG_RUNTIME_DIR=run_dir + "/runtime",
                   ORBWELD_SHORT_LINK_URL=settings["short_link"],
                   ORBWELD_DEMO_LAUNCHER_RECORD=run_dir + "/launcher_runs.jsonl")
        os.sync()
        wall, cpu, peak, code, _ = run_measured(
            ["taskset", "-c", cpus, "./orbweld-downloader", "/S", "/D=" + run_dir + "/games"], cwd=program, env=env)
        if code != 0:
            raise RuntimeError(f"the program exited {code} on {game.shape} from {server}")
        figures.add((game.shape, server, label), wall, cpu, peak)
        shutil.rmtree(run_dir, ignore_errors=True)

    steps = [curl, engine, whole_program]
    if args.baseline:
        # Before and after side by side, their order turning too.
        both = [lambda: engine(build=args.baseline, label=BASELINE + "engine"), engine]
        steps = [curl, lambda: [step() for step in both[rotation % 2:] + both[:rotation % 2]],
                 lambda: [whole_program(BASELINE + "program"), whole_program()]]
    steps = steps[rotation % len(steps):] + steps[:rotation % len(steps)]
    for step in steps:
        figures.loads.append(load_average())
        step()
    if game.shape == "one-2g":
        engine(watch=True)
        if args.baseline:
            engine(watch=True, build=args.baseline, label=BASELINE + "engine")


def report(args, figures):
    print(f"\nengine beside curl --parallel and openssl dgst -sha256, {args.rounds} rounds interleaved, "
          f"commands on processors {args.cpus}, servers on {args.server_cpus}; "
          f"load average {min(figures.loads):.1f}-{max(figures.loads):.1f} "
          f"(median {statistics.median(figures.loads):.1f})")
    print("figures: median [lowest-highest] of wall s, CPU s, peak resident MB")
    verdicts = []
    for shape in args.shapes:
        for server in args.servers:
            print(f"\n{shape} from {server}:")
            for label in ("curl", "openssl", BASELINE + "engine", "engine", BASELINE + "program", "program"):
                key = (shape, server, label)
                if key not in figures.rows:
                    continue
                print(f"  {label:16} wall {figures.span(key, 0)}  cpu {figures.span(key, 1)}  "
                      f"peak {figures.span(key, 2, digits=1)}")
            before = (shape, server, BASELINE + "engine")
            if before in figures.rows:
                after = (shape, server, "engine")
                ratios = [figures.median(after, i) / figures.median(before, i) for i in range(3)]
                print(f"  engine / baseline engine: wall {ratios[0]:.2f}  cpu {ratios[1]:.2f}  peak {ratios[2]:.2f}")
            engine, curl, openssl = (shape, server, "engine"), (shape, server, "curl"), (shape, server, "openssl")
            wall_ratio = figures.median(engine, 0) / figures.median(curl, 0)
            cpu_ratio = figures.median(engine, 1) / (figures.median(curl, 1) + figures.median(openssl, 1))
            peak = figures.median(engine, 2)
            rows = [("engine wall / curl wall", f"{wall_ratio:.2f}", "<= 1.0", wall_ratio <= 1.0),
                    ("engine cpu / (curl + openssl)", f"{cpu_ratio:.2f}", "<= 1.0", cpu_ratio <= 1.0),
                    ("engine peak resident MB", f"{peak:.1f}", f"<= {ENGINE_PEAK_GOAL_MB}", peak <= ENGINE_PEAK_GOAL_MB)]
            program = (shape, server, "program")
            if program in figures.rows:
                program_peak = max(r[2] for r in figures.rows[program])
                rows.append(("program peak resident MB (highest)", f"{program_peak:.1f}", f"<= {PROGRAM_PEAK_GOAL_MB}",
                             program_peak <= PROGRAM_PEAK_GOAL_MB))
            before_watch = (shape, server, BASELINE + "engine verified after last byte ms")
            if before_watch in figures.extra:
                print("  baseline engine: verification end after the last byte ms: " +
                      ", ".join(f"{v:.1f}" for v in figures.extra[before_watch]))
            watch = (shape, server, "engine verified after last byte ms")
            if watch in figures.extra:
                worst = max(figures.extra[watch])
                each = ", ".join(f"{v:.1f}" for v in figures.extra[watch])
                rows.append((f"verification end after the last byte ms (worst; {each})", f"{worst:.1f}",
                             f"<= {VERIFICATION_GOAL_MS}", worst <= VERIFICATION_GOAL_MS))
            for name, value, goal, met in rows:
                line = f"{shape} from {server}: {name} {value} (goal {goal}: {'met' if met else 'MISSED'})"
                print("  " + line)
                verdicts.append(line)
    print("\n== goals")
    for line in verdicts:
        print(line)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--shapes", default=",".join(SHAPES))
    parser.add_argument("--servers", default="publisher,nginx")
    parser.add_argument("--cpus", default="4-7")
    parser.add_argument("--server-cpus", default="0-3")
    parser.add_argument("--no-program", action="store_true")
    parser.add_argument("--baseline", help="another build measured beside this one in the same rounds")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    if args.baseline:
        args.baseline = os.path.abspath(args.baseline)
    args.shapes = [s for s in args.shapes.split(",") if s]
    args.servers = [s for s in args.servers.split(",") if s]
    for shape in args.shapes:
        if shape not in SHAPES:
            parser.error(f"unknown shape {shape}")
    work = tempfile.mkdtemp(prefix="orbweld-engine-bench-")
    games = []
    nginx = None
    try:
        nginx_root = os.path.join(work, "nginx-root")
        os.makedirs(nginx_root)
        nginx = Nginx(os.path.join(work, "nginx"), nginx_root, args.server_cpus)
        for shape in args.shapes:
            games.append(Game(shape, args.build, work, nginx_root, nginx.port, args.server_cpus))
            print(f"{shape}: {games[-1].total / 2**20:.0f} MiB ready", file=sys.stderr)
        programs = {}
        if not args.no_program:
            programs["program"] = program_folder(args.build, work)
            if args.baseline:
                programs[BASELINE + "program"] = program_folder(args.baseline, work, "baseline-program")
        figures = Figures()
        for round_number in range(args.rounds):
            for game in games:
                for server in args.servers:
                    measure_round(args, game, server, figures, work, programs, round_number)
            print(f"round {round_number + 1} done", file=sys.stderr)
        report(args, figures)
        return 0
    finally:
        for game in games:
            game.stop()
        if nginx is not None:
            nginx.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
