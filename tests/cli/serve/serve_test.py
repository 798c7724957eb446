#!/usr/bin/env python3
"""`parlune-cli serve` as other programs use it: the official OpenAI client
for Node for the API's paths and errors, raw sockets and curl for hostile
clients. Every server runs on 127.0.0.1 with a port of its own choosing and a
temporary folder private to the test, which must be empty when requests end.

Environment: PARLUNE_CLI, PARLUNE_TEST_MODEL_DIR, OPENAI_MODULE_DIR.
"""
import concurrent.futures
import json
import math
import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request
import wave

CLI = os.environ["PARLUNE_CLI"]
MODELS = os.environ["PARLUNE_TEST_MODEL_DIR"]
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "openai-client.mjs")
TOKEN = "test-token-1234"


def write_tone(path, seconds):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(16000)
        period = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / 16000))) for i in range(160))
        out.writeframes(period * (seconds * 100))


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def multipart(fields, file_bytes, boundary="parlune-test-boundary"):
    body = b""
    for name, value in fields.items():
        body += f'--{boundary}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n{value}\r\n'.encode()
    body += (f'--{boundary}\r\nContent-Disposition: form-data; name="file"; filename="a.wav"\r\n'
             "Content-Type: audio/wav\r\n\r\n").encode() + file_bytes + f"\r\n--{boundary}--\r\n".encode()
    return body, f"multipart/form-data; boundary={boundary}"


def raw_request(port, head, body=b""):
    with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
        connection.sendall(head + body)
        return read_reply(connection)


def read_reply(connection):
    reply = b""
    try:
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            reply += chunk
            if b"\r\n\r\n" in reply:
                head, _, rest = reply.partition(b"\r\n\r\n")
                length = [int(line.split(b":")[1]) for line in head.split(b"\r\n") if line.lower().startswith(b"content-length:")]
                if length and len(rest) >= length[0]:
                    break
    except (ConnectionResetError, socket.timeout):
        pass
    status = int(reply.split(b" ")[1]) if reply.startswith(b"HTTP/") else None
    return status, reply.partition(b"\r\n\r\n")[2]


