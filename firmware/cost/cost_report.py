#!/usr/bin/env python3
"""Instructions per simuser call on a QEMU board, from an execution trace.

QEMU runs the firmware runner one instruction per translation block
(-singlestep -d exec,nochain), so every executed instruction is one trace
line. A call is counted from the first instruction of simuser to the return
into the runner's call loop: the entry, everything it calls (libgcc's double
routines on a core without a double FPU), nothing of the runner. These are
instructions, a lower bound of cycles: QEMU models no pipeline, cache or
wait states. Exit status: 0 within budget, 1 over budget, 2 no measurement.
"""
import argparse
import re
import struct
import subprocess
import sys

INPUT_RECORD = struct.Struct("<8d")  # t, dt, fr, vref, fsw, vdc, vo, il
OUTPUT_RECORD = struct.Struct("<9d")  # pwm1, pwm2, uk, rd, umi_1k, ek, muestra, contador, calculo_u
HEADER_BYTES = 32
TRACE_PC = re.compile(r"^Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/")


def fail(message):
    print(f"cost report: {message}", file=sys.stderr)
    sys.exit(2)


def read_records(path, record):
    with open(path, "rb") as stream:
        data = stream.read()
    body = data[HEADER_BYTES:]
    if len(data) < HEADER_BYTES or len(body) % record.size != 0:
        fail(f"{path} is not a whole stream")
    return [record.unpack_from(body, k * record.size) for k in range(len(body) // record.size)]


def symbols(nm, elf):
    """name -> (address, size, type letter) of the defined symbols."""
    listing = subprocess.run([nm, "-S", "--defined-only", elf], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 4:
            table[fields[3]] = (int(fields[0], 16) & ~1, int(fields[1], 16), fields[2])
    return table


def functions_at(table, pcs):
    """The functions holding the addresses `pcs`: (address, size) -> a name (aliases share one entry)."""
    ranges = {}
    for name, (address, size, kind) in table.items():
        if kind in "tT" and size > 0:
            key = (address, size)
            ranges[key] = min(ranges.get(key, name), name)
    found = {}
    for pc in pcs:
        for (address, size), name in ranges.items():
            if address <= pc < address + size:
                found[(address, size)] = name
                break
        else:
            fail(f"a call ran code at 0x{pc:x}, outside every function")
    return found


def find(table, pattern):
    names = [name for name in table if re.search(pattern, name)]
    if len(names) != 1:
        fail(f"expected one symbol matching {pattern}, found {names}")
    address, size, _ = table[names[0]]
    return address, size


def count_calls(command, entry, loop_start, loop_end):
    """Instructions of each call, and the addresses the calls ran."""
    counts, pcs = [], set()
    count = None
    with subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True) as qemu:
        try:
            for line in qemu.stderr:
                match = TRACE_PC.match(line)
                if not match:
                    continue
                pc = int(match.group(1), 16)
                if count is None:
                    if pc == entry:
                        count = 1
                        pcs.add(pc)
                elif loop_start <= pc < loop_end:
                    counts.append(count)
                    count = None
                else:
                    count += 1
                    pcs.add(pc)
            qemu.wait(timeout=10)
        except subprocess.TimeoutExpired:
            qemu.kill()
            fail("QEMU did not finish")
    if qemu.returncode != 0:
        fail(f"the traced run failed (QEMU exit {qemu.returncode})")
    return counts, pcs


KINDS = ("idle", "sampling", "computation", "compare load", "length update")


def classify(inputs, outputs):
    """Each call's kind: the carrier length derived again (first call, or fsw
    or dt changed), the computation (the call after sampling), sampling (the
    counter reached 0), the compare registers loaded (the counter at its top),
    or idle (the counter counting)."""
    kinds = []
    count = [out[7] for out in outputs]
    for k, (record, out) in enumerate(zip(inputs, outputs)):
        length_inputs = (record[1], record[4])
        if k == 0 or length_inputs != (inputs[k - 1][1], inputs[k - 1][4]):
            kinds.append("length update")
        elif outputs[k - 1][8] == 1.0:
            kinds.append("computation")
        elif out[6] == 1.0:
            kinds.append("sampling")
        elif 0 < k < len(count) - 1 and count[k - 1] < count[k] > count[k + 1]:
            kinds.append("compare load")
        else:
            kinds.append("idle")
    return kinds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qemu", required=True)
    parser.add_argument("--board", required=True)
    parser.add_argument("--runner", required=True, help="firmware runner ELF")
    parser.add_argument("--nm", required=True)
    parser.add_argument("--size", required=True)
    parser.add_argument("--input", required=True, help="input stream to trace (every instruction of every call is logged: keep it short)")
    parser.add_argument("--output", required=True, help="new output stream file")
    parser.add_argument("--clock-mhz", type=float, required=True)
    parser.add_argument("--budget-mean", type=float, required=True, help="[instructions per call]")
    parser.add_argument("--budget-computation", type=int, required=True, help="[instructions], largest computation call")
    parser.add_argument("--timeout", type=int, default=90, help="[s] for the traced run")
    args = parser.parse_args()

    table = symbols(args.nm, args.runner)
    entry, _ = find(table, r"^simuser$")
    loop_start, loop_size = find(table, r"replay_records")
    # timeout(1) ends a QEMU that stops making progress, whatever it waits for.
    command = ["timeout", "--kill-after=5", str(args.timeout), args.qemu, "-M", args.board, "-nographic",
               "-monitor", "none", "-singlestep", "-d", "exec,nochain", "-semihosting-config",
               f"enable=on,target=native,arg=runner,arg={args.input},arg={args.output}", "-kernel", args.runner]
    counts, pcs = count_calls(command, entry, loop_start, loop_start + loop_size)
    inputs = read_records(args.input, INPUT_RECORD)
    outputs = read_records(args.output, OUTPUT_RECORD)
    if not counts or len(counts) != len(inputs) or len(outputs) != len(inputs):
        fail(f"{len(counts)} calls traced, {len(inputs)} in the stream, {len(outputs)} outputs")
    kinds = classify(inputs, outputs)

    period_cycles = args.clock_mhz * 100.0  # cycles in 100 us
    print(f"{args.board}: instructions per simuser call over {len(counts)} calls "
          "(exact instruction counts; a lower bound of cycles)")
    print(f"  {'calls':<14} {'count':>6} {'mean':>9} {'min':>7} {'max':>7} {'max / 100 us at %g MHz' % args.clock_mhz:>24}")
    rows = [("all", counts)] + [(kind, [c for c, k in zip(counts, kinds) if k == kind])
                                for kind in KINDS]
    for name, values in rows:
        if values:
            mean = sum(values) / len(values)
            share = 100.0 * max(values) / period_cycles
            print(f"  {name:<14} {len(values):>6} {mean:>9.1f} {min(values):>7} {max(values):>7} {share:>23.2f}%")
    per_period = sum(counts[1:101]) if len(counts) > 100 else None
    if per_period is not None:
        print(f"  one carrier period of calls (calls 2-101, 100 calls at 1 us): {per_period} instructions, "
              f"at least {100.0 * per_period / period_cycles:.2f}% of 100 us at {args.clock_mhz:g} MHz")

    means = {kind: sum(c for c, k in zip(counts, kinds) if k == kind) / kinds.count(kind)
             for kind in ("sampling", "computation", "compare load") if kind in kinds}
    if len(means) == 3:
        own = sum(means.values())
        print(f"  the controller's own work in a carrier period (one sampling, computation and compare load "
              f"call each; the counting calls are the timer's, hardware on a microcontroller): {own:.0f} "
              f"instructions, at least {100.0 * own / period_cycles:.2f}% of 100 us at {args.clock_mhz:g} MHz")

    functions = functions_at(table, pcs)
    code = sorted(functions.values())
    # libgcc's routines share code (__aeabi_dsub runs on into __adddf3): the
    # bytes are those of the union of the functions' ranges.
    code_bytes, end = 0, 0
    for address, size in sorted(functions):
        code_bytes += max(0, address + size - max(address, end))
        end = max(end, address + size)
    state_bytes = sum(size for name, (_, size, _) in table.items() if re.search(r"12g_controllerE$", name))
    size = subprocess.run([args.size, args.runner], check=True, capture_output=True, text=True).stdout.splitlines()
    print(f"  code a call runs: {code_bytes} bytes in {len(code)} functions ({', '.join(code)})")
    print(f"  controller state: {state_bytes} bytes; whole runner (arm-none-eabi-size): {' '.join(size[-1].split()[:3])} "
          "(text data bss, newlib's stdio included)")

    # A call runs the controller and libgcc's helpers, nothing of newlib (no
    # heap, no libm).
    foreign = [name for name in code if name != "simuser" and not name.startswith(("__", "_ZN8quorvane"))]
    if foreign:
        print(f"cost report: FAILED, a call ran {', '.join(sorted(foreign))}", file=sys.stderr)
        return 1

    mean = sum(counts) / len(counts)
    computation = max((c for c, k in zip(counts, kinds) if k == "computation"), default=0)
    print(f"  budget: mean {mean:.1f} (at most {args.budget_mean:g}), computation {computation} "
          f"(at most {args.budget_computation})")
    if mean > args.budget_mean or computation > args.budget_computation:
        print("cost report: FAILED, over the instruction budget", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
