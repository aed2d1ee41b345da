#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times saytally against the usual ways of counting empty lines and writes
# bench/RESULTS.md. Run from anywhere:
#
#   bench/run.sh           the full run: 2.5 MB and 1 GiB corpora (about 3 GiB
#                          of disk under build/bench/corpus, a few minutes)
#   bench/run.sh --quick   builds the suite and checks the counts on a small
#                          corpus only (a few seconds; what CI runs)
#
# Needs: cmake, g++, libbenchmark-dev, hyperfine, valgrind, GNU time, grep, awk.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
[ "${1:-}" = "--quick" ] && quick=true

build=build/bench
corpus=$build/corpus
saytally=$build/bin/saytally
gen=$build/bench/gen_quotes

cmake --workflow --preset bench >/dev/null
mkdir -p "$corpus"

# Writes a corpus of about $2 bytes to $1 unless it is there already, and checks
# that saytally, grep and the generator agree on its quotes.
make_corpus() {
  local file=$1 size=$2
  if [ ! -s "$file" ] || [ ! -s "$file.quotes" ]; then
    "$gen" "$size" >"$file" 2>"$file.quotes"
  fi
  local made grep_count report
  made=$(cat "$file.quotes")
  grep_count=$(grep -c $'^\r$' "$file" || true)
  report=$("$saytally" "$file" | tr -d '\r' | sed -n 2p)
  if [ "$report" != "$file has $made quotes." ] || [ "$grep_count" != "$made" ]; then
    echo "count mismatch on $file: generator $made, grep $grep_count, saytally '$report'" >&2
    exit 1
  fi
  echo "$file: $(stat -c %s "$file") bytes, $made quotes (saytally = grep -c = generator)"
}

small=$corpus/small.qtx
large=$corpus/large.qtx
tiny=$corpus/tiny.qtx
printf 'A\r\n\r\n' >"$tiny"  # 5 bytes, one quote

if $quick; then
  make_corpus "$corpus/quick.qtx" 250000
  "$build/bench/read_piece_bench" --benchmark_min_time=0.01 >/dev/null 2>&1 ||
    { echo "bench: read_piece_bench failed" >&2; exit 1; }
  echo "bench: quick check passed"
  exit 0
fi

make_corpus "$small" 2500000
make_corpus "$large" 1073741824

# Instructions in user space, as callgrind counts them: repeatable on a busy
# machine, unlike time.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
small_bytes=$(stat -c %s "$small")
large_bytes=$(stat -c %s "$large")
run_instr=$(instructions "$saytally" "$small")
start_instr=$(instructions "$saytally" "$tiny")
grep_start=$(instructions grep -c $'^\r$' "$tiny")
wc_start=$(instructions wc -l "$tiny")
peak_tiny=$(/usr/bin/time -f %M "$saytally" "$tiny" 2>&1 >/dev/null)
peak_large=$(/usr/bin/time -f %M "$saytally" "$large" 2>&1 >/dev/null)

