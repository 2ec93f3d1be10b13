#!/usr/bin/env python3
"""Makes the musician's guide: one HTML page with everything inline.

The prose comes from the guide's source (guide.json); every pin table, with the line on what each
pin does (modules/<folder>/pins.json, which the host carries), is read from the module libraries
through the command-line host (`modhost info --json`), and every timing diagram (and each recipe's
picture of its rack) is rendered from the examples (`modhost render`) while the page is made, so
the page says what the built code does. Beside each diagram the page plays the render's sound (its
audio.ogg, inline), with what is heard as the host says it. With --shipped, the shipped 32-bit
Windows libraries' own pin tables must equal the ones the host read from the native build of the
same sources.
The chapter on where the modules depart from their design shows the project's one list of them
(docs/departures.md).

Any failure stops with a message naming the library or example, and leaves no page: the page is
written to a temporary file beside the output and renamed into place only when complete.
"""

import argparse
import base64
import html
import json
import os
import re
import subprocess
import sys
import tempfile

from departures import DeparturesError, departures_html, read_departures
from shipped_pins import ShippedLibraryError, compare_with_host

HERE = os.path.dirname(os.path.abspath(__file__))


class GuideError(Exception):
    pass


# --- reading the libraries and rendering the examples --------------------------------------------


def run_host(modhost, arguments, subject, modules):
    # A rack patch names its modules; the host finds them in NALTO_MODULE_DIR.
    environment = dict(os.environ, NALTO_MODULE_DIR=os.path.abspath(modules))
    try:
        done = subprocess.run([modhost] + arguments, capture_output=True, text=True, timeout=300,
                              env=environment)
    except OSError as error:
        raise GuideError(f"cannot run the host {modhost}: {error}") from error
    except subprocess.TimeoutExpired as error:
        raise GuideError(f"{subject}: the host took more than 300 s") from error
    if done.returncode != 0:
        said = (done.stderr or done.stdout).strip()
        raise GuideError(f"{subject}: {said or 'the host failed with code %d' % done.returncode}")
    return done.stdout


def read_pins(modhost, modules, library):
    if not os.path.isfile(library):
        raise GuideError(f"{library}: no such module library")
    text = run_host(modhost, ["info", "--json", library], library, modules)
    try:
        return json.loads(text)
    except json.JSONDecodeError as error:
        raise GuideError(f"{library}: the host's description is no JSON ({error})") from error


def read_picture(patch, folder, name):
    try:
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            svg = f.read()
    except OSError as error:
        raise GuideError(f"{patch}: the render wrote no {name}") from error
    if "<svg" not in svg:
        raise GuideError(f"{patch}: the render's {name} is no SVG")
    return svg


def render_diagram(modhost, modules, library, patch, folder):
    """The timing diagram and the sound of `patch` played through `library` (None: a rack of
    modules)."""
    if not os.path.isfile(patch):
        raise GuideError(f"{patch}: no such example")
    arguments = ["render"] + ([library] if library else []) + [patch, "-o", folder, "--ogg"]
    said = run_host(modhost, arguments, patch, modules)
    return {"svg": read_picture(patch, folder, "timing.svg"), **render_sound(patch, folder, said)}


def render_sound(patch, folder, said):
    """The render's compressed sound, what the host says is heard, and the render's length."""
    heard = re.search(r"^  audio\.wav  (.+)$", said, re.M)
    length = re.search(r": (\d+) samples at ([0-9.e+]+) Hz", said)
    try:
        with open(os.path.join(folder, "audio.ogg"), "rb") as f:
            clip = f.read()
    except OSError as error:
        raise GuideError(f"{patch}: the render wrote no sound; say in its \"listen\" what is "
                         "heard") from error
    if not heard or not length:
        raise GuideError(f"{patch}: the host did not say what is heard and for how long")
    return {"clip": clip, "heard": heard.group(1),
            "seconds": int(length.group(1)) / float(length.group(2))}


# --- the page ------------------------------------------------------------------------------------


def esc(text):
    return html.escape(text, quote=True)


def paragraphs(texts):
    return "".join(f"<p>{esc(text)}</p>\n" for text in texts)


