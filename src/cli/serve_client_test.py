#!/usr/bin/env python3
"""korvane-search --serve over the demo sites, asked as a Torznab client asks
(urllib and xml.etree, as a search plugin does): the items' XML against
Torznab's names, the same torrents as `korvane-search -e all -f json`, two
requests at once, and a clean end on SIGTERM during a live search.

Usage: serve_client_test.py KORVANE_SEARCH
"""
import base64
import http.server
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

TORZNAB = "{http://torznab.com/schemas/2015/feed}"
PROGRAM = sys.argv[1]
HOME = tempfile.mkdtemp(prefix="korvane_serve_test_")
ENV = dict(os.environ, XDG_CONFIG_HOME=HOME + "/config", XDG_DATA_HOME=HOME + "/data",
           XDG_CACHE_HOME=HOME + "/cache", HOME=HOME)
for name in ("http_proxy", "https_proxy", "all_proxy", "no_proxy"):
    ENV.pop(name, None)
    ENV.pop(name.upper(), None)
# Only loopback, never through a proxy.
OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(port):
    server = subprocess.Popen([PROGRAM, "--serve", "--demo", "--listen", f"127.0.0.1:{port}"],
                              env=ENV, stderr=subprocess.PIPE, text=True)
    # The first line says the server listens.
    line = server.stderr.readline()
    if "Torznab" not in line:
        server.kill()
        sys.exit(f"the server did not start: {line!r}")
    return server


def get(url):
    try:
        with OPENER.open(url, timeout=120) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


def items(base, key, query, indexer="all"):
    """Every item of a search, page by page as a client reads them."""
    found = []
    offset = 0
    while True:
        url = (f"{base}/api/v2.0/indexers/{indexer}/results/torznab/api?" +
               urllib.parse.urlencode({"apikey": key, "t": "search", "q": query,
                                       "offset": offset, "limit": 100}))
        status, body = get(url)
        check(status == 200, f"search answered {status}")
        channel = ET.fromstring(body).find("channel")
        page = channel.findall("item")
        for item in page:
            attrs = {a.get("name"): a.get("value") for a in item.findall(TORZNAB + "attr")}
            found.append({"title": item.findtext("title"), "guid": item.findtext("guid"),
                          "size": item.findtext("size"), "pubDate": item.findtext("pubDate"),
                          "link": item.findtext("link"), "attrs": attrs,
                          "indexer": item.find("jackettindexer")})
        if len(page) < 100:
            return found
        offset += len(page)


def info_hash(magnet):
    """The link's hash as 40 lower-case hex digits, or None."""
    text = magnet.split("btih:", 1)[-1].split("&", 1)[0]
    if re.fullmatch(r"[0-9a-fA-F]{40}", text):
        return text.lower()
    if re.fullmatch(r"[A-Za-z2-7]{32}", text):
        return base64.b32decode(text.upper()).hex()
    return None


class HeldSite(http.server.BaseHTTPRequestHandler):
    """A site whose pages are held until the test lets them go."""
    arrived = threading.Event()
    release = threading.Event()

    def do_GET(self):
        HeldSite.arrived.set()
        HeldSite.release.wait(60)
        try:
            self.send_error(503)
        except OSError:
            pass  # the server has gone

    def log_message(self, *args):
        pass


def sigterm_during_a_live_search(key):
    """SIGTERM while a request waits for a site ends the server cleanly, the
    request answered with what it has."""
    site = http.server.ThreadingHTTPServer(("127.0.0.1", 0), HeldSite)
    threading.Thread(target=site.serve_forever, daemon=True).start()
    port = free_port()
    server = subprocess.Popen(
        [PROGRAM, "--serve", "--listen", f"127.0.0.1:{port}", "--host",
         f"1=127.0.0.1:{site.server_address[1]}"], env=ENV, stderr=subprocess.PIPE, text=True)
    try:
        check("Torznab" in server.stderr.readline(), "the server started")
        answer = {}
        waiting = threading.Thread(target=lambda: answer.update(
            zip(("status", "body"), get(f"http://127.0.0.1:{port}/api?q=held&apikey={key}"))))
        waiting.start()
        check(HeldSite.arrived.wait(60), "the live search asked the site")
        server.send_signal(signal.SIGTERM)
        code = server.wait(timeout=60)
        waiting.join(timeout=60)
        rest = server.stderr.read()
        check(code == 0, f"exit status {code} after SIGTERM")
        check("已停止" in rest, f"the stop is said: {rest!r}")
        check(answer.get("status") == 200 and
              ET.fromstring(answer["body"]).find("channel") is not None,
              f"the waiting request is answered: {answer}")
    finally:
        HeldSite.release.set()
        if server.poll() is None:
            server.kill()
            server.wait()
        site.shutdown()


