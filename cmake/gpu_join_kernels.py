#!/usr/bin/env python3
"""Joins the OpenCL C sources into program texts and embeds them as C++ data.

Every *.cl file under the given folders that defines a kernel is the root of its own stage
program: the file with its includes expanded. Every `#include "path/from/repo/root.cl"` line is
replaced by that file (expanded the same way) the first time the program meets it and dropped
afterwards. A device then compiles only the stages a frame uses.

A groups file lists kernel files joined into one program instead (lines "GROUP FILE", "#"
comments): the group is a program named GROUP, its files joined in the listed order, each
include once, and it owns the kernels of all of them.

The whole text is made too (the root file, then every other *.cl file in sorted path order,
each included once): library-path programs and tests build on it.

`#line` markers keep compiler messages pointing at the real files. The texts are stored as
pieces (a file's lines between two includes), each piece once, and every program as its list of
pieces; the module puts a program together the first time it is asked for.

usage: gpu_join_kernels.py REPO_ROOT ROOT_FILE OUT_CL OUT_CPP GROUPS_FILE FOLDER...
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+\.cl)"\s*$')
# A kernel definition: `__kernel void name(` or `kernel void name(`, attributes allowed between.
KERNEL = re.compile(r'(?:^|\s)(?:__)?kernel\b[^;{(]*?\bvoid\s+(\w+)\s*\(')


class Joiner:
    def __init__(self, repo):
        self.repo = repo
        self.files = {}  # rel -> lines
        self.pieces = []  # piece texts, each once
        self.piece_ids = {}

    def lines(self, rel, origin):
        if rel not in self.files:
            path = os.path.join(self.repo, rel)
            if not os.path.isfile(path):
                sys.exit(f"kernel source join: {origin} includes missing file {rel}")
            with open(path, encoding="utf-8") as f:
                self.files[rel] = f.read().splitlines()
        return self.files[rel]

    def piece(self, text):
        if text not in self.piece_ids:
            self.piece_ids[text] = len(self.pieces)
            self.pieces.append(text)
        return self.piece_ids[text]

    def program(self, roots):
        """The piece list of the text made of the given root files, each file included once."""
        seen = set()
        out = []

        def expand(rel, chain):
            rel = os.path.normpath(rel).replace(os.sep, "/")
            if rel in seen:
                return
            lines = self.lines(rel, chain[-1] if chain else "(root)")
            seen.add(rel)
            current = [f'#line 1 "{rel}"\n']
            for number, line in enumerate(lines, start=1):
                m = INCLUDE.match(line)
                if m:
                    out.append(self.piece("".join(current)))
                    expand(m.group(1), chain + [rel])
                    current = [f'#line {number + 1} "{rel}"\n']
                else:
                    current.append(line + "\n")
            out.append(self.piece("".join(current)))

        for root in roots:
            expand(root, [])
        return out

    def text(self, piece_list):
        return "".join(self.pieces[i] for i in piece_list)


def logical_lines(lines):
    """The file's lines without comments, continuation lines joined."""
    text = re.sub(r"/\*.*?\*/", " ", "\n".join(lines), flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return text.replace("\\\n", " ").split("\n")


def kernels_of(lines):
    """Kernels a file defines: directly, or through a macro of its own whose parameter names
    the kernel (`#define MAKE(NAME, OP) __kernel void NAME(...)` used as `MAKE(kernel_x, f)`)."""
    names = []
    makers = {}
    for line in logical_lines(lines):
        d = re.match(r"^\s*#\s*define\s+(\w+)\(([^)]*)\)(.*)$", line)
        if d:
            params = [p.strip() for p in d.group(2).split(",")]
            k = KERNEL.search(d.group(3))
            if k and k.group(1) in params:
                makers[d.group(1)] = params.index(k.group(1))
            continue
        k = KERNEL.match(line)
        if k:
            names.append(k.group(1))
            continue
        for maker, position in makers.items():
            for args in re.findall(r"\b" + maker + r"\s*\(([^)]*)\)", line):
                names.append(args.split(",")[position].strip())
    return names


def read_groups(path, files):
    """GROUP -> its kernel files in the listed order; every file must be a kernel file."""
    groups = {}
    seen = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, start=1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            if len(parts) != 2 or parts[1] not in files or parts[1] in seen or parts[0] in files:
                sys.exit(f"kernel source join: {path}:{number}: not GROUP FILE with a new kernel file: {line}")
            seen.add(parts[1])
            groups.setdefault(parts[0], []).append(parts[1])
    return groups


def c_string_rows(data):
    rows = []
    for i in range(0, len(data), 24):
        rows.append(",".join(str(b) for b in data[i:i + 24]))
    return ",\n".join(rows) + (",\n" if rows else "")


def main():
    repo, root, out_cl, out_cpp, groups_file = sys.argv[1:6]
    folders = sys.argv[6:]
    joiner = Joiner(repo)

    files = []
    for folder in folders:
        base = os.path.join(repo, folder)
        for dirpath, _, names in os.walk(base):
            for name in names:
                if name.endswith(".cl"):
                    files.append(os.path.relpath(os.path.join(dirpath, name), repo).replace(os.sep, "/"))
    files = sorted(set(files))

    whole = joiner.program([root] + files)

    groups = read_groups(groups_file, files)
    group_of = {rel: group for group, members in groups.items() for rel in members}

    # Stage programs: one per file that defines kernels, or one per group. A kernel belongs to
    # the program of the file that defines it, even where another stage includes that file.
    programs = []
    owner = {}
    for rel in files:
        names = kernels_of(joiner.lines(rel, "(root)"))
        if not names:
            if rel in group_of:
                sys.exit(f"kernel source join: {rel} of group {group_of[rel]} defines no kernel")
            continue
        for name in names:
            if name in owner:
                sys.exit(f"kernel source join: kernel {name} defined in {owner[name]} and {rel}")
            owner[name] = group_of.get(rel, rel)
        if rel not in group_of:
            programs.append((rel, joiner.program([rel]), names))
    for group, members in groups.items():
        names = [name for rel in members for name in kernels_of(joiner.lines(rel, "(root)"))]
        programs.append((group, joiner.program(members), names))
    programs.sort(key=lambda program: program[0])

    write_if_changed(out_cl, joiner.text(whole).encode("utf-8"))

    blob = bytearray()
    offsets = []
    for text in joiner.pieces:
        data = text.encode("utf-8")
        offsets.append((len(blob), len(data)))
        blob += data

    piece_lists = []
    program_rows = []
    for rel, piece_list, _ in programs:
        program_rows.append(f'    {{"{rel}", {len(piece_lists)}, {len(piece_list)}}}')
        piece_lists += piece_list
    whole_start = len(piece_lists)
    piece_lists += whole
    index = {rel: i for i, (rel, _, _) in enumerate(programs)}
    kernel_rows = [f'    {{"{name}", {index[owner[name]]}}}' for name in sorted(owner)]

    cpp = (
        "// Generated by cmake/gpu_join_kernels.py from the *.cl sources. Do not edit.\n"
        '#include "gpu/KernelSourceData.h"\n\n'
        "namespace tessaran::generated {\n"
        f"extern const unsigned char kSourcePieceText[{len(blob) + 1}] = {{\n"
        + c_string_rows(blob)
        + "0};\n"
        "extern const SourcePiece kSourcePieces[] = {\n"
        + ",\n".join(f"    {{{o}, {n}}}" for o, n in offsets)
        + "};\n"
        f"extern const std::size_t kSourcePieceCount = {len(offsets)};\n"
        "extern const std::uint32_t kPieceLists[] = {\n"
        + c_string_rows(piece_lists)
        + "0};\n"
        "extern const StageProgram kStagePrograms[] = {\n"
        + ",\n".join(program_rows)
        + "};\n"
        f"extern const std::size_t kStageProgramCount = {len(programs)};\n"
        f"extern const StageProgram kWholeProgram = {{\"{root}\", {whole_start}, {len(whole)}}};\n"
        "extern const KernelStage kKernelStages[] = {\n"
        + ",\n".join(kernel_rows)
        + "};\n"
        f"extern const std::size_t kKernelStageCount = {len(owner)};\n"
        "}  // namespace tessaran::generated\n"
    )
    write_if_changed(out_cpp, cpp.encode("utf-8"))


def write_if_changed(path, content):
    try:
        with open(path, "rb") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


if __name__ == "__main__":
    main()
