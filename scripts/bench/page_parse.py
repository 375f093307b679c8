"""Reads result pages the way a short Python search script would: the engine
definition's cleaning pairs, then its patterns with the re module, each field
paired with its row's name by position. Shared by parse_pages.py and
search_pages.py."""
import bisect
import json
import re


class Engine:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            d = json.load(f)
        self.page_path = d["page_path"]
        self.first_page_path = d.get("first_page_path", "")
        self.charset = d.get("charset", "gbk")
        count = d["count"]
        self.count_start = count["start"]
        self.count_end = count["end"]
        self.count_rule = count.get("rule", "hits")
        self.hits_per_page = count.get("hits_per_page", 10)
        self.cleaning = []
        for old, new in d.get("cleaning", []):
            if re.search("[A-Za-z]", old):
                self.cleaning.append((re.compile(re.escape(old), re.I), new))
            else:
                self.cleaning.append((old, new))
        names = []
        self.patterns = []
        for name, text in d["patterns"].items():
            if isinstance(text, list):
                text = "".join(text)
            names.append(name)
            self.patterns.append(re.compile(text, re.I | re.M))
        index = {n: i for i, n in enumerate(names)}
        self.fields = {}
        for key, f in d["fields"].items():
            self.fields[key] = (index[f["pattern"]], f.get("group", 1), f.get("position", "after"))

    def clean(self, page):
        for old, new in self.cleaning:
            page = page.replace(old, new) if isinstance(old, str) else old.sub(lambda _: new, page)
        return page

    def parse(self, page):
        """The rows of a page: dicts of name, size, magnet and the other fields."""
        page = self.clean(page)
        matches = [list(p.finditer(page)) for p in self.patterns]
        name_pattern, name_group, _ = self.fields["name"]
        names = matches[name_pattern]
        starts = [m.start() for m in names]
        columns = {}
        for key, (pattern, group, position) in self.fields.items():
            found = matches[pattern]
            if pattern == name_pattern:
                columns[key] = [m.group(group) for m in found]
                continue
            field_starts = [m.start() for m in found]
            column = []
            for i, start in enumerate(starts):
                end = starts[i + 1] if i + 1 < len(starts) else len(page)
                if position == "before":
                    begin = starts[i - 1] + 1 if i > 0 else 0
                    j = bisect.bisect_left(field_starts, start) - 1
                    ok = j >= 0 and field_starts[j] >= begin
                else:
                    j = bisect.bisect_left(field_starts, start)
                    ok = j < len(field_starts) and field_starts[j] < end
                column.append(found[j].group(group) if ok else "")
            columns[key] = column
        rows = []
        for i in range(len(names)):
            row = {key: columns[key][i] for key in columns}
            row["magnet"] = "magnet:?xt=urn:btih:" + row.pop("hash")
            rows.append(row)
        return rows

    def pages(self, first_page):
        """The number of result pages a first page announces."""
        start = first_page.find(self.count_start)
        if start < 0:
            return 1
        start += len(self.count_start)
        end = first_page.find(self.count_end, start)
        digits = "".join(c for c in first_page[start:end] if c.isdigit())
        number = int(digits) if digits else 0
        if self.count_rule == "last_page":
            return max(number, 1)
        return number // self.hits_per_page + 1