def inline_svg(svg, label):
    """The diagram as a scalable element of the page, described for readers without pictures."""
    svg = re.sub(r"<\?xml[^>]*\?>\s*", "", svg)
    svg = re.sub(r"<!DOCTYPE[^>]*>\s*", "", svg)
    opening = re.search(r"<svg\b[^>]*>", svg)
    tag = re.sub(r'\s(width|height)="[^"]*"', "", opening.group(0))
    tag = tag[:-1] + f' class="diagram" role="img" aria-label="{esc(label)}">'
    return svg[:opening.start()] + tag + svg[opening.end():]


def choices_cell(pin):
    if pin.get("dataType") != "list":
        return ""
    choices = pin.get("choices")
    if not choices:
        return esc(pin.get("listText") or "")
    if pin.get("listText", "").startswith("range"):
        return esc(f"{choices[0]['value']} to {choices[-1]['value']}")
    return esc(", ".join(choice["label"] for choice in choices))


def default_cell(pin):
    default = pin.get("default")
    if default is None or pin.get("direction") != "in":
        return ""
    for choice in pin.get("choices") or []:
        if str(choice["value"]) == default.strip():
            return esc(choice["label"])
    return esc(default)


def pin_prose(prose):
    """The hand-written "what it does" per pin index, from keys "N" and "N-M"."""
    by_index = {}
    for key, text in prose.items():
        low, _, high = key.partition("-")
        for index in range(int(low), int(high or low) + 1):
            by_index[index] = (key, text)
    return by_index


def pin_rows(module_name, pins, prose):
    """The table's rows; what a pin does comes from the host, which keeps it for the project's
    modules (modules/<folder>/pins.json), else from the guide's source."""
    by_index = pin_prose(prose)
    rows = []
    for pin in pins:
        index = pin["index"]
        if pin.get("does"):
            key, text = "does: " + pin["does"], pin["does"]
        elif index in by_index:
            key, text = by_index[index]
        else:
            raise GuideError(f"{module_name}: pin {index} \"{pin['name']}\" has no description "
                             "(in modules/<folder>/pins.json, or in the guide's source)")
        cells = (pin["direction"], pin["dataType"], choices_cell(pin), default_cell(pin))
        last = rows[-1] if rows else None
        if last and last["key"] == key and last["cells"] == cells and last["last"] == index - 1:
            last["last"], last["names"] = index, last["names"] + [pin["name"]]
            continue
        rows.append({"key": key, "cells": cells, "first": index, "last": index,
                     "names": [pin["name"]], "text": text})
    extra = sorted(set(by_index) - {pin["index"] for pin in pins})
    if extra:
        raise GuideError(f"{module_name}: the guide's source describes pin {extra[0]}, which the "
                         "library does not have")
    return rows


def pin_table(module_name, pins, prose):
    body = []
    for row in pin_rows(module_name, pins, prose):
        direction, kind, choices, default = row["cells"]
        if row["first"] == row["last"]:
            index, name = str(row["first"]), f"“{esc(row['names'][0])}”"
        else:
            index = f"{row['first']}–{row['last']}"
            name = f"“{esc(row['names'][0])}” to “{esc(row['names'][-1])}”"
        body.append(f"<tr><td class=\"num\">{index}</td><td class=\"name\">{name}</td>"
                    f"<td>{esc(direction)}</td><td>{esc(kind)}</td><td>{choices}</td>"
                    f"<td>{default}</td><td>{esc(row['text'])}</td></tr>")
    return ("<table class=\"pins\">\n<thead><tr><th>pin</th><th>name</th><th>direction</th>"
            "<th>kind</th><th>choices</th><th>default</th><th>what it does</th></tr></thead>\n"
            "<tbody>\n" + "\n".join(body) + "\n</tbody>\n</table>\n")


def sound(rendered):
    """The render's sound as a player with the clip inline, and what is heard."""
    clip = base64.b64encode(rendered["clip"]).decode("ascii")
    return (f"<div class=\"sound\"><audio controls preload=\"auto\" "
            f"data-seconds=\"{rendered['seconds']:.6f}\" src=\"data:audio/ogg;base64,{clip}\">"
            f"</audio>\n<p>Heard: {esc(rendered['heard'])}.</p></div>\n")


def figure(rendered, caption):
    return (f"<figure>\n{inline_svg(rendered['svg'], caption)}\n{sound(rendered)}"
            f"<figcaption>{esc(caption)}</figcaption>\n</figure>\n")


def picture(svg, caption):
    return f"<figure>\n{inline_svg(svg, caption)}\n<figcaption>{esc(caption)}</figcaption>\n</figure>\n"


