#!/usr/bin/env python3
"""Writes the C++ and QML access to the localised texts from their one table.

The table (src/l10n/texts.json) is a JSON object with one entry per text, in the order the getters
are declared. The entry's name is the getter's name, in C++ and in QML; its fields are

    "params"  optional; the inserted values in argument order, {"name": "QString" | "int", ...}
    "ru", "kk", "en"  the text in Russian, Kazakh and English; none may be empty

An inserted value is written into a text as {name}, exactly once in every language; "{{" and "}}"
stand for literal braces. An integer is inserted in its decimal form, a string unchanged.

The table is checked as a whole before anything is written; every fault is reported on stderr as
"<table>: <key>: <fault>" and the exit status is 1. From the table and the templates given (lines
holding only a @MARKER@ are replaced) it writes, into the output folder:

    --texts-template app_localizations.h.in
        app_localizations.h, app_localizations_texts.cpp   the getters of AppLocalizations
    --singleton-template l10n_singleton.h.in
        l10n_singleton.h, l10n_singleton_texts.cpp         the QML singleton's properties and
                                                           invokables (the singleton is core's)

A file is rewritten only when its content changes, so editing one text recompiles one source.

Usage: generate_localized_texts.py --table TABLE --output DIR
                                   [--texts-template FILE] [--singleton-template FILE]
"""

import argparse
import json
import os
import re
import sys

# The languages, in the order of AppLocalizations::Language.
LANGUAGES = ("ru", "kk", "en")
PARAM_TYPES = {"QString": "const QString &{}", "int": "int {}"}
# Names the QML singleton (and QObject under it) and AppLocalizations already use for themselves.
RESERVED = {"localeName", "texts", "current", "instance", "create", "changed", "refresh",
            "themeChoiceTitle", "themeChoiceSubtitle", "objectName"}
IDENTIFIER = re.compile(r"[a-z][A-Za-z0-9]*\Z")
PLACEHOLDER = re.compile(r"\{\{|\}\}|\{([^{}]*)\}|[{}]")


class TableError(Exception):
    pass


def parse_pieces(text, params):
    """Splits a text into literal strings and inserted names; raises TableError for bad braces."""
    pieces, literal, pos = [], "", 0
    for m in PLACEHOLDER.finditer(text):
        literal += text[pos:m.start()]
        pos = m.end()
        token = m.group(0)
        if token in ("{{", "}}"):
            literal += token[0]
        elif m.group(1) is None:
            raise TableError(f'unmatched "{token}" (write "{token * 2}" for a literal brace)')
        elif m.group(1) not in params:
            raise TableError(f'"{{{m.group(1)}}}" is not one of its params')
        else:
            if literal:
                pieces.append(("text", literal))
                literal = ""
            pieces.append(("param", m.group(1)))
    literal += text[pos:]
    if literal:
        pieces.append(("text", literal))
    return pieces


def check_entry(key, entry):
    if not IDENTIFIER.match(key):
        raise TableError("a key must be a lowerCamelCase identifier")
    if key in RESERVED:
        raise TableError("the name is taken by the localisation classes themselves")
    if not isinstance(entry, dict):
        raise TableError("an entry must be an object")
    unknown = sorted(set(entry) - set(LANGUAGES) - {"params"})
    if unknown:
        raise TableError(f"unknown field(s) {', '.join(unknown)}")
    params = entry.get("params", {})
    if not isinstance(params, dict):
        raise TableError('"params" must be an object of names and types')
    for name, type_name in params.items():
        if not IDENTIFIER.match(name):
            raise TableError(f'param "{name}" must be a lowerCamelCase identifier')
        if type_name not in PARAM_TYPES:
            raise TableError(f'param "{name}" has type "{type_name}"; use one of {", ".join(PARAM_TYPES)}')
    texts = {}
    for lang in LANGUAGES:
        text = entry.get(lang)
        if text is None:
            raise TableError(f'no "{lang}" text')
        if not isinstance(text, str) or not text:
            raise TableError(f'the "{lang}" text must be a non-empty string')
        try:
            pieces = parse_pieces(text, params)
        except TableError as error:
            raise TableError(f'"{lang}": {error}') from None
        for name in params:
            count = sum(1 for kind, value in pieces if kind == "param" and value == name)
            if count != 1:
                raise TableError(f'"{lang}": "{{{name}}}" must appear once, appears {count} times')
        texts[lang] = pieces
    return {"key": key, "params": list(params.items()), "texts": texts}


