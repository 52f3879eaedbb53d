"""The reading of two .deb files that check-package's reproducibility
comparison does: each kind of difference between two packages is named as
the comparison names it, on small packages made here (an ar archive of
debian-binary and two gzipped tar archives, as dpkg-deb writes them)."""

import gzip
import io
import os
import tarfile
import tempfile
import unittest

from checks import debfile


def entry(name, data=None, mode=None, mtime=1700000000):
    """A tar entry: a file with DATA (mode 644), or a directory (755) when
    DATA is None."""
    if mode is None:
        mode = 0o755 if data is None else 0o644
    return {"name": name, "data": data, "mode": mode, "mtime": mtime}


def tar_gz(entries, gzip_mtime=0):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for e in entries:
            info = tarfile.TarInfo(e["name"])
            info.mode, info.mtime = e["mode"], e["mtime"]
            if e["data"] is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(e["data"])
                tar.addfile(info, io.BytesIO(e["data"]))
    return gzip.compress(out.getvalue(), mtime=gzip_mtime)


def ar(members):
    """An ar archive of (name, body, mode) members, each padded to an even length."""
    out = b"!<arch>\n"
    for name, body, mode in members:
        out += ("%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (name, 1700000000, 0, 0, mode, len(body))).encode()
        out += body + (b"\n" if len(body) % 2 else b"")
    return out


DATA = [entry("./usr/"), entry("./usr/bin/"), entry("./usr/bin/vornquist", b"#!/bin/sh\n", 0o755),
        entry("./usr/share/"), entry("./usr/share/vornquist.6.gz", b"page")]


def deb(data=DATA, data_gzip_mtime=0, data_mode="100644", extra=()):
    # "2.0\n" and the control archive are of odd and even lengths in turn,
    # so the reader has to skip the padding to find the next member.
    return ar([("debian-binary", b"2.0\n", "100644"),
               ("control.tar.gz", tar_gz([entry("./control", b"Package: vornquist\n")]), "100644"),
               ("data.tar.gz", tar_gz(data, data_gzip_mtime), data_mode)] + list(extra))


def changed(index, **fields):
    """DATA with the fields of entry INDEX changed."""
    data = [dict(e) for e in DATA]
    data[index].update(fields)
    return data


class PackageDifferences(unittest.TestCase):
    def differences(self, first, second):
        with tempfile.TemporaryDirectory() as d:
            paths = [os.path.join(d, n) for n in ("a.deb", "b.deb")]
            for path, body in zip(paths, (first, second)):
                with open(path, "wb") as f:
                    f.write(body)
            return debfile.package_differences(*paths)

    def test_each_difference_is_named(self):
        cases = [
            ("a file's contents", deb(changed(2, data=b"#!/bin/bash")),
             ["data.tar.gz: ./usr/bin/vornquist: size 10 / 11, contents"]),
            ("contents of the same size", deb(changed(4, data=b"PAGE")),
             ["data.tar.gz: ./usr/share/vornquist.6.gz: contents"]),
            ("a directory's mode", deb(changed(3, mode=0o700)),
             ["data.tar.gz: ./usr/share: mode 755 / 700"]),
            ("a file's time", deb(changed(2, mtime=1700000001)),
             ["data.tar.gz: ./usr/bin/vornquist: time 1700000000 / 1700000001"]),
            ("an entry only in the second", deb(DATA + [entry("./usr/share/extra", b"x")]),
             ["data.tar.gz: ./usr/share/extra: only in the second package"]),
            ("an entry only in the first", deb(DATA[:-1]),
             ["data.tar.gz: ./usr/share/vornquist.6.gz: only in the first package"]),
            ("the entries' order", deb(DATA[:3] + DATA[4:] + DATA[3:4]),
             ["data.tar.gz: the entries are in another order"]),
            ("the gzip header alone", deb(data_gzip_mtime=1700000000),
             ["data.tar.gz: contents (the compressed stream, the tar in it is the same)"]),
            ("a member's mode in the ar header", deb(data_mode="100600"),
             ["data.tar.gz: the archive header's mode 100644 / 100600"]),
            ("a member more", deb(extra=[("_extra", b"odd", "100644")]),
             ["the packages hold other members: debian-binary control.tar.gz data.tar.gz"
              " / debian-binary control.tar.gz data.tar.gz _extra"]),
            ("not an ar archive", b"not a package",
             ["the packages are not both ar archives"]),
        ]
        for what, second, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.differences(deb(), second), expected)

    def test_a_member_that_is_no_tar_is_named_by_its_bytes(self):
        first = ar([("debian-binary", b"2.0\n", "100644"), ("data.tar.zst", b"abc", "100644")])
        second = ar([("debian-binary", b"2.0\n", "100644"), ("data.tar.zst", b"abd", "100644")])
        self.assertEqual(self.differences(first, second), ["data.tar.zst: contents (the bytes)"])


if __name__ == "__main__":
    unittest.main()
