"""The table of figures, program against floor, from the samples of one platform."""

import statistics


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
    if isinstance(value, int):
        return str(value)
    if abs(value) < 1:
        return f"{value:.3f}"
    return f"{value:.2f}" if abs(value) < 100 else f"{value:.1f}"


def _ms(ns):
    return None if ns is None else ns / 1e6


def _ratio(program, floor):
    if program is None or floor is None or not isinstance(program, (int, float)) or floor <= 0:
        return "-"
    return f"{program / floor:.2f}"


def _median_int(values):
    value = median(values)
    return None if value is None else int(round(value))


def _cpu(runs, part, helper=None):
    values = [run[part]["program"] if helper is None else run[part]["helpers"].get(helper, 0.0)
              for run in runs]
    return median(values)


def rows(samples, settings):
    """(label, program value, floor value, show the ratio) for every figure."""
    program, floor = samples["program"], samples["floor"]
    both = (program, floor)

    def each(figure):
        return [figure(side) for side in both]

    def span(side):
        values = side["startup_ns"]
        if not values:
            return None
        return f"{_number(_ms(min(values)))} .. {_number(_ms(max(values)))}"

    table = [
        ("start-up to prompt, median (ms)", *each(lambda s: _ms(median(s["startup_ns"]))), True),
        ("start-up to prompt, min .. max (ms)", *each(span), False),
        ("keystroke to echo, median (ms)", *each(lambda s: _ms(median(s["echo_ns"]))), True),
        ("keystroke to echo, p99 (ms)", *each(lambda s: _ms(p99(s["echo_ns"]))), True),
        ("first key after the prompt, median (ms)", *each(lambda s: _ms(median(s["first_key_ns"]))), True),
        ('bytes to the terminal, dialogue "abcde"', *each(lambda s: _median_int(s["bytes"])), True),
        ("  escape sequences in them", *each(lambda s: _median_int(s["escape_sequences"])), True),
        ("write calls to the terminal (strace)", *each(lambda s: (s["strace"] or {}).get("calls")), True),
        ("  bytes they wrote (strace)", *each(lambda s: (s["strace"] or {}).get("bytes")), True),
        (f"CPU, {settings.idle_seconds:g} s idle name entry (% of a core)",
         *each(lambda s: _cpu(s["idle"], "idle")), True),
    ]
    helpers = sorted({name for side in both for run in side["idle"] for name in run["idle"]["helpers"]})
    for helper in helpers:
        table.append((f"  {helper} meanwhile (%)", *each(lambda s: _cpu(s["idle"], "idle", helper)), True))
    table.append((f"CPU, {settings.final_wait_seconds:g} s final wait (% of a core)",
                  *each(lambda s: _cpu(s["idle"], "final_wait")), True))
    helpers = sorted({name for side in both for run in side["idle"] for name in run["final_wait"]["helpers"]})
    for helper in helpers:
        table.append((f"  {helper} meanwhile (%)", *each(lambda s: _cpu(s["idle"], "final_wait", helper)), True))
    table += [
        ("final key to exit, median (ms)", *each(lambda s: _ms(median(s["exit_ns"]))), True),
        ("peak resident memory, VmHWM (KiB)", *each(lambda s: _median_int(s["peak_kib"])), True),
        ("file size (bytes)", *each(lambda s: s["size"]), True),
    ]
    return table


def render(title, samples, settings):
    lines = [title, f"{'':44}{'program':>15}{'floor':>15}{'ratio':>8}"]
    for label, program, floor, with_ratio in rows(samples, settings):
        ratio = _ratio(program, floor) if with_ratio else ""
        shown = [value if isinstance(value, str) else _number(value) for value in (program, floor)]
        lines.append(f"{label:44}{shown[0]:>15}{shown[1]:>15}{ratio:>8}")
    for label in ("program", "floor"):
        side = samples[label]
        counts = {}
        for run_queries in side["queries"]:
            for query, count in run_queries.items():
                counts[query] = max(counts.get(query, 0), count)
        asked = ", ".join(f"{query} {count}" for query, count in counts.items() if count)
        lines.append(f"  {label}: {side['command']}")
        lines.append(f"    {side['runs']} dialogues, {len(side['echo_ns']) + len(side['first_key_ns'])} keys, "
                     f"{len(side['idle'])} idle runs; asked per run: {asked or 'nothing'}")
        if side["strace"] and side["strace"]["by_process"]:
            by = ", ".join(f"{name} {count}" for name, count in sorted(side["strace"]["by_process"].items()))
            lines.append(f"    write calls to the terminal by process: {by}")
        for failure in side["failures"]:
            lines.append("    FAILED: " + failure.replace("\n", "\n      | "))
    return "\n".join(lines)
