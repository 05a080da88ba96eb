#!/usr/bin/env python3
"""Kill -9 during a download, at N points chosen by bytes received, each
followed by a new session in the same folder; the last one completes.

    bench/engine_kill_bench.py BUILD [--files N] [--total-bytes B] [--points N]

The engine's file addresses lead through a counting relay of ours in front
of the local publisher (the publisher's repository answer is replaced by one
whose addresses name the relay), so the bench knows how many bytes reached
the downloader in each run. For each kill it prints the bytes received in
that run, the bytes that run kept (growth of the staging folder), the
difference (bytes fetched again by the next run: those the process had
received and not kept, those still in flight in its sockets' buffers, and
the HTTP headers of the run's responses) and that difference as time at
the run's own transfer rate; and it checks in the
publisher's range records that the next run asked for every partial file
from exactly its kept length."""
import argparse
import asyncio
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

STAGING = ".skiffet-staging"


def post_json(url, value):
    request = urllib.request.Request(url, data=json.dumps(value).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as answer:
        return answer.read().decode()


def get_json(url):
    with urllib.request.urlopen(url, timeout=30) as answer:
        return json.loads(answer.read().decode())


def staged(folder):
    """{staging file name: size} of the files being fetched (the engine's
    records beside them left out)."""
    result = {}
    try:
        with os.scandir(os.path.join(folder, STAGING)) as entries:
            for entry in entries:
                if not entry.name.endswith(".part"):
                    continue
                try:
                    result[entry.name] = entry.stat().st_size
                except FileNotFoundError:
                    pass  # moved into place just now
    except FileNotFoundError:
        pass
    return result


def staging_key(root, entry):
    identity = "\n".join([root, entry["path"], entry["url"], entry["sha256"],
                          str(entry["repository_uncompress_size"]), "z" if entry["compressed"] else "p"]) + "\n"
    return hashlib.sha256(identity.encode()).hexdigest()[:40]


def header_bytes(host, port, path):
    """Length of the publisher's response headers for a range request."""
    with socket.create_connection((host, port)) as s:
        s.sendall(f"GET {path} HTTP/1.1\r\nHost: {host}\r\nRange: bytes=0-0\r\nConnection: close\r\n\r\n".encode())
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
    return data.index(b"\r\n\r\n") + 4


class Relay:
    """Forwards connections to the publisher, counting the bytes towards the client."""

    def __init__(self, target_port):
        self.target_port = target_port
        self.to_client = 0

    async def handle(self, reader, writer):
        try:
            up_reader, up_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
        except (OSError, asyncio.CancelledError):
            writer.close()
            return

        async def pipe(source, sink, count):
            try:
                while True:
                    data = await source.read(1 << 18)
                    if not data:
                        break
                    sink.write(data)
                    if count:
                        self.to_client += len(data)
                    await sink.drain()
            except (ConnectionError, OSError, asyncio.CancelledError):
                pass
            finally:
                sink.close()

        await asyncio.gather(pipe(reader, up_writer, False), pipe(up_reader, writer, True))


async def run(args):
    build = args.build
    work = tempfile.mkdtemp(prefix="orbweld-kill-bench-")
    publisher = subprocess.Popen([os.path.join(build, "tools/orbweld-publisher"), "--port", "0", "--files",
                                  str(args.files), "--total-bytes", str(args.total_bytes), "--store", "plain"],
                                 stdout=subprocess.PIPE, text=True)
    try:
        port = int(publisher.stdout.readline().strip().rsplit(":", 1)[1])
        repository = publisher.stdout.readline().strip().split(" ", 1)[1]
        base = f"http://127.0.0.1:{port}"
        relay = Relay(port)
        server = await asyncio.start_server(relay.handle, "127.0.0.1", 0)
        relay_port = server.sockets[0].getsockname()[1]

        answer_text = post_json(repository, {"game_id": 55555, "branch_id": 1})
        relayed = answer_text.replace(f"127.0.0.1:{port}/files/", f"127.0.0.1:{relay_port}/files/")
        post_json(base + "/control", {"repository_answer": relayed})
        answer = json.loads(relayed)
        paths_by_key = {}
        sizes = {}
        for info, root in ((answer["version_info"], "game"), (answer.get("launcher_version_info", {}), "launcher")):
            for entry in json.loads(info.get("cos_repo_files", "[]")):
                url_path = re.sub(r"^http://[^/]+", "", entry["url"])
                paths_by_key[staging_key(root, entry)] = url_path
                sizes[url_path] = entry["repository_uncompress_size"]
        total = sum(sizes.values())
        headers = header_bytes("127.0.0.1", port, next(iter(sizes)))

        install = os.path.join(work, "game")
        os.makedirs(install)
        tool = os.path.join(build, "bench/engine_download_bench")
        points = args.points
        rows = []
        previous_partials = {}
        for k in range(1, points + 2):
            post_json(base + "/control", {"clear_requests": True})
            before = staged(install)
            before_bytes = sum(before.values())
            relay.to_client = 0
            target = total * k // (points + 1) if k <= points else None
            process = await asyncio.create_subprocess_exec(tool, install, repository,
                                                           stdout=asyncio.subprocess.PIPE,
                                                           stderr=asyncio.subprocess.STDOUT)
            first_byte = None
            killed = False
            while process.returncode is None:
                if relay.to_client > 0 and first_byte is None:
                    first_byte = time.monotonic()
                if target is not None and before_bytes + relay.to_client >= target:
                    received = relay.to_client
                    process.send_signal(signal.SIGKILL)
                    killed_at = time.monotonic()
                    killed = True
                    break
                try:
                    await asyncio.wait_for(process.wait(), 0.002)
                except asyncio.TimeoutError:
                    pass
            output = (await process.communicate())[0].decode()
            requests = [r for r in get_json(base + "/requests") if r["path"].startswith("/files/")]
            # The previous run's partial files: asked for again from their kept length?
            first_range = {}
            for r in requests:
                first_range.setdefault(r["path"], r["range"])
            mismatches = 0
            for key, size in previous_partials.items():
                path = paths_by_key.get(key)
                if path in first_range and first_range[path] != f"bytes={size}-":
                    mismatches += 1
                    print(f"  {path}: kept {size} bytes, asked for {first_range[path] or 'the whole file'}")
            if rows:
                rows[-1]["range_mismatches"] = mismatches
            if not killed:
                final = (process.returncode, output.strip().splitlines(), len(requests))
                break
            after = staged(install)
            previous_partials = {name[:-5]: size for name, size in after.items() if name.endswith(".part")}
            kept = sum(after.values()) - before_bytes
            seconds = max(killed_at - (first_byte or killed_at), 1e-6)
            lost = received - kept
            rows.append({"point": k, "received": received, "kept": kept, "lost": lost,
                         "requests": len(requests), "rate": received / seconds, "range_mismatches": 0})

        print(f"kill -9 at {points} points of a {total / 2**20:.0f} MiB game of {len(sizes)} files "
              f"(bytes through the relay; response headers about {headers} bytes each)")
        print(f"{'point':>5} {'received MiB':>13} {'kept MiB':>9} {'again KiB':>10} {'of it headers KiB':>18} "
              f"{'rate MiB/s':>11} {'again ms':>9} {'ranges off':>10}")
        worst = 0.0
        for row in rows:
            ms = 1000.0 * row["lost"] / row["rate"]
            worst = max(worst, ms)
            print(f"{row['point']:>5} {row['received'] / 2**20:>13.1f} {row['kept'] / 2**20:>9.1f} "
                  f"{row['lost'] / 1024:>10.1f} {row['requests'] * headers / 1024:>18.1f} "
                  f"{row['rate'] / 2**20:>11.1f} {ms:>9.1f} {row['range_mismatches']:>10}")
        code, lines, final_requests = final
        print(f"last run: exit {code} ({'verified and installed' if code == 0 else 'FAILED'}), "
              f"{final_requests} requests; " + "; ".join(lines[:2]))
        print(f"worst point: {worst:.1f} ms of transfer fetched again (goal <= 1000 ms: "
              f"{'met' if worst <= 1000 and code == 0 else 'MISSED'})")
        server.close()
        return 0 if code == 0 else 1
    finally:
        publisher.send_signal(signal.SIGTERM)
        publisher.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--total-bytes", type=int, default=512 << 20)
    parser.add_argument("--points", type=int, default=20)
    sys.exit(asyncio.run(run(parser.parse_args())))


if __name__ == "__main__":
    main()