# The reader alone, over bytes in memory.
bench_out=$("$build/bench/read_piece_bench" --benchmark_min_time=0.5 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^(-|Benchmark|BM_.*_median)')

# Wall time, the file in the page cache (hyperfine's warm-up runs read it).
# Every output goes through a pipe: GNU grep stops at the first match when its
# output is /dev/null.
csv=$build/hyperfine.csv
names=(saytally "grep -c" awk "dd bs=4096" "wc -l" "read_blocks")
commands=(
  "$saytally $large | cat"
  "grep -c \$'^\\r\$' $large | cat"
  "awk '\$0 == \"\\r\" { n++ } END { print n + 0 }' $large | cat"
  "dd if=$large bs=4096 of=/dev/null status=none | cat"
  "wc -l $large | cat"
  "$build/bench/read_blocks $large | cat"
)
cat "$large" >/dev/null
hyperfine --shell bash --warmup 2 --runs 10 --style basic --export-csv "$csv" "${commands[@]}" >&2

# mean, stddev, user and system seconds of row $1 (0-based) of the CSV
row() { awk -F, -v want="$(($1 + 2))" 'NR == want { print $2, $3, $5, $6 }' "$csv"; }
read -r say_mean _ _ _ <<<"$(row 0)"
read -r grep_mean _ _ _ <<<"$(row 1)"
read -r dd_mean _ _ _ <<<"$(row 3)"
read -r floor_mean _ _ _ <<<"$(row 5)"
lines=$(wc -l <"$large")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_byte=$(ratio "$run_instr" "$small_bytes")
vs_grep=$(ratio "$grep_mean" "$say_mean")
vs_dd=$(ratio "$say_mean" "$dd_mean")
verdict() { awk -v ok="$1" 'BEGIN { print (ok ? "holds" : "**missed**") }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.2f MiB", k / 1024 }'; }

{
  echo "# Benchmark results"
  echo
  echo "Made by \`bench/run.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'). The corpora are synthetic"
  echo "quote files of \`gen_quotes\` (CR LF, lines of 1 to 120 characters, quotes of 1 to 8"
  echo "lines): $small_bytes and $large_bytes bytes. Every count was checked: saytally, \`grep -c\`"
  echo "and the generator agree."
  echo
  echo "## Machine"
  echo
  echo "- CPU: $(sed -n 's/^model name\t*: //p' /proc/cpuinfo | head -1), $(nproc) cores online"
  echo "- Memory: $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "- Kernel: $(uname -sr); $(. /etc/os-release && echo "$PRETTY_NAME")"
  echo "- Compiler: $(g++ --version | head -1); saytally built with \`cmake --workflow --preset bench\`"
  echo "- Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "## Wall time on the $large_bytes-byte corpus, file in the page cache"
  echo
  echo "hyperfine, 2 warm-up runs and 10 timed runs each, every output read through a pipe."
  echo
  echo "| command | mean | ± σ | user | system | vs saytally |"
  echo "|---|---:|---:|---:|---:|---:|"
  for i in "${!names[@]}"; do
    read -r mean sd user sys <<<"$(row "$i")"
    awk -v n="${names[$i]}" -v m="$mean" -v s="$sd" -v u="$user" -v y="$sys" -v b="$say_mean" \
      'BEGIN { printf "| %s | %.3f s | %.3f s | %.3f s | %.3f s | %.2f× |\n", n, m, s, u, y, m / b }'
  done
  echo
  echo "The commands, with the corpus as \`\$F\`:"
  echo
  echo '```'
  for c in "${commands[@]}"; do echo "${c//$large/\$F}"; done
  echo '```'
  echo
  echo "## Instructions and memory"
  echo
  echo "| measure | saytally | for scale |"
  echo "|---|---:|---|"
  echo "| instructions, $small_bytes-byte corpus (callgrind) | $run_instr ($per_byte per byte) | |"
  echo "| instructions, 5-byte file (start-up) | $start_instr | grep $grep_start, wc $wc_start |"
  echo "| peak RSS, 5-byte file (\`/usr/bin/time -f %M\`) | $(mib "$peak_tiny") | |"
  echo "| peak RSS, $large_bytes-byte file | $(mib "$peak_large") | |"
  echo
  echo "## The reader alone"
  echo
  echo "\`read_piece_bench\` (Google Benchmark): read_piece over the $small_bytes-byte corpus held in"
  echo "memory and handed out in blocks as a file would be; /1 with CR LF line ends, /0 with the"
  echo "same text in LF alone; BM_CountQuotes is the command's whole loop. Medians of 3 runs."
  echo
  echo '```'
  echo "$bench_out"
  echo '```'
  echo
  echo "## Targets"
  echo
  echo "| target | measured | |"
  echo "|---|---|---|"
  echo "| at least 3× faster than \`grep -c\` | ${vs_grep}× | $(verdict "$(awk -v r="$vs_grep" 'BEGIN { print (r >= 3) }')") |"
  echo "| at most 2.5× the wall of \`dd bs=4096\` | ${vs_dd}× | $(verdict "$(awk -v r="$vs_dd" 'BEGIN { print (r <= 2.5) }')") |"
  echo "| at most 2.0 instructions per byte | $per_byte | $(verdict "$(awk -v r="$per_byte" 'BEGIN { print (r <= 2.0) }')") |"
  echo "| start-up at most 200,000 instructions | $start_instr | $(verdict "$((start_instr <= 200000))") |"
  echo "| peak RSS at most 1.5 MiB, small and large alike | $(mib "$peak_tiny") / $(mib "$peak_large") | $(verdict "$((peak_tiny <= 1536 && peak_large <= 1536))") |"
  echo
  echo "## Notes"
  echo
  echo "- \`read_blocks\` (bench/read_blocks.cc) reads the file in 4096-byte blocks and looks at none"
  echo "  of them: the floor for any reader held to such blocks. Here it takes $(awk -v f="$floor_mean" 'BEGIN { printf "%.3f", f }') s, only"
  echo "  $(ratio "$grep_mean" "$floor_mean")× faster than \`grep -c\`, so 3× \`grep -c\` ($(awk -v g="$grep_mean" 'BEGIN { printf "%.3f", g / 3 }') s) would leave"
  echo "  $(awk -v g="$grep_mean" -v f="$floor_mean" 'BEGIN { printf "%.3f", g / 3 - f }') s for all the counting. saytally needs $(awk -v s="$say_mean" -v f="$floor_mean" 'BEGIN { printf "%.3f", s - f }') s beyond the floor"
  echo "  for the $lines lines, $(awk -v s="$say_mean" -v f="$floor_mean" -v n="$lines" 'BEGIN { printf "%.1f", (s - f) / n * 1e9 }') ns a line: every line is one piece, found and"
  echo "  copied into the command's 200-byte buffer. \`grep\` (96 KiB) and \`wc\` (16 KiB) read in larger"
  echo "  blocks; \`dd bs=4096\` makes two system calls a block, a read and a write."
  echo "- Timings depend on the machine's load (see above); the instruction counts do not."
} >bench/RESULTS.md

echo "wrote bench/RESULTS.md"
