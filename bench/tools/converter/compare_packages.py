#!/usr/bin/python3
"""Compares two converter packages of the same input entry by entry and record by record.

Node identities are fresh for every run and the cells are written in whatever order the
threads finish them, so identities are replaced by labels drawn from the records themselves
(cell address and content) before anything is compared. Every other byte must be the same,
except that vertex normals may differ by float rounding (the reader's normals already do
between two runs of one program on one file): they are compared within --normal-tolerance
(default 1e-5; 0 demands equal bytes). The border document numbers cells in the order the
threads reach them, so only its size is compared.

Usage: /usr/bin/python3 bench/tools/converter/compare_packages.py first.zvm second.zvm
Exit status 0 when the packages match, 1 otherwise (the first differences are printed).
"""
import hashlib
import re
import struct
import sys
import zipfile

HEADER = struct.Struct("<8s16sHiiiii6d")


def records(blob):
    """(identity, level, body without identity) for every record of a mesh resource."""
    out = []
    at = 0
    while at < len(blob):
        magic, ident, lod, itype, np_, nn, nt, ni, *box = HEADER.unpack_from(blob, at)
        end = at + HEADER.size
        while blob[end:end + 2] != b"\0\0":
            end += 2
        end += 2
        (depth,) = struct.unpack_from("<i", blob, end)
        end += 4 + depth
        cell = blob[end - depth:end]
        normals = (end + np_ * 12, end + np_ * 12 + nn * 12)
        end += np_ * 12 + nn * 12 + nt * 8 + ni * 2
        body = blob[at:at + 8] + blob[at + 24:normals[0]] + blob[normals[1]:end]
        values = struct.unpack_from("<%df" % (nn * 3), blob, normals[0])
        out.append((ident, lod, cell, body, values))
        at = end
    return out


def canonical(path):
    archive = zipfile.ZipFile(path)
    entries = {}
    recs = []
    for name in sorted(archive.namelist()):
        data = archive.read(name)
        if name.startswith("mesh/"):
            recs.extend(records(data))
        else:
            entries[name] = data
    # A node's label: its cell and the content of its full-resolution record.
    labels = {}
    for ident, lod, cell, body, _ in recs:
        if lod == 15:
            labels.setdefault(ident, []).append(hashlib.sha1(cell + body).hexdigest())
    for ident in labels:
        if len(labels[ident]) != 1:
            sys.exit("%s: identity %s names %d full records" % (path, ident.hex(), len(labels[ident])))
        labels[ident] = labels[ident][0]
    meshes = {(labels.get(ident, "?"), lod, hashlib.sha1(body).hexdigest()): normals
              for ident, lod, _, body, normals in recs}
    # Identities also appear in the side documents, in binary and as text.
    out = {}
    for name, data in entries.items():
        for ident, label in labels.items():
            data = data.replace(ident, label[:16].encode())
        data = re.sub(rb"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", b"<uuid>", data)
        if name.endswith(".borders"):
            data = len(data)
        out[name] = data
    return meshes, out


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--normal-tolerance=")]
    tolerance = 1e-5
    for a in sys.argv[1:]:
        if a.startswith("--normal-tolerance="):
            tolerance = float(a.split("=", 1)[1])
    if len(args) != 2:
        sys.exit(__doc__)
    first, second = canonical(args[0]), canonical(args[1])
    same = True
    a, b = set(first[0]), set(second[0])
    if a != b:
        same = False
        print("mesh records differ: %d only in the first, %d only in the second (of %d / %d)"
              % (len(a - b), len(b - a), len(a), len(b)))
    else:
        worst = 0.0
        for key in a:
            n1, n2 = first[0][key], second[0][key]
            worst = max([worst] + [abs(x - y) for x, y in zip(n1, n2)])
        if worst > tolerance or (tolerance == 0 and worst > 0):
            same = False
        print("mesh records: %d, same apart from normals; largest normal difference %.3g" % (len(a), worst))
    names = sorted(set(first[1]) | set(second[1]))
    for name in names:
        if name.startswith("mesh/"):
            continue
        if first[1].get(name) != second[1].get(name):
            same = False
            print("entry differs: %s" % name)
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
