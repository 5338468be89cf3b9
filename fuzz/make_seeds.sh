#!/usr/bin/env bash
# Remakes the seed corpora in fuzz/corpus/ with real tools: ImageMagick for images, Python's
# msgpack and json modules for records and caches, the XMP writer of the profile tests, and the
# plug-in's own preset lists and preset writer from a finished build (BUILD_DIR, default build).
# Seeds that a fuzz run found (crash inputs kept after a mend) are left as they are.
# Needs: convert, python3 with msgpack, a built tree with the states test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
C=fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p $C/fuzz_base64 $C/fuzz_pack $C/fuzz_image $C/fuzz_records $C/fuzz_preset $C/fuzz_preset_list \
  $C/fuzz_xmp $C/fuzz_lut_cache $C/fuzz_binary_cache $C/fuzz_host_image

# Images: a LUT-shaped PNG (8 x 8, one 2^3 tile row) and the other forms the decoder meets.
convert -strip -define png:exclude-chunks=date,time -size 8x8 gradient:red-blue "$work/lut.png"
convert -strip -define png:exclude-chunks=date,time -size 4x3 xc:gray50 -depth 16 -alpha on "$work/rgba16.png"
convert -strip -define png:exclude-chunks=date,time -size 5x2 gradient: -colorspace Gray -depth 8 "$work/gray.png"
convert -strip -size 3x3 gradient:orange-purple "$work/small.jpg"
convert -strip -define png:exclude-chunks=date,time -size 2x2 xc:green "$work/small.bmp"
convert -strip -define png:exclude-chunks=date,time -size 2x2 xc:navy "$work/small.ppm"
convert -strip -define png:exclude-chunks=date,time -size 2x2 xc:white -depth 32 -define quantum:format=floating-point "$work/float.pfm"

/usr/bin/python3 - "$work" "$C" <<'PY'
import base64, json, struct, sys
import msgpack

work, C = sys.argv[1], sys.argv[2]
def put(target, name, data):
    open("%s/%s/%s" % (C, target, name), "wb").write(data)
def img(name):
    return open("%s/%s" % (work, name), "rb").read()
def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
    return h

# Images: the first byte picks the pixel format (8-bit, 16-bit, float, half, 32-bit integer).
for i, name in enumerate(["lut.png", "rgba16.png", "gray.png", "small.jpg", "small.bmp", "small.ppm", "float.pfm"]):
    put("fuzz_image", name.replace(".", "-"), bytes([i % 5]) + img(name))

# Packs: as the build-time generators write them.
def pack(files):
    out = b"TSRNPACK" + struct.pack("<II", 1, len(files))
    offset = len(out) + sum(4 + len(n) + 16 for n, _ in files)
    index, data = b"", b""
    for name, body in files:
        index += struct.pack("<I", len(name)) + name + struct.pack("<QQ", offset + len(data), len(body))
        data += body
    return out + index + data
put("fuzz_pack", "two-images", pack([(b"dust/0001.png", img("gray.png")), (b"hair/0001.png", img("lut.png"))]))
put("fuzz_pack", "empty", pack([]))

# Base64: plain, wrapped at 76 with CR LF, padded, and with blanks from re-indented XMP.
raw = img("lut.png")
put("fuzz_base64", "plain", base64.b64encode(raw))
put("fuzz_base64", "wrapped", base64.encodebytes(raw).replace(b"\n", b"\r\n"))
put("fuzz_base64", "indented", b"\n   ".join(base64.b64encode(raw)[i:i + 60] for i in range(0, 200, 60)))
put("fuzz_base64", "padding", b"QQ==\nQUI=")

# Catalogue records, as the profile fetcher writes the "data" column.
film = {"id": "kodak-vision3-250d", "url": "https://example.invalid/k.xmp", "file_size": 81234, "revision": 7,
        "updated_at": 1700000000, "local_path": "/LUTs/film/kodak.xmp", "caption": "Vision3 250D",
        "description": "daylight negative", "author": "lab", "maintainer": "lab", "tags": "color,negative",
        "is_published": True, "is_photo_enabled": True, "is_video_enabled": False, "download_count": 12,
        "datetime": 1690000000, "ISO_index": 3, "expand_mode": 1, "expand_impact": 0.25, "color_type": 1,
        "film_type": 2, "exports": {"count": 2, "files": 3}}
camera = {"id": "sony-fx3-slog3", "caption": "FX3 S-Log3", "revision": 2, "local_path": "/LUTs/camera/fx3.xmp",
          "vendor_id": "sony", "model_id": "fx3", "format_id": "slog3", "is_published": True}
put("fuzz_records", "film-profile", msgpack.packb(film))
put("fuzz_records", "camera-profile", msgpack.packb(camera))
put("fuzz_records", "vendor", msgpack.packb({"id": "sony", "name": "Sony", "caption": "Sony", "description": ""}))
put("fuzz_records", "model", msgpack.packb({"id": "fx3", "name": "FX3", "formats": ["slog3", "hlg"], "vendor_id": "sony"}))
put("fuzz_records", "float-revision", msgpack.packb({"id": "x", "revision": 7.5, "file_size": -1}, use_bin_type=True))

