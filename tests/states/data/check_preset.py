#!/usr/bin/env python3
"""Independent check of a default preset document: parses it with Python's json, rejects
duplicate keys, and compares the key order of every object with the published layout."""
import json
import sys

RV = ["value", "min", "max"]
CLUT = ["id", "is_exist", "normalize", "id_hash", "local_path", "cache_dir_path", "storage_dir_path",
        "path_hash", "cache_dir_hash", "storage_dir_hash"]
V = "cereal_class_version"


def film_profile(first):
    return ([V] if first else []) + ["enabled", "iso_index", "compression_impact", "compression_enabled",
                                     "profile", "compensate_paper"]


def patch(first):
    return ([V] if first else []) + ["enabled", "id", "name", "amount", "opacity", "scale", "size_balance",
                                     "negative_balance", "chromaticity"]


# path -> expected keys, in order. Paths use "/" and array indices.
LAYOUT = {
    "": ["state"],
    "state": [V, "enabled", "input", "film", "expand", "print_options", "grain_options", "bloom_options",
              "halation_options", "vignette_options", "film_breath", "gate_weave", "output", "export_options",
              "film_compression", "film_damage", "overscan", "seed"],
    "state/input": [V, "enabled", "space.type", "space.id", "space.name", "space.expandable",
                    "space.transform_func.is_identity", "space.transform_lut.is_identity", "camera",
                    "ca_reduction", "wb", "precision_half", "space_active", "developer"],
    "state/input/camera": [V, "enabled", "profile", "exposure"],
    "state/input/camera/profile": CLUT,
    "state/input/camera/exposure": [V, "enabled", "compensation", "min", "max", "delim"],
    "state/input/ca_reduction": [V, "enabled", "basic_size", "amount", "details"],
    "state/input/wb": [V, "temperature", "tint"],
    "state/input/developer": [V, "enabled", "contrast", "midtone_point", "color_contrast", "color_boost"],
    "state/film": film_profile(True),
    "state/film/profile": CLUT,
    "state/expand": [V, "enabled", "auto_enabled", "blacks", "whites", "value.mode", "value.impact", "clipping"],
    "state/expand/clipping": [V, "low", "high"],
    "state/print_options": [V, "enabled", "print_density", "exposure", "tonal_contrast", "color_density",
                            "saturation", "print_film_emulation", "print_model", "color_head",
                            "cineon_print_space", "print_media", "toning"],
    "state/print_options/color_head": [V, "enabled", "yellow", "magenta", "cyan", "preserve_exposure", "blending",
                                       "preserve_density", "colors_gang"],
    "state/print_options/color_head/blending": [V, "mode", "opacity"],
    "state/print_options/print_media": film_profile(False),
    "state/print_options/print_media/profile": CLUT,
    "state/print_options/toning": [V, "enabled", "shadows", "midtones", "highlights"],
    "state/grain_options": [V, "scale", "enabled", "canvas_size", "amount", "shadows", "midtones", "highlights",
                            "color", "cluster_size", "rotation", "is_colored", "is_clustered",
                            "resolution_factor", "resolution_type", "type"],
    "state/grain_options/canvas_size": ["width", "height"],
    "state/bloom_options": [V, "enabled", "mask_view", "basic_size", "lights_mask_level", "edges_mask", "bloom",
                            "falloff", "saturation", "impact"],
    "state/bloom_options/mask_view": ["mode", "level"],
    "state/bloom_options/edges_mask": ["edge_radius", "edge_width", "edge_strength", "details_radius"],
    "state/bloom_options/bloom": ["thresholds", "diffusion_amount", "brightness_amplify", "inverse_mask"],
    "state/bloom_options/bloom/thresholds": ["upper_value", "min", "max"],
    "state/bloom_options/bloom/inverse_mask": ["edge_radius"],
    "state/halation_options": [V, "enabled", "basic_size", "mask_view", "exposure", "local_diffusion", "hue",
                               "power", "blue_compensation", "global_diffusion", "opacity", "smoothness"],
    "state/halation_options/mask_view": ["mode", "level"],
    "state/halation_options/exposure": ["threshold", "low", "high"],
    "state/vignette_options": [V, "enabled", "mask_view", "gradient", "exposure", "position", "ratio", "opacity"],
    "state/vignette_options/mask_view": ["mode", "level"],
    "state/vignette_options/position": ["coord", "in_progress"],
    "state/vignette_options/position/coord": ["value0", "value1"],
    "state/film_breath": [V, "enabled", "period", "length", "exposure", "contrast", "color", "impact"],
    "state/film_breath/exposure": [V, "impact"],
    "state/film_breath/contrast": ["impact"],
    "state/film_breath/color": ["impact"],
    "state/gate_weave": [V, "enabled", "auto_zoom", "period", "length", "scale", "translate_x", "translate_y",
                         "angle", "translate_curve_x", "translate_curve_y", "rotate", "impact"],
    "state/gate_weave/translate_curve_x": ["impact"],
    "state/gate_weave/translate_curve_y": ["impact"],
    "state/gate_weave/rotate": ["impact"],
    "state/output": [V, "false_colors", "opacity", "space_active", "clipping_colors"],
    "state/output/false_colors": [V, "enabled", "scale_enabled"],
    "state/output/clipping_colors": [V, "enabled"],
    "state/export_options": [V, "options.resolution", "enabled.grain", "enabled.bloom", "enabled.halation",
                             "enabled.vignette", "enabled.auto_expand", "enabled.film_breath", "enabled.gate_weave",
                             "enabled.camera_profile", "enabled.film_damage", "enabled.film_compression",
                             "enabled.developer", "enabled.overscan"],
    "state/film_compression": [V, "enabled", "impact", "white_point", "range", "color_density"],
    "state/film_damage": [V, "enabled", "opacity", "chromaticity", "total_amount", "period", "length",
                          "period_jitter", "damage_types", "amount_jitter", "freeze"],
    "state/film_damage/damage_types/0": patch(True),
    "state/film_damage/damage_types/1": patch(False),
    "state/film_damage/damage_types/2": patch(False),
    "state/overscan": [V, "enabled", "id", "gate_shape_id", "scale", "gate_defocus", "exposure", "static_gate",
                       "perforation_mode", "flip", "lens_zoom", "offset_x", "offset_y", "film_orientation"],
}

