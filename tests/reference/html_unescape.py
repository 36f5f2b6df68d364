# Python's html.unescape on each line: code points as comma-separated hex,
# in and out.
import html
import sys

for line in sys.stdin.read().split("\n")[:-1]:
    text = "".join(chr(int(h, 16)) for h in line.split(",")) if line else ""
    sys.stdout.write(",".join(f"{ord(c):x}" for c in html.unescape(text)) + "\n")