# LUT caches: ".meta" text, then each image file, split by "\n--clut--\n"; first byte even is the
# camera form (one image), odd the film form (three).
sep = b"\n--clut--\n"
def meta(images, count):
    root = {"meta": [{"key": "Xmp.Tessaran.clutAttributes.undo[1]/rdf:nsid", "type_id": 65541, "value": "sony-slog3"}],
            "clut_sizes": [len(i) for i in images], "source": {"size": 1234, "mtime_ns": 1700000000000000000}}
    if count: root["lut_count"] = len(images)
    return json.dumps(root, separators=(",", ":")).encode()
lut = img("lut.png")
put("fuzz_lut_cache", "camera", b"\0" + meta([lut], False) + sep + lut)
put("fuzz_lut_cache", "film", b"\1" + meta([lut] * 3, True) + sep + sep.join([lut] * 3))

# Program-binary caches for the key of fuzz_binary_cache.cpp (first byte even: the file as it
# lies on disk); first byte odd: "device|options|payload" for the writer.
def cache_file(payload, source_hash=0x5eed5eed5eed5eed, device=b"cpu-fuzz-device", driver=b"PoCL 3.1",
               options=b"-cl-std=CL3.0", used=b"-cl-std=CL3.0"):
    s = lambda t: struct.pack("<I", len(t)) + t
    return (b"TSRNCLB1" + struct.pack("<IIQQQ", 1, 0, len(payload), fnv1a(payload), source_hash) + s(device) + s(driver)
            + s(options) + s(used) + payload)
elf = b"\x7fELF" + bytes(range(60))
put("fuzz_binary_cache", "intact", b"\0" + cache_file(elf))
put("fuzz_binary_cache", "stale-driver", b"\0" + cache_file(elf, driver=b"PoCL 6.0"))
put("fuzz_binary_cache", "writer", b"\1cpu-fuzz-device|-cl-std=CL3.0 -cl-fast-relaxed-math|" + elf)

# Host images: device-buffer flag, then source and output (flags; 8-bit bounds and 16-bit row
# bytes, or with flag bit 1 four 32-bit bounds and 32-bit row bytes).
def small(x1, y1, x2, y2, row, flags=0):
    return struct.pack("<Bbbbbh", flags, x1, y1, x2, y2, row)
def full(x1, y1, x2, y2, row, flags=1):
    return struct.pack("<Biiiii", flags, x1, y1, x2, y2, row)
put("fuzz_host_image", "packed", b"\0" + small(0, 0, 8, 4, 128) * 2)
put("fuzz_host_image", "padded-bottom-up", b"\0" + small(-3, 2, 5, 9, -160) * 2)
put("fuzz_host_image", "device-padded", b"\1" + small(0, 0, 16, 2, 512) * 2)
put("fuzz_host_image", "large-bounds", b"\0" + full(-2**31, 0, 2**31 - 1, 1, 2**31 - 1) * 2)
put("fuzz_host_image", "uhd", b"\0" + full(0, 0, 3840, 2160, 3840 * 16) * 2)
PY

# LUT files: XMP packets of a camera and a film profile written by the profile tests' writer.
png="$work/lut.png"
cat > "$work/camera.json" <<JSON
{"path": "$work/camera.xmp", "attributes": "clutAttributes",
 "values": {"nsid": "sony-slog3", "nsvendor": "sony", "nsmodel": "fx3"}, "images": ["$png"]}
JSON
cat > "$work/film.json" <<JSON
{"path": "$work/film.xmp", "values": {"nsid": "kodak", "nscaption": "Vision3 & <250D>"},
 "images": ["$png", "$png", "$png"], "qualified": false, "wrap": true}
JSON
/usr/bin/python3 tests/profiles/data/make_xmp.py "$work/camera.json"
/usr/bin/python3 tests/profiles/data/make_xmp.py "$work/film.json"
{ printf '\0'; cat "$work/camera.xmp"; } > $C/fuzz_xmp/camera
{ printf '\1'; cat "$work/film.xmp"; } > $C/fuzz_xmp/film

# Preset lists of the bundle (the first byte picks the list type) and preset files written by
# the plug-in's own writer (the states suite writes the default document).
lists="$BUILD_DIR/bundles/TessaranQuillmarshGrainFullOpenCL_x86_64_v7.ofx.bundle/Contents/Resources/profiles"
i=0
for kind in grain halation bloom film_breath gate_weave damage; do
  for file in "$lists/$kind"/index_*.json; do
    { printf "\\$(printf '%03o' $i)"; cat "$file"; } > "$C/fuzz_preset_list/$(basename "$(dirname "$file")")-$(basename "$file" .json)"
  done
  i=$((i + 1))
done
TMPDIR="$work" "$BUILD_DIR/tests/tests_states" --gtest_filter='StateJson.DefaultDocument*' > /dev/null
cp "$work/states_layout/default.tspreset" $C/fuzz_preset/default.tspreset
echo "seeds written to $C"
