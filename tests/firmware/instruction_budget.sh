#!/usr/bin/env bash
# Instruction budget of a simuser call on a QEMU board: the golden stream
# traced one instruction at a time (firmware/cost/cost_report.py). The report
# is kept as cost-report.txt in the scratch folder.
# Usage: instruction_budget.sh SCRATCH PYTHON HOST_TOOL GOLDEN_DIR -- COST_REPORT_ARGS...
set -euo pipefail
scratch=$1 python=$2 host_tool=$3 golden=$4
shift 4
[ "$1" = -- ] && shift
rm -rf "$scratch"
mkdir -p "$scratch"
"$host_tool" make-input golden "$scratch/golden.in" --golden "$golden"
"$python" "$(dirname "$0")/../../firmware/cost/cost_report.py" --input "$scratch/golden.in" \
  --output "$scratch/golden.out" "$@" | tee "$scratch/cost-report.txt"
