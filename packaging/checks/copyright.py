"""The documents under /usr/share/doc in the unpacked package: the copyright
file (machine-readable, its licence text the grant in LICENSE) and the
changelog, whose newest entry is the package's version."""

import os
import re

from .common import PACKAGE, SOURCE, check, control_field, run


def deb822_paragraphs(text):
    """Each paragraph as {field: value}, continuation lines joined by newlines."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line[1:]
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def words(text):
    return re.sub(r"\s+", " ", text).strip()


def check_copyright(tree):
    path = os.path.join(tree, "usr/share/doc", PACKAGE, "copyright")
    if not check(os.path.isfile(path), "/usr/share/doc/%s/copyright in the package" % PACKAGE):
        return
    with open(path, encoding="utf-8") as f:
        paragraphs = deb822_paragraphs(f.read())
    header, rest = paragraphs[0], paragraphs[1:]
    check(header.get("Format") == "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
          "copyright is in the machine-readable format")
    files = [p for p in rest if "Files" in p]
    # A stand-alone License paragraph: the short name, then the text, with
    # "." for an empty line.
    texts = {}
    for p in rest:
        if "License" in p and "Files" not in p:
            name, _, body = p["License"].partition("\n")
            texts[name] = words(" ".join(l for l in body.splitlines() if l.strip() != "."))
    check(files and files[0]["Files"] == "*" and all(p.get("Copyright") for p in files),
          "copyright: every Files paragraph has a Copyright, the first for *")
    used = {p.get("License", "") for p in files}
    check(used and all(texts.get(name) for name in used),
          "copyright: each licence named has its text (%s)" % " ".join(sorted(used)))
    with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
        licence = f.read()
    grant = words(licence[licence.index("Permission is hereby granted"):])
    check(grant == texts.get("Expat"), "copyright: the Expat text is the grant in LICENSE")
    check("Copyright (c) 2026 the Vornquist developers" in licence, "LICENSE names its holders")


def check_changelog(deb, tree):
    path = os.path.join(tree, "usr/share/doc", PACKAGE, "changelog.gz")
    if not check(os.path.isfile(path), "/usr/share/doc/%s/changelog.gz in the package" % PACKAGE):
        return
    r = run(["sh", "-c", 'gzip -dc "$1" | dpkg-parsechangelog -l - -S Version', "sh", path])
    check(r.returncode == 0 and r.stdout.strip() == control_field(deb, "Version"),
          "the changelog's newest entry is version %s (%s%s)"
          % (control_field(deb, "Version"), r.stdout.strip(), r.stderr.strip()))