def screenshot(shot):
    """A screenshot kept in the project (a PNG under docs/), inside the guide as data."""
    with open(os.path.join(HERE, "..", "..", shot["file"]), "rb") as f:
        data = base64.b64encode(f.read()).decode("ascii")
    return (f"<figure>\n<img class=\"screenshot\" src=\"data:image/png;base64,{data}\" "
            f"alt=\"{esc(shot['caption'])}\">\n<figcaption>{esc(shot['caption'])}</figcaption>\n"
            "</figure>\n")


def note(wire):
    return f" ({esc(wire['note'])})" if wire.get("note") else ""


def wires_list(wires):
    items = "".join(f"<li>{esc(w['from'])} “{esc(w['output'])}” → {esc(w['to'])} "
                    f"“{esc(w['input'])}”{note(w)}</li>" for w in wires)
    return f"<ul class=\"wires\">{items}</ul>\n"


def section(kind, anchor, title, body):
    return (f"<section class=\"{kind}\" id=\"{anchor}\">\n<h2>{esc(title)}</h2>\n{body}"
            "</section>\n")


def anchor_of(title):
    return re.sub(r"[^a-z0-9]+", "-", title.lower()).strip("-")


# The playground lies beside the guide, in the zip and in dist/.
PLAYGROUND_LINK = ('<p class="playground">Play the modules live, with sound, before installing '
                   'anything: <a href="Nalto%20Playground.html">Nalto Playground</a>, the page '
                   'beside this guide.</p>\n')


def page(source, modules, recipes, version, departures):
    parts = []
    contents = []
    for module_text, pins, diagrams in modules:
        body = paragraphs(module_text["about"])
        body += "<h3>Pins</h3>\n" + pin_table(module_text["name"], pins,
                                               module_text.get("pins", {}))
        body += "<h3>Timing</h3>\n"
        for example, rendered in diagrams:
            body += paragraphs(example.get("about", [])) + figure(rendered, example["caption"])
        anchor = anchor_of(module_text["name"])
        contents.append((anchor, module_text["name"]))
        parts.append(section("module", anchor, module_text["name"], body))
    for recipe, rendered, rack in recipes:
        body = paragraphs(recipe["about"]) + "<h3>Wires</h3>\n" + wires_list(recipe["wires"])
        body += picture(rack, f"The example's rack: {recipe['title']}")
        body += paragraphs(recipe.get("settings", [])) + figure(rendered, recipe["caption"])
        anchor = "recipe-" + anchor_of(recipe["title"])
        contents.append((anchor, "Recipe: " + recipe["title"]))
        parts.append(section("recipe", anchor, "Recipe: " + recipe["title"], body))
    for chapter in source["chapters"]:
        body = paragraphs(chapter.get("paragraphs", []))
        if chapter.get("screenshot"):
            body += screenshot(chapter["screenshot"])
        if chapter.get("departures"):
            body += departures_html(departures)
        if chapter.get("steps"):
            body += "<ol>" + "".join(f"<li>{esc(s)}</li>" for s in chapter["steps"]) + "</ol>\n"
        body += paragraphs(chapter.get("after", []))
        anchor = anchor_of(chapter["title"])
        contents.append((anchor, chapter["title"]))
        parts.append(section("chapter", anchor, chapter["title"], body))
    with open(os.path.join(HERE, "guide.css"), encoding="utf-8") as f:
        style = f.read()
    title = source["title"].replace(" @VERSION@", f" {version}" if version else "")
    toc = "".join(f"<li><a href=\"#{a}\">{esc(t)}</a></li>" for a, t in contents)
    introduction = paragraphs(source["introduction"]) + PLAYGROUND_LINK + paragraphs(
        source["diagramKey"])
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{esc(title)}</title>\n<style>\n{style}</style>\n</head>\n<body>\n"
            f"<h1>{esc(title)}</h1>\n{introduction}"
            f"<nav><ul>{toc}</ul></nav>\n" + "".join(parts) + "</body>\n</html>\n")


# --- putting it together -------------------------------------------------------------------------


def check_recipes_present(source, examples):
    for recipe in source["recipes"]:
        patch = os.path.join(examples, recipe["example"])
        if not os.path.isfile(patch):
            raise GuideError(f"{patch}: no such example (the recipe \"{recipe['title']}\" is "
                             "played from it)")


