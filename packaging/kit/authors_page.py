#!/usr/bin/env python3
"""A page of docs/ as one HTML file for the module kit: the module authors' page, or the
sections of modhost's page that describe patches.

The kit holds only its own files, so the page leaves out what lies between the marks
<!-- repository --> and <!-- /repository -->, shows what lies in <!-- kit: ... --> comments,
keeps links to other pages of docs/ as their text and drops pictures. The packing stops when the
page then still names a file or folder of the repository.
usage: authors_page.py <page.md> <page.html> [<title> <section heading>...]
"""
import html
import re
import sys

import markdown

STYLE = """
body { font-family: sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em; line-height: 1.5; }
pre { background: #f4f4f4; padding: 0.8em; overflow-x: auto; }
code { font-family: monospace; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }
"""

# What only the repository has; the kit's pages must name none of it.
REPOSITORY_WORDS = re.compile(
    r"scripts/|build/|--preset|registry\.txt|tests/|docs/|examples/|dist/|host/|packaging/"
    r"|HostInstance|(?<!README)\.md\b|fuzz\.sh")


def kit_text(text):
    text = re.sub(r"<!-- repository -->.*?<!-- /repository -->\n?", "", text, flags=re.S)
    text = re.sub(r"<!-- kit:\s?(.*?)-->", r"\1", text, flags=re.S)
    text = re.sub(r"<!--.*?-->\n?", "", text, flags=re.S)
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)\n?", "", text)
    return re.sub(r"\[([^\]]+)\]\((?!https?:)[^)]*\)", r"\1", text)


def sections(text, headings):
    """The sections (## level) with these headings, in the page's order."""
    parts = re.split(r"(?m)^(?=## )", text)
    kept = [part for part in parts if part.splitlines()[0][3:].strip() in headings]
    missing = set(headings) - {part.splitlines()[0][3:].strip() for part in kept}
    if missing:
        sys.exit(f"authors_page.py: no section {sorted(missing)}")
    return "".join(kept)


def main():
    if len(sys.argv) < 3 or len(sys.argv) == 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(sys.argv[1], encoding="utf-8") as source:
        text = kit_text(source.read())
    if len(sys.argv) > 4:
        text = f"# {sys.argv[3]}\n\n" + sections(text, sys.argv[4:])
    named = REPOSITORY_WORDS.search(text)
    if named:
        line = text[:named.start()].count("\n") + 1
        sys.exit(f"authors_page.py: the kit's page from {sys.argv[1]} names the repository's "
                 f"\"{named.group(0)}\" (its line {line}: "
                 f"{text.splitlines()[line - 1].strip()})")
    title = text.splitlines()[0].lstrip("# ").strip()
    body = markdown.markdown(text, extensions=["tables", "fenced_code"])
    page = (f"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{html.escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n"
            f"<body>\n{body}\n</body>\n</html>\n")
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write(page)


if __name__ == "__main__":
    main()
