"""Times page_parse.Engine.parse on one page (UTF-8 text) for at least
MIN_SECONDS of CPU time and prints {"seconds_per_parse": S, "rows": N} as
JSON, S in CPU seconds (steadier than wall time on a busy machine).

    python3 parse_pages.py ENGINE.json PAGE.txt [MIN_SECONDS]
"""
import json
import sys
import time

from page_parse import Engine


def main():
    engine = Engine(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8", newline="") as f:
        page = f.read()
    min_seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    rows = len(engine.parse(page))  # warm-up
    runs = 0
    begin = time.process_time()
    while True:
        engine.parse(page)
        runs += 1
        elapsed = time.process_time() - begin
        if elapsed >= min_seconds:
            break
    print(json.dumps({"seconds_per_parse": elapsed / runs, "rows": rows}))


if __name__ == "__main__":
    main()
