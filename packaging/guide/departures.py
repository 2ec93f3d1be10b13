"""The list of where the modules depart from their design (docs/departures.md), for the guide.

The project keeps one such list; the guide shows it to the musician as it stands. The file's
form: a "# " title and an introduction for the project's developers, which the guide leaves out;
then "## " headings (one per module, "### " below them if needed), each followed by its entries
("- " lines, continued on lines indented by spaces) and any paragraphs. Inline **strong** and
`code` are kept; a link keeps its text.
"""

import html
import re


class DeparturesError(Exception):
    pass


def read_departures(path):
    """The list's blocks after its introduction, in order: ("h3" | "h4" | "li" | "p", text)."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        raise DeparturesError(f"{path}: cannot read the list of departures ({error.strerror})")
    blocks = []
    for line in lines:
        if line.startswith("## ") or line.startswith("### "):
            level = "h3" if line.startswith("## ") else "h4"
            blocks.append((level, line.lstrip("#").strip()))
        elif not blocks or not line.strip():
            if blocks and blocks[-1][0] in ("li", "p"):
                blocks.append(("end", ""))  # a blank line ends an entry or paragraph
        elif line.startswith("- "):
            blocks.append(("li", line[2:].strip()))
        elif blocks[-1][0] in ("li", "p") and (line.startswith(" ") or blocks[-1][0] == "p"):
            kind, text = blocks[-1]
            blocks[-1] = (kind, f"{text} {line.strip()}")
        else:
            blocks.append(("p", line.strip()))
    blocks = [block for block in blocks if block[0] != "end"]
    if not any(kind == "li" for kind, _ in blocks):
        raise DeparturesError(f"{path}: no entries (\"- \" lines below a \"## \" heading)")
    return blocks


def inline_html(text):
    text = html.escape(text, quote=True)
    text = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", text)
    text = re.sub(r"`([^`]+)`", r"<code>\1</code>", text)
    return re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)


def departures_html(blocks):
    """The blocks as HTML, each run of entries one list."""
    out = []
    for n, (kind, text) in enumerate(blocks):
        if kind == "li" and (n == 0 or blocks[n - 1][0] != "li"):
            out.append('<ul class="departures">')
        out.append(f"<{kind}>{inline_html(text)}</{kind}>")
        if kind == "li" and (n + 1 == len(blocks) or blocks[n + 1][0] != "li"):
            out.append("</ul>")
        if kind != "li":
            out.append("\n")
    return "".join(out) + "\n"
