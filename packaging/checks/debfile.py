"""Reading a .deb: the members of its outer ar archive and the tar
archives in them, and the differences between two packages, member by
member and entry by entry, in words; and the paths a package holds."""

import gzip
import hashlib
import io
import lzma
import tarfile

from .common import run


def ar_members(data):
    """(name, header fields, body) of each member of an ar archive."""
    if not data.startswith(b"!<arch>\n"):
        return None
    members, pos = [], 8
    while pos + 60 <= len(data):
        header = data[pos:pos + 60]
        name = header[0:16].decode(errors="replace").strip().rstrip("/")
        size = int(header[48:58].decode().strip() or 0)
        fields = {"time": header[16:28].strip(), "owner": header[28:34].strip(),
                  "group": header[34:40].strip(), "mode": header[40:48].strip()}
        members.append((name, fields, data[pos + 60:pos + 60 + size]))
        pos += 60 + size + size % 2
    return members


def unpack_tar(name, body):
    """The tar archive inside a member, or None when it is not one Python reads."""
    try:
        if name.endswith(".gz"):
            body = gzip.decompress(body)
        elif name.endswith(".xz"):
            body = lzma.decompress(body)
        elif not name.endswith(".tar"):
            return None
        return tarfile.open(fileobj=io.BytesIO(body))
    except (OSError, EOFError, lzma.LZMAError, tarfile.TarError):
        return None


def tar_differences(member, first, second):
    """Lines naming each entry of two tar archives that differs, and how."""
    lines = []
    a, b = first.getmembers(), second.getmembers()
    names_a, names_b = [m.name for m in a], [m.name for m in b]
    for n in sorted(set(names_a) - set(names_b)):
        lines.append("%s: %s: only in the first package" % (member, n))
    for n in sorted(set(names_b) - set(names_a)):
        lines.append("%s: %s: only in the second package" % (member, n))
    common = [n for n in names_a if n in set(names_b)]
    if common != [n for n in names_b if n in set(names_a)]:
        lines.append("%s: the entries are in another order" % member)
    by_name = {m.name: m for m in b}
    for entry in a:
        other = by_name.get(entry.name)
        if other is None:
            continue
        what = []
        for field in ("type", "mode", "uid", "gid", "uname", "gname", "mtime", "linkname", "size"):
            x, y = getattr(entry, field), getattr(other, field)
            if x != y:
                shown = (lambda v: "%o" % v) if field == "mode" else repr
                what.append("%s %s / %s" % ("time" if field == "mtime" else field, shown(x), shown(y)))
        if entry.isfile() and other.isfile():
            if hashlib.sha256(first.extractfile(entry).read()).digest() != \
                    hashlib.sha256(second.extractfile(other).read()).digest():
                what.append("contents")
        if what:
            lines.append("%s: %s: %s" % (member, entry.name, ", ".join(what)))
    return lines


def package_differences(first, second):
    """Lines naming the members of two .deb files that differ."""
    with open(first, "rb") as f:
        a = ar_members(f.read())
    with open(second, "rb") as f:
        b = ar_members(f.read())
    if a is None or b is None:
        return ["the packages are not both ar archives"]
    lines = []
    if [m[0] for m in a] != [m[0] for m in b]:
        lines.append("the packages hold other members: %s / %s"
                     % (" ".join(m[0] for m in a), " ".join(m[0] for m in b)))
    for (name, fields, body), (_, other_fields, other_body) in zip(a, b):
        for field in sorted(fields):
            if fields[field] != other_fields[field]:
                lines.append("%s: the archive header's %s %s / %s"
                             % (name, field, fields[field].decode(), other_fields[field].decode()))
        if body == other_body:
            continue
        ta, tb = unpack_tar(name, body), unpack_tar(name, other_body)
        inner = tar_differences(name, ta, tb) if ta and tb else []
        lines += inner or ["%s: contents (the %s)" % (name, "compressed stream, the tar in it is the same"
                                                      if ta and tb else "bytes")]
    return lines or ["the packages' bytes differ, though no member does"]


def package_contents(deb):
    """The paths the package holds: (files and links, directories)."""
    r = run(["dpkg-deb", "--fsys-tarfile", deb], capture_output=True, text=False)
    listing = run(["tar", "-t"], input=r.stdout, capture_output=True, text=False).stdout.decode()
    files, dirs = [], []
    for entry in listing.splitlines():
        path = "/" + entry.lstrip("./")
        if entry.endswith("/"):
            if path != "/":
                dirs.append(path.rstrip("/"))
        else:
            files.append(path)
    return files, dirs