VALUES = {
    "state/cereal_class_version": 8, "state/seed": 1, "state/enabled": True,
    "state/input/space.id": "rec_709_g22", "state/input/space.name": "Rec.709", "state/input/space.type": 0,
    "state/input/space.expandable": False, "state/input/precision_half": True,
    "state/input/camera/profile/id_hash": 18446744073709551615,
    "state/input/camera/profile/path_hash": 14695981039346656037,
    "state/input/camera/profile/is_exist": False,
    "state/film/cereal_class_version": 3, "state/film/compression_enabled": True,
    "state/print_options/print_media/compression_enabled": False,
    "state/print_options/print_model": 200, "state/print_options/print_density": 4.0,
    "state/input/camera/exposure/cereal_class_version": 0,
    "state/print_options/color_head/blending/cereal_class_version": 0,
    "state/expand/clipping/cereal_class_version": 1,
    "state/grain_options/resolution_factor/min": 100.0, "state/grain_options/resolution_factor/max": 0.0,
    "state/film_breath/exposure/cereal_class_version": 0,
    "state/output/cereal_class_version": 4, "state/output/false_colors/cereal_class_version": 3,
    "state/export_options/options.resolution": 1, "state/export_options/enabled.overscan": False,
    "state/overscan/film_orientation": 0, "state/overscan/lens_zoom/value": 100.0,
    "state/film_damage/damage_types/0/id": "dust", "state/film_damage/damage_types/2/id": "scratches",
    "state/bloom_options/bloom/inverse_mask/edge_radius": 32.0,
}


class Duplicate(Exception):
    pass


def pairs(items):
    keys = [k for k, _ in items]
    seen = set()
    for k in keys:
        if k in seen:
            raise Duplicate(k)
        seen.add(k)
    return {"__order__": keys, **dict(items)}


def walk(node, path, problems, objects):
    if isinstance(node, dict):
        order = node["__order__"]
        objects[path] = order
        for key in order:
            walk(node[key], f"{path}/{key}" if path else key, problems, objects)
    elif isinstance(node, list):
        for i, item in enumerate(node):
            walk(item, f"{path}/{i}", problems, objects)


def value_at(doc, path):
    node = doc
    for part in path.split("/"):
        node = node[int(part)] if isinstance(node, list) else node[part]
    return node


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    try:
        doc = json.loads(text, object_pairs_hook=pairs)
    except Duplicate as e:
        print(f"duplicate key {e}")
        return 1
    problems = []
    objects = {}
    walk(doc, "", problems, objects)
    for path, keys in objects.items():
        if path in LAYOUT:
            if keys != LAYOUT[path]:
                problems.append(f"{path}: keys {keys} expected {LAYOUT[path]}")
        elif keys == RV:
            pass
        else:
            problems.append(f"{path}: unexpected object with keys {keys}")
    for path in LAYOUT:
        if path not in objects:
            problems.append(f"{path}: missing")
    for path, expected in VALUES.items():
        actual = value_at(doc, path)
        if actual != expected or type(actual) is not type(expected):
            problems.append(f"{path}: {actual!r} expected {expected!r}")
    if text.endswith("\n"):
        problems.append("the document ends with a newline")
    for p in problems:
        print(p)
    return 1 if problems else 0


sys.exit(main())
