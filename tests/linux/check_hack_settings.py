#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks glintor's xscreensaver settings file against glintor itself.

Every command line the settings can produce must be one glintor accepts: the
command, and each control at its low, default and high value. Each control's
option must be one that glintor --help names. The sphere count must be a field
in which small counts can be set (a slider over a million steps puts every
count below a few thousand under its first pixel), and the file must carry
what xscreensaver's own hacks' files carry: a credit line in the description
and the updater element. glintor parses its whole
command line before it acts on --help, so "... --help" exits 0 exactly when
the options before it are good, without a display.

usage: check_hack_settings.py GLINTOR SETTINGS_XML
"""
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def accepted(glintor, arguments):
    run = subprocess.run([glintor, *arguments, "--help"], capture_output=True, text=True,
                         timeout=30, env={"PATH": "/usr/bin:/bin"})
    first_error = (run.stderr.splitlines() or [""])[0]
    return run.returncode == 0 and run.stdout.startswith("usage: glintor"), first_error


def main():
    glintor, settings = sys.argv[1], sys.argv[2]
    problems = []
    root = ElementTree.parse(settings).getroot()
    if (root.tag, root.get("name"), root.get("_label")) != ("screensaver", "glintor", "Glintor"):
        problems.append("the root is not <screensaver name=\"glintor\" _label=\"Glintor\">")
    commands = root.findall("command")
    command = commands[0].get("arg", "").split() if commands else []
    if "--root" not in command:
        problems.append("the command does not draw with --root: %r" % command)
    description = root.findtext("_description", "").strip()
    if len(description) < 40:
        problems.append("the description is missing or too short")
    if not re.search(r"^Written by .+; \d{4}\.$", description, re.MULTILINE):
        problems.append("the description has no line 'Written by ...; YEAR.'")
    if root.find("xscreensaver-updater") is None:
        problems.append("there is no <xscreensaver-updater/>")

    usage = subprocess.run([glintor, "--help"], capture_output=True, text=True,
                           timeout=30).stdout
    named = set(re.findall(r"(?<![\w-])--?([a-z][\w-]*)", usage))
    ok, errors = accepted(glintor, command)
    if not ok:
        problems.append("glintor refuses the command %r: %s" % (command, errors))

    numbers = {}
    for control in root.iter():
        for attribute in ("arg", "arg-set", "arg-unset"):
            arg = control.get(attribute)
            if arg is None or control.tag == "command":
                continue
            option = arg.split()[0].lstrip("-")
            if option not in named:
                problems.append("%s: glintor --help names no option '%s'" % (arg, option))
            if control.tag != "number":
                ok, errors = accepted(glintor, command + arg.split())
                if not ok:
                    problems.append("glintor refuses %r: %s" % (arg, errors))
                continue
            low, default, high = (int(control.get(name)) for name in ("low", "default", "high"))
            numbers[option] = (low, default, high)
            if option == "spheres" and control.get("type") != "spinbutton":
                problems.append("the sphere count is a %s, on which small counts cannot be set"
                                % control.get("type"))
            if not low <= default <= high:
                problems.append("%s: default %d is not within %d to %d" % (arg, default, low, high))
            for value in sorted({low, default, high}):
                line = command + arg.replace("%", str(value)).split()
                ok, errors = accepted(glintor, line)
                if not ok:
                    problems.append("glintor refuses %r: %s" % (line, errors))

    for option, wanted in {"spheres": (0, 60, 1000000), "threads": None, "hold": None}.items():
        if option not in numbers:
            problems.append("no number control for --%s" % option)
        elif wanted is not None and numbers[option] != wanted:
            problems.append("--%s is low, default, high %r, not %r" % (option, numbers[option],
                                                                        wanted))
    for problem in problems:
        print("%s: %s" % (settings, problem), file=sys.stderr)
    print("%s: %d controls checked, %d problems" % (settings, len(numbers), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