def main():
    key = subprocess.run([PROGRAM, "--serve", "--show-api-key"], env=ENV, capture_output=True,
                         text=True, check=True).stdout.strip()
    check(len(key) == 32 and all(c in "0123456789abcdef" for c in key), f"API key {key!r}")
    settings = os.path.join(HOME, "config", "korvane", "engines.json")
    check(os.stat(settings).st_mode & 0o777 == 0o600, "the settings file is mode 0600")
    again = subprocess.run([PROGRAM, "--serve", "--show-api-key"], env=ENV, capture_output=True,
                           text=True, check=True).stdout.strip()
    check(again == key, "the API key stays the same")

    port = free_port()
    base = f"http://127.0.0.1:{port}"
    server = start_server(port)
    try:
        # caps and indexers by their Torznab names.
        status, body = get(f"{base}/api?t=caps&apikey={key}")
        caps = ET.fromstring(body)
        check(caps.tag == "caps" and caps.find("searching/search").get("available") == "yes",
              "caps")
        status, body = get(f"{base}/api/v2.0/indexers/all/results/torznab/api?t=indexers"
                           f"&configured=true&apikey={key}")
        indexers = ET.fromstring(body).findall("indexer")
        check([i.get("id") for i in indexers] == ["engine1", "engine2", "engine3", "engine4"],
              "indexers' ids")
        check([i.findtext("title") for i in indexers] == ["引擎1", "引擎2", "引擎3", "引擎4"],
              "indexers' titles")
        status, body = get(f"{base}/api?t=caps&apikey=wrong")
        error = ET.fromstring(body)
        check(status == 401 and error.tag == "error" and error.get("code") == "100",
              "a wrong key is error 100")

        # The same torrents as the command line's merged search, in its order.
        listed = json.loads(subprocess.run(
            [PROGRAM, "--demo", "-e", "all", "-f", "json", "-q", "ubuntu"], env=ENV,
            capture_output=True, text=True, check=True).stdout)
        # A row without an info-hash has no guid: it is not served.
        listed = [row for row in listed if info_hash(row["magnet"])]
        expected = [info_hash(row["magnet"]) for row in listed]
        served = items(base, key, "ubuntu")
        check([item["guid"] for item in served] == expected,
              f"the served torrents are the command line's ({len(served)} / {len(expected)})")
        for item, row in zip(served, listed):
            check(item["title"] == row["name"], f"title {item['title']!r}")
            check(item["attrs"].get("infohash") == item["guid"], "infohash attribute")
            check(item["attrs"].get("magneturl", "").startswith("magnet:?xt=urn:btih:"),
                  "magneturl attribute")
            check(item["link"] == item["attrs"].get("magneturl"), "link is the magnet")
            check(item["pubDate"] and item["pubDate"].endswith("+0000"), "pubDate")
            check(item["indexer"] is not None and item["indexer"].text in row["engines"],
                  "the item's indexer is one of its engines")
            check("seeders" not in item["attrs"], "no made-up seeders")

        # Two requests at once both get the whole answer.
        answers = [None, None]

        def ask(i):
            answers[i] = [item["guid"] for item in items(base, key, "debian")]

        threads = [threading.Thread(target=ask, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        check(answers[0] and answers[0] == answers[1], "two requests at once")

        server.send_signal(signal.SIGTERM)
        check(server.wait(timeout=60) == 0, "exit status after SIGTERM")
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
    sigterm_during_a_live_search(key)
    if failures:
        sys.exit(1)
    print("ok")


main()
