"""A whole search as a short Python script does it: the first page, its hit
count, then every other page on five threads (urllib, a new connection per
request), each page parsed with re; repeated links dropped at the end. Prints
the number of rows and the seconds to the first row, as JSON.

    python3 search_pages.py ENGINE.json HOST KEYWORD
"""
import concurrent.futures
import json
import sys
import time
import urllib.parse
import urllib.request

from page_parse import Engine


def main():
    begin = time.perf_counter()
    engine = Engine(sys.argv[1])
    host, keyword = sys.argv[2], sys.argv[3]
    quoted = urllib.parse.quote(keyword.encode("gbk"), safe="")

    def fetch(n):
        path = engine.page_path.replace("{keyword}", quoted).replace("{page}", str(n))
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open("http://" + host + path, timeout=30) as answer:
            return answer.read().decode(engine.charset, errors="replace")

    first = fetch(1)
    pages = {1: engine.parse(first)}
    first_row = time.perf_counter() - begin
    with concurrent.futures.ThreadPoolExecutor(max_workers=5) as pool:
        numbers = range(2, engine.pages(first) + 1)
        for n, page in zip(numbers, pool.map(fetch, numbers)):
            pages[n] = engine.parse(page)
    seen, rows = set(), []
    for n in sorted(pages):
        for row in pages[n]:
            key = row["magnet"].lower()
            if key not in seen:
                seen.add(key)
                rows.append(row)
    print(json.dumps({"rows": len(rows), "first_row_seconds": first_row}))


if __name__ == "__main__":
    main()