def load_table(path):
    def no_duplicates(pairs):
        seen = set()
        for name, _ in pairs:
            if name in seen:
                raise TableError(f'"{name}" is written twice')
            seen.add(name)
        return dict(pairs)

    with open(path, encoding="utf-8") as f:
        try:
            table = json.load(f, object_pairs_hook=no_duplicates)
        except json.JSONDecodeError as error:
            raise TableError(f"not valid JSON: {error}") from None
    if not isinstance(table, dict) or not table:
        raise TableError("the table must be a non-empty JSON object")
    entries, faults = [], []
    for key, entry in table.items():
        try:
            entries.append(check_entry(key, entry))
        except TableError as error:
            faults.append(f"{key}: {error}")
    if faults:
        raise TableError("\n".join(faults))
    return entries


def cpp_literal(text):
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20 or ord(ch) == 0x7F:
            out.append(f"\\{ord(ch):03o}")
        else:
            out.append(ch)
    return 'QStringLiteral("' + "".join(out) + '")'


def cpp_expression(pieces, types):
    parts = []
    for kind, value in pieces:
        if kind == "text":
            parts.append(cpp_literal(value))
        elif types[value] == "int":
            parts.append(f"QString::number({value})")
        else:
            parts.append(value)
    return " + ".join(parts)


def signature(entry):
    return ", ".join(PARAM_TYPES[t].format(n) for n, t in entry["params"])


def getter_declarations(entries):
    return [f"QString {e['key']}({signature(e)}) const;" for e in entries]


def getter_definitions(entries):
    lines = ['#include "l10n/app_localizations.h"', "", "namespace verta::l10n {", ""]
    for e in entries:
        types = dict(e["params"])
        lines.append(f"QString AppLocalizations::{e['key']}({signature(e)}) const")
        lines.append("{")
        lines.append("    switch (m_language) {")
        for lang in LANGUAGES:
            lines.append(f"    case Language::{lang.capitalize()}:")
            lines.append(f"        return {cpp_expression(e['texts'][lang], types)};")
        lines.append("    }")
        lines.append("    Q_UNREACHABLE();")
        lines.append("    return {};")
        lines.append("}")
        lines.append("")
    lines.append("} // namespace verta::l10n")
    return lines


def singleton_parts(entries):
    plain = [e for e in entries if not e["params"]]
    inserted = [e for e in entries if e["params"]]
    properties = [f"Q_PROPERTY(QString {e['key']} READ {e['key']} NOTIFY changed)" for e in plain]
    getters = [f"QString {e['key']}() const;" for e in plain]
    invokables = [f"Q_INVOKABLE QString {e['key']}({signature(e)}) const;" for e in inserted]
    definitions = ['#include "core/locale/l10n_singleton.h"', "", '#include "l10n/app_localizations.h"', "",
                   "namespace verta::l10n {", ""]
    for e in entries:
        arguments = ", ".join(n for n, _ in e["params"])
        definitions.append(f"QString L10n::{e['key']}({signature(e)}) const {{ return m_current->{e['key']}({arguments}); }}")
    definitions += ["", "} // namespace verta::l10n"]
    return properties, getters, invokables, definitions


def fill_template(path, replacements):
    with open(path, encoding="utf-8") as f:
        template = f.read().split("\n")
    out, used = [], set()
    for line in template:
        marker = line.strip()
        if marker in replacements:
            indent = line[:len(line) - len(line.lstrip())]
            out += [indent + generated for generated in replacements[marker]]
            used.add(marker)
        else:
            out.append(line)
    missing = sorted(set(replacements) - used)
    if missing:
        raise TableError(f"{path}: marker(s) {', '.join(missing)} not found")
    return out


def write_if_changed(path, lines):
    content = "\n".join(lines).rstrip("\n") + "\n"
    header = "// Generated from src/l10n/texts.json by cmake/generate_localized_texts.py; do not edit.\n"
    content = header + content
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(path + ".tmp", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--table", required=True)
    parser.add_argument("--texts-template")
    parser.add_argument("--singleton-template")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    try:
        entries = load_table(args.table)
        files = {}
        if args.texts_template:
            files["app_localizations.h"] = fill_template(
                args.texts_template, {"@TEXT_GETTERS@": getter_declarations(entries)})
            files["app_localizations_texts.cpp"] = getter_definitions(entries)
        if args.singleton_template:
            properties, getters, invokables, definitions = singleton_parts(entries)
            files["l10n_singleton.h"] = fill_template(
                args.singleton_template,
                {"@TEXT_PROPERTIES@": properties, "@TEXT_GETTERS@": getters,
                 "@TEXT_INVOKABLES@": invokables})
            files["l10n_singleton_texts.cpp"] = definitions
    except (TableError, OSError) as error:
        for line in str(error).split("\n"):
            print(f"{args.table}: {line}", file=sys.stderr)
        return 1
    os.makedirs(args.output, exist_ok=True)
    for name, lines in files.items():
        write_if_changed(os.path.join(args.output, name), lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