def module_part(args, module_text, scratch):
    """A module's pins, as the host reads them from its library, and its rendered examples."""
    library = os.path.join(args.modules, module_text["name"] + ".sem")
    pins = read_pins(args.modhost, args.modules, library)["pins"]
    if args.shipped:
        compare_with_host(os.path.join(args.shipped, module_text["name"] + ".sem"), pins)
    diagrams = []
    for n, example in enumerate(module_text["examples"]):
        patch = os.path.join(args.examples, example["example"])
        folder = os.path.join(scratch, f"{anchor_of(module_text['name'])}-{n}")
        diagrams.append((example, render_diagram(args.modhost, args.modules, library, patch,
                                                 folder)))
    return module_text, pins, diagrams


def check_wires(recipe, modules):
    """Every wire's end on one of the modules names a pin that module has, in that direction."""
    pins = {module_text["name"]: module_pins for module_text, module_pins, _ in modules}
    for wire in recipe["wires"]:
        for module, pin, direction in ((wire["from"], wire["output"], "out"),
                                       (wire["to"], wire["input"], "in")):
            if module in pins and not any(p["name"] == pin and p["direction"] == direction
                                          for p in pins[module]):
                raise GuideError(f"recipe \"{recipe['title']}\": {module} has no {direction}put "
                                 f"pin \"{pin}\"")


def pin_name(pin):
    """A rack patch's pin without the kind that tells apart two pins of one name."""
    return re.sub(r" \((stream|list|MIDI)\)$", "", str(pin))


def check_wires_played(recipe, patch):
    """Every wire between two modules that the recipe names is one the rack example plays."""
    try:
        with open(patch, encoding="utf-8") as f:
            rack = json.load(f)
        modules = {entry["name"]: entry["module"] for entry in rack["rack"]}
        played = {(modules[w["from"][0]], pin_name(w["from"][1]), modules[w["to"][0]],
                   pin_name(w["to"][1])) for w in rack["wires"]}
    except (OSError, ValueError, KeyError, IndexError, TypeError) as error:
        raise GuideError(f"{patch}: no rack of modules and wires ({error!r})") from error
    for wire in recipe["wires"]:
        named = (wire["from"], wire["output"], wire["to"], wire["input"])
        if set(modules.values()) >= {wire["from"], wire["to"]} and named not in played:
            raise GuideError(f"{patch}: the recipe \"{recipe['title']}\" has a wire "
                             f"{wire['from']} \"{wire['output']}\" to {wire['to']} "
                             f"\"{wire['input']}\" that the example does not play")


def make_guide(args):
    with open(args.source, encoding="utf-8") as f:
        source = json.load(f)
    check_recipes_present(source, args.examples)
    departures = read_departures(args.departures)
    with tempfile.TemporaryDirectory(prefix="nalto-guide-") as scratch:
        modules = [module_part(args, module_text, scratch) for module_text in source["modules"]]
        recipes = []
        for n, recipe in enumerate(source["recipes"]):
            patch = os.path.join(args.examples, recipe["example"])
            check_wires(recipe, modules)
            check_wires_played(recipe, patch)
            folder = os.path.join(scratch, f"recipe-{n}")
            rendered = render_diagram(args.modhost, args.modules, None, patch, folder)
            recipes.append((recipe, rendered, read_picture(patch, folder, "rack.svg")))
    return page(source, modules, recipes, args.version, departures)


def write_whole(path, text):
    """Writes `path` completely or not at all."""
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".guide-", suffix=".tmp")
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--modhost", required=True, help="the command-line host (native build)")
    parser.add_argument("--modules", required=True, help="folder of the native module libraries")
    parser.add_argument("--examples", required=True, help="folder of the example patches")
    parser.add_argument("--shipped", help="folder of the shipped 32-bit Windows libraries")
    parser.add_argument("--source", default=os.path.join(HERE, "guide.json"))
    parser.add_argument("--version", default="")
    parser.add_argument("--departures", help="the list of departures from the design",
                        default=os.path.join(HERE, "..", "..", "docs", "departures.md"))
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    if os.path.exists(args.output):
        os.unlink(args.output)
    try:
        write_whole(args.output, make_guide(args))
    except (GuideError, ShippedLibraryError, DeparturesError) as error:
        print(f"make_guide: {error}", file=sys.stderr)
        return 1
    print(f"user guide written to {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
