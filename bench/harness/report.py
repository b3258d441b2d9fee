"""The tables of one platform: the program against the floor in line mode, then each
figure against the floor of its own kind, and the notes."""

import statistics

# Where each group of figures comes from: the phase of runs that measures it.
GROUP_PHASES = {"startup": "dialogue", "echo": "echo", "bytes": "dialogue", "writes": "strace",
                "idle": "idle", "final_wait": "idle", "exit": "dialogue", "memory": "dialogue",
                "size": None, "paste": "paste", "stream_line": "stream_line"}
# The groups the line-mode floor is measured in as well.
LINE_FLOOR_GROUPS = ("startup", "echo", "bytes", "writes", "idle", "final_wait", "exit", "memory", "size")
LABEL_WIDTH, VALUE_WIDTH, NAME_WIDTH = 46, 16, 21


def subjects_of_phase(phase, comparisons, line_floor):
    """The labels run in a phase: the program, the line-mode floor where that floor has
    figures of the phase, and every floor a figure of the phase is compared with."""
    labels = {"program"}
    for group, floor in comparisons.items():
        if GROUP_PHASES[group] == phase:
            labels.add(floor)
            if group in LINE_FLOOR_GROUPS:
                labels.add(line_floor)
    return labels - {None}


def median(values):
    return statistics.median(values) if values else None