class Server:
    def __init__(self, folder, *arguments, model="ggml-small-random.bin", models_dir=None):
        self.tmp = tempfile.mkdtemp(dir=folder)
        environment = dict(os.environ, TMPDIR=self.tmp, PARLUNE_MODELS_DIR=models_dir or os.path.join(folder, "no-models"),
                           HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))
        model_options = ["--model", os.path.join(MODELS, model)] if model else []
        self.process = subprocess.Popen([CLI, "serve", "--listen", "127.0.0.1:0", "--no-vad", "-t", "2",
                                         *model_options, *arguments],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
        line = self.process.stdout.readline().decode().strip()
        if not line.startswith("http://127.0.0.1:"):
            self.process.kill()
            raise AssertionError(f"no address: {line!r} {self.process.stderr.read()!r}")
        self.url = line
        self.port = int(line.rsplit(":", 1)[1])

    def health(self):
        try:
            with urllib.request.urlopen(self.url + "/health", timeout=10) as reply:
                return json.load(reply)
        except urllib.error.HTTPError as error:
            return json.load(error)

    def left_files(self):
        """What the process's private temporary folder holds besides its marker."""
        found = []
        for root, _, files in os.walk(self.tmp):
            found += [os.path.join(root, name) for name in files if name != ".owner"]
        return found

    def stop(self):
        """Ends the server; its exit status. Its log is kept in `log`."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=20)
        finally:
            if not self.process.stderr.closed:
                self.log = self.process.stderr.read()
            self.process.stdout.close()
            self.process.stderr.close()


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="serve-test-")
        cls.tone = os.path.join(cls.folder, "tone.wav")
        write_tone(cls.tone, 3)
        cls.token_file = os.path.join(cls.folder, "token")
        with open(cls.token_file, "w") as out:
            out.write(TOKEN + "\n")

    def server(self, *arguments, **keywords):
        server = Server(self.folder, *arguments, **keywords)
        self.addCleanup(server.stop)
        return server

    def node(self, case, server, audio=None, key=TOKEN):
        result = subprocess.run(["node", CLIENT, case, server.url + "/v1", key, audio or self.tone],
                                capture_output=True, text=True, timeout=120,
                                env=dict(os.environ, OPENAI_MODULE_DIR=os.environ["OPENAI_MODULE_DIR"]))
        self.assertEqual(result.returncode, 0, result.stderr)

    def assert_nothing_left(self, server):
        wait_for(lambda: server.health().get("pending") == 0, 10, "every request to end")
        wait_for(lambda: not server.left_files(), 5, "the uploads to be removed")

    def start_endless_run(self, server):
        """A request whose run does not end by itself; its open socket."""
        with open(self.tone, "rb") as audio:
            body, kind = multipart({}, audio.read())
        connection = socket.create_connection(("127.0.0.1", server.port), timeout=30)
        connection.sendall(f"POST /v1/audio/transcriptions HTTP/1.1\r\nHost: x\r\nContent-Type: {kind}\r\n"
                           f"Content-Length: {len(body)}\r\n\r\n".encode() + body)
        wait_for(lambda: server.health().get("pending") == 1, 10, "the run to start")
        return connection

    # The API's paths through the official client.

    def test_each_response_format_translation_and_models(self):
        server = self.server("--token-file", self.token_file)
        for case in ["formats", "translation", "models"]:
            with self.subTest(case=case):
                self.node(case, server)
        self.assert_nothing_left(server)

    def test_a_large_upload_is_streamed(self):
        large = os.path.join(self.folder, "long.wav")
        write_tone(large, 600)  # 19 MB
        server = self.server()
        self.node("streamedUpload", server, audio=large)
        self.assert_nothing_left(server)

    def test_each_error_status(self):
        text = os.path.join(self.folder, "notes.wav")
        with open(text, "w") as out:
            out.write("not audio at all\n" * 100)
        with_token = self.server("--token-file", self.token_file)
        small = self.server("--max-upload", "64K")
        cases = [("badField", with_token, self.tone, TOKEN), ("badToken", with_token, self.tone, "wrong"),
                 ("tooLarge", small, self.tone, TOKEN), ("unreadable", with_token, text, TOKEN)]
        for case, server, audio, key in cases:
            with self.subTest(case=case):
                self.node(case, server, audio=audio, key=key)
        self.assert_nothing_left(with_token)
        self.assert_nothing_left(small)
        without_model = self.server(model=None)
        self.assertEqual(without_model.health()["error"]["type"], "server_error")
        self.node("notLoaded", without_model)

    def test_a_full_queue_refuses_with_429(self):
        server = self.server("--max-queue", "1", model="ggml-small-endless.bin")
        connection = self.start_endless_run(server)
        self.node("queueFull", server)
        connection.close()
        self.assert_nothing_left(server)

    def test_the_reply_names_the_model_that_ran(self):
        # A catalogue model that is installed (the random one under its name)
        # is switched to; one that is not, or an unknown one, is said.
        installed = os.path.join(self.folder, "installed-models")
        os.makedirs(installed, exist_ok=True)
        shutil.copy(os.path.join(MODELS, "ggml-small-random.bin"), os.path.join(installed, "ggml-tiny.bin"))
        server = self.server(models_dir=installed)
        cases = [("ggml-small-random.bin", "ggml-small-random.bin", None),
                 ("whisper-1", "ggml-small-random.bin", 'model "whisper-1" is unknown; ggml-small-random.bin was used'),
                 ("base", "ggml-small-random.bin", 'model "base" is not installed; ggml-small-random.bin was used'),
                 ("x\r\nX-Injected: 1", "ggml-small-random.bin", 'model "x??X-Injected: 1" is unknown'),
                 ("tiny", "tiny", None),
                 ("", "tiny", None),
                 ("ggml-small-random.bin", "tiny", 'model "ggml-small-random.bin" is unknown; tiny was used')]
        with urllib.request.urlopen(server.url + "/v1/models", timeout=10) as reply:
            self.assertEqual([model["id"] for model in json.load(reply)["data"]], ["ggml-small-random.bin", "tiny"])
        for asked, used, note in cases:
            with self.subTest(model=asked):
                with open(self.tone, "rb") as audio:
                    body, kind = multipart({"model": asked}, audio.read())
                head = (f"POST /v1/audio/transcriptions HTTP/1.1\r\nHost: x\r\nContent-Type: {kind}\r\n"
                        f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode()
                with socket.create_connection(("127.0.0.1", server.port), timeout=30) as connection:
                    connection.sendall(head + body)
                    reply = b""
                    while chunk := connection.recv(65536):
                        reply += chunk
                headers = reply.partition(b"\r\n\r\n")[0].decode().split("\r\n")[1:]
                names = dict(line.split(": ", 1) for line in headers)
                self.assertTrue(reply.startswith(b"HTTP/1.1 200"), reply)
                self.assertEqual(names.get("X-Parlune-Model"), used)
                self.assertNotIn("X-Injected", names)
                if note is None:
                    self.assertNotIn("X-Parlune-Note", names)
                else:
                    self.assertIn(note, names.get("X-Parlune-Note", ""))
        self.assert_nothing_left(server)

    def test_a_model_that_will_not_load_is_503_and_the_first_one_comes_back(self):
        broken = os.path.join(self.folder, "broken-models")
        os.makedirs(broken, exist_ok=True)
        with open(os.path.join(broken, "ggml-base.bin"), "wb") as out:
            out.write(b"lmgg" + os.urandom(4096))
        server = self.server(models_dir=broken)

        def post(model):
            result = subprocess.run(["curl", "-s", "-w", "\n%{http_code}", "-F", "file=@" + self.tone, "-F", "model=" + model,
                                     server.url + "/v1/audio/transcriptions"], capture_output=True, text=True, timeout=60)
            body, _, status = result.stdout.rpartition("\n")
            return status, body

        status, body = post("base")
        self.assertEqual(status, "503", body)
        self.assertIn('model "base" could not be loaded', json.loads(body)["error"]["message"])
        self.assertEqual(post("")[0], "200")
        self.assert_nothing_left(server)

    # Hostile clients.

    def test_a_client_that_disconnects_cancels_its_run_within_two_seconds(self):
        server = self.server(model="ggml-small-endless.bin")
        connection = self.start_endless_run(server)
        closed = time.monotonic()
        connection.close()
        wait_for(lambda: server.health().get("pending") == 0, 2, "the run to be canceled")
        self.assertLess(time.monotonic() - closed, 2.0)
        self.assert_nothing_left(server)

    def test_bodies_over_the_limit_are_refused_with_413(self):
        server = self.server("--max-upload", "100K")
        # Said ahead: refused before the body comes.
        status, body = raw_request(server.port, b"POST /v1/audio/transcriptions HTTP/1.1\r\nHost: x\r\n"
                                   b"Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 999999999\r\n\r\n")
        self.assertEqual(status, 413)
        # Chunked, with no length said: cut off when the file passes the limit.
        result = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "Transfer-Encoding: chunked",
                                 "-F", "file=@" + os.path.join(self.folder, "big.wav"), server.url + "/v1/audio/transcriptions"],
                                capture_output=True, text=True, timeout=60) if self._big() else None
        self.assertEqual(result.stdout, "413")
        self.assert_nothing_left(server)

    def _big(self):
        write_tone(os.path.join(self.folder, "big.wav"), 10)
        return True

    def test_malformed_requests_are_refused_with_400(self):
        server = self.server()
        with open(self.tone, "rb") as audio:
            good, kind = multipart({}, audio.read())
        cases = {
            "boundary mismatch": (kind, good.replace(b"--parlune-test-boundary\r\n", b"--other\r\n", 1)),
            "no final boundary": (kind, good[: len(good) // 2]),
            "garbage": (kind, os.urandom(4096)),
            "not multipart": ("application/json", b'{"file": "x"}'),
            "no file": (kind, good.replace(b'name="file"', b'name="other"')),
            "no boundary": ("multipart/form-data", good),
        }
        for name, (content_type, body) in cases.items():
            with self.subTest(case=name):
                head = (f"POST /v1/audio/transcriptions HTTP/1.1\r\nHost: x\r\nContent-Type: {content_type}\r\n"
                        f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode()
                status, reply = raw_request(server.port, head, body)
                self.assertEqual(status, 400, reply)
                self.assertIn("message", json.loads(reply)["error"])
        self.assert_nothing_left(server)

    def test_a_byte_a_second_client_is_dropped(self):
        server = self.server()
        with open(self.tone, "rb") as audio:
            body, kind = multipart({}, audio.read())
        connection = socket.create_connection(("127.0.0.1", server.port), timeout=30)
        connection.sendall(f"POST /v1/audio/transcriptions HTTP/1.1\r\nHost: x\r\nContent-Type: {kind}\r\n"
                           f"Content-Length: {len(body)}\r\n\r\n".encode())
        started = time.monotonic()
        connection.settimeout(1.0)
        dropped = False
        # Every byte within the read time-out, the whole far too slowly.
        for byte in body[:60]:
            try:
                connection.sendall(bytes([byte]))
                if connection.recv(65536) == b"":
                    dropped = True
                    break
            except socket.timeout:
                continue
            except (BrokenPipeError, ConnectionResetError):
                dropped = True
                break
        connection.close()
        self.assertTrue(dropped, "the trickling client was kept")
        self.assertLess(time.monotonic() - started, 15)
        # The service went on meanwhile and goes on after.
        self.assertEqual(server.health()["status"], "ok")
        self.assert_nothing_left(server)

    def test_idle_and_stalling_connections_do_not_hold_up_others(self):
        server = self.server()
        idle = [socket.create_connection(("127.0.0.1", server.port), timeout=30) for _ in range(30)]
        for connection in idle[:15]:
            connection.sendall(b"GET /health HTTP/1.1\r\n")  # and never the rest
        started = time.monotonic()
        self.assertEqual(server.health()["status"], "ok")
        self.assertLess(time.monotonic() - started, 1.5)
        for connection in idle:
            connection.close()

    def test_fifty_concurrent_clients_are_each_answered(self):
        server = self.server("--max-queue", "8")

        def post(_):
            result = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "60",
                                     "-F", "file=@" + self.tone, server.url + "/v1/audio/transcriptions"],
                                    capture_output=True, text=True, timeout=90)
            return result.stdout if result.returncode == 0 else f"curl {result.returncode}"

        with concurrent.futures.ThreadPoolExecutor(50) as pool:
            statuses = list(pool.map(post, range(50)))
        self.assertTrue(set(statuses) <= {"200", "429"}, statuses)
        self.assertIn("200", statuses)
        self.assert_nothing_left(server)

    # The service's own bounds and end.

    def test_sigterm_stops_accepting_cancels_and_exits_zero(self):
        server = self.server(model="ggml-small-endless.bin")
        connection = self.start_endless_run(server)
        server.process.send_signal(signal.SIGTERM)
        status, body = read_reply(connection)
        connection.close()
        self.assertEqual(status, 503, body)
        self.assertEqual(server.process.wait(timeout=10), 0)
        self.assertFalse(server.left_files())
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", server.port), timeout=2).close()

    def test_another_address_needs_a_token(self):
        result = subprocess.run([CLI, "serve", "--listen", "0.0.0.0:0"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 2)
        self.assertIn("needs --token-file", result.stderr)

    def test_the_log_names_no_file_and_holds_no_text(self):
        server = self.server()
        with open(self.tone, "rb") as audio:
            data = audio.read()
        body, kind = multipart({"prompt": "Confidential Vocabulary"}, data)
        body = body.replace(b'filename="a.wav"', b'filename="secret-meeting.wav"')
        request = urllib.request.Request(server.url + "/v1/audio/transcriptions", data=body,
                                         headers={"Content-Type": kind})
        with urllib.request.urlopen(request, timeout=60) as reply:
            text = json.load(reply)["text"]
        self.assertTrue(text)
        self.assertEqual(server.stop(), 0)
        for private in [b"secret-meeting", b"Confidential", server.tmp.encode(), text.encode()]:
            self.assertNotIn(private, server.log)

if __name__ == "__main__":
    unittest.main(verbosity=2)
