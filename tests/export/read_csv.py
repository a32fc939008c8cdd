"""Reads a spreadsheet file the way a spreadsheet program's importer does and prints its rows as JSON.

usage: read_csv.py FILE SEPARATOR
Prints {"bom": bool, "rows": [[cell, ...], ...]}.
"""
import csv
import json
import sys

path, separator = sys.argv[1], sys.argv[2]
with open(path, "rb") as raw:
    bom = raw.read(3) == b"\xef\xbb\xbf"
with open(path, newline="", encoding="utf-8-sig") as f:
    rows = list(csv.reader(f, delimiter=separator, quotechar='"', strict=True))
json.dump({"bom": bom, "rows": rows}, sys.stdout, ensure_ascii=True)