def p99(values):
    """Nearest rank: the smallest sample at or above 99% of them."""
    if not values:
        return None
    ordered = sorted(values)
    return ordered[max(0, -(-99 * len(ordered) // 100) - 1)]


def _number(value):
    if value is None:
        return "-"
    if isinstance(value, str):
        return value
    if isinstance(value, int):
        return str(value)
    if abs(value) < 1:
        return f"{value:.3f}"
    return f"{value:.2f}" if abs(value) < 100 else f"{value:.1f}"


def _ms(ns):
    return None if ns is None else ns / 1e6


def _ratio(program, floor):
    if not isinstance(program, (int, float)) or not isinstance(floor, (int, float)) or floor <= 0:
        return "-"
    return f"{program / floor:.2f}"


def _median_int(values):
    value = median(values)
    return None if value is None else int(round(value))


def _cpu(runs, part, helper=None):
    values = [run[part]["program"] if helper is None else run[part]["helpers"].get(helper, 0.0)
              for run in runs]
    return median(values)


def _span(side):
    values = side["startup_ns"]
    if not values:
        return None
    return f"{_number(_ms(min(values)))} .. {_number(_ms(max(values)))}"


def _helpers(samples, part):
    return sorted({name for side in samples.values() for run in side["idle"] for name in run[part]["helpers"]})


def _cpu_rows(samples, part, label):
    rows = [(label, lambda s: _cpu(s["idle"], part), True)]
    for helper in _helpers(samples, part):
        rows.append((f"  {helper} meanwhile (%)", lambda s, helper=helper: _cpu(s["idle"], part, helper), True))
    return rows


def groups(samples, settings):
    """{group: [(label, value of a side's samples, ratio shown)]}, in the tables' order."""
    return {
        "startup": [("start-up to prompt, median (ms)", lambda s: _ms(median(s["startup_ns"])), True),
                    ("start-up to prompt, min .. max (ms)", _span, False)],
        "echo": [("keystroke to echo, median (ms)", lambda s: _ms(median(s["echo_ns"])), True),
                 ("keystroke to echo, p99 (ms)", lambda s: _ms(p99(s["echo_ns"])), True),
                 ("first key after the prompt, median (ms)", lambda s: _ms(median(s["first_key_ns"])), True)],
        "bytes": [('bytes to the terminal, dialogue "abcde"', lambda s: _median_int(s["bytes"]), True),
                  ("  escape sequences in them", lambda s: _median_int(s["escape_sequences"]), True)],
        "writes": [("write calls to the terminal (strace)", lambda s: (s["strace"] or {}).get("calls"), True),
                   ("  bytes they wrote (strace)", lambda s: (s["strace"] or {}).get("bytes"), True)],
        "idle": _cpu_rows(samples, "idle", f"CPU, {settings.idle_seconds:g} s idle name entry (% of a core)"),
        "final_wait": _cpu_rows(samples, "final_wait",
                                f"CPU, {settings.final_wait_seconds:g} s final wait (% of a core)"),
        "exit": [("final key to exit, median (ms)", lambda s: _ms(median(s["exit_ns"])), True)],
        "memory": [("peak resident memory, VmHWM (KiB)", lambda s: _median_int(s["peak_kib"]), True)],
        "size": [("file size (bytes)", lambda s: s["size"], True)],
        "paste": [(f"paste of {settings.paste_bytes} bytes to greeting (ms)",
                   lambda s: _ms(median(s["paste_ns"])), True)],
        "stream_line": [(f"socket line of {settings.socket_bytes} bytes, to exit (ms)",
                         lambda s: _ms(median(s["stream_line_ns"])), True)],
    }


def line_floor_table(samples, settings, line_floor):
    """The program against the floor in line mode: figure, program, floor, ratio."""
    program, floor = samples["program"], samples[line_floor]
    lines = [f"{'':{LABEL_WIDTH}}{'program':>{VALUE_WIDTH}}{line_floor:>{VALUE_WIDTH}}{'ratio':>8}"]
    every = groups(samples, settings)
    for group in LINE_FLOOR_GROUPS:
        for label, value, with_ratio in every[group]:
            ours, theirs = value(program), value(floor)
            ratio = _ratio(ours, theirs) if with_ratio else ""
            lines.append(f"{label:{LABEL_WIDTH}}{_number(ours):>{VALUE_WIDTH}}{_number(theirs):>{VALUE_WIDTH}}"
                         f"{ratio:>8}")
    return lines


def own_kind_table(samples, settings, comparisons):
    """Each figure against the floor of its kind: figure, program, floor, its value, ratio.

    `comparisons` maps each group shown to its floor's label, or to None for none."""
    program = samples["program"]
    lines = [f"{'':{LABEL_WIDTH}}{'program':>{VALUE_WIDTH}}  {'floor':<{NAME_WIDTH}}{'value':>{VALUE_WIDTH}}"
             f"{'ratio':>8}"]
    every = groups(samples, settings)
    for group, rows in every.items():
        if group not in comparisons:
            continue
        floor_label = comparisons[group]
        floor = samples[floor_label] if floor_label else None
        for label, value, with_ratio in rows:
            ours = value(program)
            theirs = value(floor) if floor else None
            ratio = _ratio(ours, theirs) if with_ratio else ""
            lines.append(f"{label:{LABEL_WIDTH}}{_number(ours):>{VALUE_WIDTH}}  "
                         f"{floor_label or '-':<{NAME_WIDTH}}{_number(theirs):>{VALUE_WIDTH}}{ratio:>8}")
    return lines


def _notes(label, side):
    lines = [f"  {label}: {side['command']}"]
    done = [(side["runs"], "dialogues"), (len(side["echo_ns"]) + len(side["first_key_ns"]), "keys"),
            (len(side["idle"]), "idle runs"), (len(side["paste_ns"]), "pastes"),
            (len(side["stream_line_ns"]), "stream lines")]
    counted = ", ".join(f"{count} {what if count > 1 else what[:-1]}" for count, what in done if count)
    counted = counted or "no run counted"
    asked = {}
    for run_queries in side["queries"]:
        for query, count in run_queries.items():
            asked[query] = max(asked.get(query, 0), count)
    if side["queries"]:
        counted += "; asked per run: " + (", ".join(f"{query} {count}" for query, count in asked.items()
                                                    if count) or "nothing")
    lines.append(f"    {counted}")
    if side["strace"] and side["strace"]["by_process"]:
        by = ", ".join(f"{name} {count}" for name, count in sorted(side["strace"]["by_process"].items()))
        lines.append(f"    write calls to the terminal by process: {by}")
    for failure in side["failures"]:
        lines.append("    FAILED: " + failure.replace("\n", "\n      | "))
    return lines


def render(title, samples, settings, line_floor, comparisons):
    lines = [title, "", f"against the floor in line mode, {line_floor}:"]
    lines += line_floor_table(samples, settings, line_floor)
    lines += ["", "against the floor of each figure's kind:"]
    lines += own_kind_table(samples, settings, comparisons)
    if comparisons.get("final_wait", "") is None:
        lines.append("  the final wait spins on purpose, a whole core, so no floor is compared with it")
    lines.append("")
    for label, side in samples.items():
        lines += _notes(label, side)
    return "\n".join(lines)
