#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times saytally against the usual ways of counting empty lines and writes
# bench/RESULTS.md. Run from anywhere:
#
#   bench/run.sh           the full run: three kinds of corpus, lines of 1 to 120
#                          characters, short lines of 20 to 60 and long lines of
#                          200 to 5000, and three other shapes, every line empty
#                          (LF alone, CR LF) and random bytes, each at 2.5 MB and
#                          1 GiB (about 6 GiB of disk under build/bench/corpus,
#                          about twenty minutes)
#   bench/run.sh --quick   builds the suite and checks the counts on a small
#                          corpus only (a few seconds; what CI runs)
#
# On a shared machine pin the run to quiet cores, e.g. `taskset -c 12-14
# bench/run.sh`; the CPUs it was allowed are written into the results. With
# SAYTALLY_BENCH_BUILD=DIR it uses the suite in DIR, a build configured by
# hand with SAYTALLY_BENCH=ON, instead of the bench preset's build/bench.
#
# Needs: cmake, ninja-build, g++, libbenchmark-dev, hyperfine, valgrind, GNU
# time, grep, awk, and dpkg-buildflags (dpkg-dev) for the build linked as the
# Debian package is, in build/bench-dynamic (DIR-dynamic with
# SAYTALLY_BENCH_BUILD). What RESULTS.md holds below its line "<!-- Kept by
# bench/run.sh ..." (the figures of bench/compare.sh, written by hand) is
# kept as it is.
set -euo pipefail
own_build=${SAYTALLY_BENCH_BUILD:+$(realpath "$SAYTALLY_BENCH_BUILD")}
cd "$(dirname "$0")/.."
. bench/common.sh

quick=false
[ "${1:-}" = "--quick" ] && quick=true

if [ -n "$own_build" ]; then
  build=$(realpath --relative-to=. "$own_build")
  cmake --build "$build" >/dev/null
  built_with="in \`$build\`, configured by hand ($(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt"))"
else
  build=build/bench
  cmake --workflow --preset bench >/dev/null
  built_with="with \`cmake --workflow --preset bench\`"
fi
corpus=$build/corpus
saytally=$build/bin/saytally
gen=$build/bench/gen_quotes
mkdir -p "$corpus"

# The kinds of corpus: "mixed" has lines of 1 to 120 characters, "short"
# lines of 20 to 60, near the length of real quotes, where the cost of each
# piece shows most, and "long" lines of 200 to 5000, 1 to 4 a quote, where a
# line is many pieces. The other shapes: every line empty, ended by LF alone
# or by CR LF, the most pieces a byte; and random bytes (but 0x1A), whose
# lines are of every length and many longer than a piece.
prose=(mixed short long)
kinds=("${prose[@]}" empty-lf empty-crlf random)
declare -A shortest=([mixed]=1 [short]=20 [long]=200) longest=([mixed]=120 [short]=60 [long]=5000)
declare -A most=([mixed]=8 [short]=8 [long]=4)
is_prose() { [ -n "${most[$1]:-}" ]; }

# Writes a corpus of kind $2 of about $3 bytes to $1 unless it is there
# already, and checks that saytally, grep and the generator agree on its
# quotes: its lines that are empty or a CR alone.
make_corpus() {
  local file=$1 kind=$2 size=$3
  if [ ! -s "$file" ] || [ ! -s "$file.quotes" ]; then
    if is_prose "$kind"; then
      "$gen" "$size" 1 "${shortest[$kind]}" "${longest[$kind]}" "${most[$kind]}"
    else
      "$gen" "$kind" "$size"
    fi >"$file" 2>"$file.quotes"
  fi
  local made grep_count report
  made=$(cat "$file.quotes")
  grep_count=$(LC_ALL=C grep -a -c $'^\r\\?$' "$file" || true)
  report=$("$saytally" "$file" | tr -d '\r' | sed -n 2p)
  if [ "$report" != "$file has $made quotes." ] || [ "$grep_count" != "$made" ]; then
    echo "count mismatch on $file: generator $made, grep $grep_count, saytally '$report'" >&2
    exit 1
  fi
  echo "$file: $(stat -c %s "$file") bytes, $made quotes (saytally = grep -c = generator)"
}

tiny=$corpus/tiny.qtx
printf 'A\r\n\r\n' >"$tiny"  # 5 bytes, one quote

if $quick; then
  make_corpus "$corpus/quick.qtx" mixed 250000
  for k in "${kinds[@]:1}"; do make_corpus "$corpus/quick-$k.qtx" "$k" 250000; done
  "$build/bench/read_piece_bench" --benchmark_min_time=0.01 >/dev/null 2>&1 ||
    { echo "bench: read_piece_bench failed" >&2; exit 1; }
  # The copy bound hands out the pieces of the bytes as they are: a line with
  # its CR and LF in pieces of at most 199.
  for f in "$corpus"/quick*.qtx; do
    want="$(stat -c %s "$f") $(LC_ALL=C awk '{ p += int((length($0) + 199) / 199) } END { print p }' "$f")"
    got=$("$build/bench/read_blocks" "$f" copy)
    [ "$got" = "$want" ] || { echo "bench: read_blocks copy gave '$got' on $f, not '$want'" >&2; exit 1; }
  done
  echo "bench: quick check passed"
  exit 0
fi

# The program as the Debian package builds it, for its start-up: linked
# dynamically, with Debian's build flags and the options debian/rules gives
# them (hardening, link-time optimisation); at start the dynamic loader's
# work is most of what it does.
dynamic=$build-dynamic
maint_options=$(sed -n 's/^export DEB_BUILD_MAINT_OPTIONS = //p' packaging/debian/rules)
[ -n "$maint_options" ] || { echo "bench: no DEB_BUILD_MAINT_OPTIONS in packaging/debian/rules" >&2; exit 1; }
rm -rf "$dynamic"
(
  export DEB_BUILD_MAINT_OPTIONS=$maint_options
  eval "$(dpkg-buildflags --export=sh)"
  # As debhelper passes them: CMake reads no CPPFLAGS.
  CXXFLAGS="$CXXFLAGS $CPPFLAGS" cmake -S . -B "$dynamic" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DSAYTALLY_FAST_LINK=OFF -DBUILD_TESTING=OFF >/dev/null
)
cmake --build "$dynamic" --target saytally >/dev/null

# Each kind small (for callgrind) and large (for the clock).
declare -A small large
for k in "${kinds[@]}"; do
  small[$k]=$corpus/$k-small.qtx
  large[$k]=$corpus/$k-large.qtx
  make_corpus "${small[$k]}" "$k" 2500000
  make_corpus "${large[$k]}" "$k" 1073741824
done

# Instructions in user space, as callgrind counts them: repeatable on a busy
# machine, unlike time.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The pieces of a file: a line of n characters and its CR LF or LF is n + 1
# characters once read, in pieces of at most 199.
pieces() {
  LC_ALL=C awk '{ n = length($0) - (substr($0, length($0)) == "\r"); p += int((n + 199) / 199) }
    END { print p }' "$1"
}

# Per kind: the small corpus's bytes, pieces and instructions; the large
# corpus's bytes, pieces and peak RSS.
declare -A small_bytes small_pieces run_instr per_byte per_piece large_bytes large_pieces peak_large
for k in "${kinds[@]}"; do
  small_bytes[$k]=$(stat -c %s "${small[$k]}")
  small_pieces[$k]=$(pieces "${small[$k]}")
  run_instr[$k]=$(instructions "$saytally" "${small[$k]}")
  per_byte[$k]=$(ratio "${run_instr[$k]}" "${small_bytes[$k]}")
  per_piece[$k]=$(ratio "${run_instr[$k]}" "${small_pieces[$k]}")
  large_bytes[$k]=$(stat -c %s "${large[$k]}")
  large_pieces[$k]=$(pieces "${large[$k]}")
  peak_large[$k]=$(/usr/bin/time -f %M "$saytally" "${large[$k]}" 2>&1 >/dev/null)
done
start_instr=$(instructions "$saytally" "$tiny")
dynamic_start=$(instructions "$dynamic/bin/saytally" "$tiny")
grep_start=$(LC_ALL=C instructions grep -c $'^\r$' "$tiny")
wc_start=$(instructions wc -l "$tiny")
peak_tiny=$(/usr/bin/time -f %M "$saytally" "$tiny" 2>&1 >/dev/null)

# The reader alone, over bytes in memory.
bench_out=$("$build/bench/read_piece_bench" --benchmark_min_time=0.5 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^(-|Benchmark|BM_.*_median)')

# Wall time, the file in the page cache (hyperfine's warm-up runs read it).
# Every output goes through a pipe: GNU grep stops at the first match when its
# output is /dev/null. read_blocks is the floor; with scan and copy it is the
# bound for a reader that looks at every byte, and for one that hands out the
# pieces as well. grep and awk time the kinds of text alone: on a line a byte
# they take minutes a session.
commands_for() {
  local f=$1
  names=(saytally)
  commands=("$saytally $f | cat")
  if is_prose "$2"; then
    names+=("LC_ALL=C grep -c" awk)
    commands+=("LC_ALL=C grep -c \$'^\\r\$' $f | cat"
      "awk '\$0 == \"\\r\" { n++ } END { print n + 0 }' $f | cat")
  fi
  names+=("dd bs=4096" "wc -l" "read_blocks" "read_blocks scan" "read_blocks copy")
  commands+=(
    "dd if=$f bs=4096 of=/dev/null status=none | cat"
    "wc -l $f | cat"
    "$build/bench/read_blocks $f | cat"
    "$build/bench/read_blocks $f scan | cat"
    "$build/bench/read_blocks $f copy | cat"
  )
}
# The row of the command named $2 for kind $1.
row() {
  commands_for x "$1"
  for i in "${!names[@]}"; do [ "${names[$i]}" != "$2" ] || echo "$i"; done
}
# hyperfine times a command's runs one after another, so a slow spell of a
# shared machine can fall on one command alone: every kind is timed in three
# sessions, one after another, and a figure is the median of the sessions'.
sessions=3
for s in $(seq "$sessions"); do
  for k in "${kinds[@]}"; do
    commands_for "${large[$k]}" "$k"
    cat "${large[$k]}" >/dev/null
    hyperfine --shell bash --warmup 2 --runs 10 --style basic \
      --export-csv "$build/hyperfine-$k-$s.csv" "${commands[@]}" >&2
  done
done

# Row $2 (0-based) of kind $1 in each session: its median, user and system
# seconds, one session a line.
sessions_of() {
  for s in $(seq "$sessions"); do
    awk -F, -v want="$(($2 + 2))" 'NR == want { print $4, $5, $6 }' "$build/hyperfine-$1-$s.csv"
  done
}
# Over the sessions: the median of column $3 (1 median, the default; 2 user,
# 3 system)
mid() {
  sessions_of "$1" "$2" | awk -v c="${3:-1}" '{ print $c }' | median
}
# and the lowest and highest median
spread() { sessions_of "$1" "$2" | awk 'NR == 1 || $1 < lo { lo = $1 } NR == 1 || $1 > hi { hi = $1 }
  END { printf "%.3f-%.3f", lo, hi }'; }
declare -A say_wall grep_wall dd_wall floor_wall scan_wall copy_wall vs_grep vs_dd vs_floor
declare -A vs_copy
for k in "${kinds[@]}"; do
  say_wall[$k]=$(mid "$k" 0)
  dd_wall[$k]=$(mid "$k" "$(row "$k" "dd bs=4096")")
  floor_wall[$k]=$(mid "$k" "$(row "$k" read_blocks)")
  scan_wall[$k]=$(mid "$k" "$(row "$k" "read_blocks scan")")
  copy_wall[$k]=$(mid "$k" "$(row "$k" "read_blocks copy")")
  vs_dd[$k]=$(ratio "${say_wall[$k]}" "${dd_wall[$k]}")
  vs_floor[$k]=$(ratio "${say_wall[$k]}" "${floor_wall[$k]}")
  vs_copy[$k]=$(ratio "${say_wall[$k]}" "${copy_wall[$k]}")
  if is_prose "$k"; then
    grep_wall[$k]=$(mid "$k" "$(row "$k" "LC_ALL=C grep -c")")
    vs_grep[$k]=$(ratio "${grep_wall[$k]}" "${say_wall[$k]}")
  fi
done

# $1$3 and whether it is at least (at_least) or at most (at_most) $2
verdict() { awk -v ok="$1" 'BEGIN { print (ok ? "holds" : "**missed**") }'; }
at_least() { echo "$1${3:-}, $(verdict "$(awk -v r="$1" -v t="$2" 'BEGIN { print (r >= t) }')")"; }
at_most() { echo "$1${3:-}, $(verdict "$(awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t) }')")"; }
# How saytally's median on kind $1 differs from the median $2: "<seconds> s
# (<nanoseconds> ns a piece) more than" or "... less than". The figures are
# the difference's size, never below zero, so no -0.0 can be printed; one
# below a nanosecond has two decimals, so that it does not read as none.
differs() {
  awk -v s="${say_wall[$1]}" -v f="$2" -v n="${large_pieces[$1]}" \
    'BEGIN { d = s - f; word = "more than"; if (d < 0) { d = -d; word = "less than" }
             ns = d / n * 1e9
             printf "%.3f s (%." (ns < 1 ? 2 : 1) "f ns a piece) %s", d, ns, word }'
}
mib() { awk -v k="$1" 'BEGIN { printf "%.2f", k / 1024 }'; }
wall_table() {
  local k=$1
  commands_for x "$k"
  echo "| command | median | sessions | user | system | vs saytally |"
  echo "|---|---:|---:|---:|---:|---:|"
  for i in "${!names[@]}"; do
    awk -v n="${names[$i]}" -v d="$(mid "$k" "$i")" -v r="$(spread "$k" "$i")" \
      -v u="$(mid "$k" "$i" 2)" -v y="$(mid "$k" "$i" 3)" -v b="${say_wall[$k]}" \
      'BEGIN { printf "| %s | %.3f s | %s s | %.3f s | %.3f s | %.2f× |\n", n, d, r, u, y, d / b }'
  done
}

# What was measured: the commit, and the program's files that differ from it.
measured="a tree outside git"
if commit=$(git rev-parse --short HEAD 2>/dev/null); then
  measured="commit $commit"
  changed=$(git status --porcelain -- src CMakeLists.txt cmake | cut -c4- | tr "\n" " ")
  [ -z "$changed" ] || measured="$measured with changes to ${changed% }"
fi

# The part written by hand, from its marker line on.
kept=$(sed -n '/^<!-- Kept by bench\/run.sh/,$p' bench/RESULTS.md 2>/dev/null || true)

{
  echo "# Benchmark results"
  echo
  echo "Made by \`bench/run.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), of $measured. The corpora are synthetic"
  echo "quote files of \`gen_quotes\` (CR LF) of three kinds: *mixed*, with lines of 1 to 120"
  echo "characters, 1 to 8 a quote (${small_bytes[mixed]} and ${large_bytes[mixed]} bytes); *short*, with lines"
  echo "of 20 to 60 characters, about as long as in real quotes, 1 to 8 a quote (${small_bytes[short]} and"
  echo "${large_bytes[short]} bytes); and *long*, with lines of 200 to 5000 characters, 1 to 4 a quote"
  echo "(${small_bytes[long]} and ${large_bytes[long]} bytes). And three other shapes: *empty-lf* and"
  echo "*empty-crlf*, every line empty, ended by LF alone or by CR LF, a piece a line; and *random*,"
  echo "uniform bytes but 0x1A, ending in LF, whose lines are of every length, many longer than a"
  echo "piece (each ${small_bytes[random]} and ${large_bytes[random]} bytes). Every count was checked: saytally,"
  echo "\`grep -c\` (lines that are empty or a CR alone) and the generator agree."
  echo
  echo "## Machine"
  echo
  echo "- CPU: $(sed -n 's/^model name\t*: //p' /proc/cpuinfo | head -1), $(nproc --all) cores online; the run was allowed CPUs $(taskset -pc $$ | sed 's/.*: //')"
  echo "- Memory: $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "- Kernel: $(uname -sr); $(. /etc/os-release && echo "$PRETTY_NAME")"
  echo "- Compiler: $(g++ --version | head -1); saytally built $built_with"
  echo "- Linked as the Debian package is, in \`$dynamic\`: dynamically, with the flags of"
  echo "  \`dpkg-buildflags\` under the \`DEB_BUILD_MAINT_OPTIONS\` of \`debian/rules\` ($maint_options)"
  echo "- Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  for k in "${kinds[@]}"; do
    echo
    echo "## Wall time on the ${large_bytes[$k]}-byte $k corpus, file in the page cache"
    echo
    echo "hyperfine, 2 warm-up runs and 10 timed runs of each command in each of $sessions sessions, every"
    echo "output read through a pipe. Median: the median of the sessions' medians; sessions: the lowest"
    echo "and highest of those; user and system: the median of the sessions' means. \"vs saytally\" and"
    echo "the targets below are ratios of the medians."
    is_prose "$k" || echo "grep and awk are left out on this shape."
    echo
    wall_table "$k"
  done
  echo
  echo "The commands, with the corpus as \`\$F\`:"
  echo
  echo '```'
  commands_for '$F' mixed
  for c in "${commands[@]}"; do echo "$c"; done
  echo '```'
  echo
  echo "## Instructions and memory"
  echo
  echo "| measure | saytally | for scale |"
  echo "|---|---:|---|"
  for k in "${kinds[@]}"; do
    echo "| instructions, ${small_bytes[$k]}-byte $k corpus (callgrind) | ${run_instr[$k]} | ${per_byte[$k]} per byte, ${per_piece[$k]} per piece (${small_pieces[$k]} pieces) |"
  done
  echo "| instructions, 5-byte file (start-up) | $start_instr | grep $grep_start, wc $wc_start |"
  echo "| instructions, 5-byte file, linked as the Debian package is | $dynamic_start | |"
  echo "| peak RSS, 5-byte file (\`/usr/bin/time -f %M\`) | $(mib "$peak_tiny") MiB | |"
  for k in "${kinds[@]}"; do
    echo "| peak RSS, ${large_bytes[$k]}-byte $k corpus | $(mib "${peak_large[$k]}") MiB | |"
  done
  echo
  echo "## The reader alone"
  echo
  echo "\`read_piece_bench\` (Google Benchmark): read_piece over a 2.5 MB corpus held in memory and"
  echo "handed out in blocks as a file would be. BM_ReadPiece/<crlf>/<kind>: CR LF line ends (1) or"
  echo "the same text in LF alone (0), lines of the mixed (0), short (1) or long (2) corpus, every line"
  echo "empty (3) or random bytes (4);"
  echo "BM_CountQuotes/<kind> is the command's whole loop. Medians of 3 runs."
  echo
  echo '```'
  echo "$bench_out"
  echo '```'
  echo
  echo "## Targets"
  echo
  echo "| target | mixed | short | long |"
  echo "|---|---|---|---|"
  echo "| at least 3× faster than \`LC_ALL=C grep -c\` | $(at_least "${vs_grep[mixed]}" 3 ×) | $(at_least "${vs_grep[short]}" 3 ×) | ${vs_grep[long]}× (no target) |"
  echo "| at most 2.5× the wall of \`dd bs=4096\` | $(at_most "${vs_dd[mixed]}" 2.5 ×) | $(at_most "${vs_dd[short]}" 2.5 ×) | $(at_most "${vs_dd[long]}" 2.5 ×) |"
  echo "| at most 2.0× the wall of \`read_blocks\` (long: 1.25×) | $(at_most "${vs_floor[mixed]}" 2.0 ×) | $(at_most "${vs_floor[short]}" 2.0 ×) | $(at_most "${vs_floor[long]}" 1.25 ×) |"
  echo "| at most 2.0 instructions per byte | $(at_most "${per_byte[mixed]}" 2.0) | $(at_most "${per_byte[short]}" 2.0) | $(at_most "${per_byte[long]}" 2.0) |"
  echo "| at most 60 instructions per piece | $(at_most "${per_piece[mixed]}" 60) | $(at_most "${per_piece[short]}" 60) | $(at_most "${per_piece[long]}" 60) |"
  echo "| peak RSS at most 1.5 MiB (1 GiB corpus) | $(at_most "$(mib "${peak_large[mixed]}")" 1.5 " MiB") | $(at_most "$(mib "${peak_large[short]}")" 1.5 " MiB") | $(at_most "$(mib "${peak_large[long]}")" 1.5 " MiB") |"
  echo
  echo "| target | measured |"
  echo "|---|---|"
  echo "| start-up at most 200,000 instructions | $(at_most "$start_instr" 200000) |"
  echo "| the same, linked as the Debian package is | $(at_most "$dynamic_start" 200000) |"
  echo "| peak RSS at most 1.5 MiB, 5-byte file | $(at_most "$(mib "$peak_tiny")" 1.5 " MiB") |"
  echo
  echo "The other shapes, which have no targets: saytally's wall ÷ that of \`read_blocks copy\`, and"
  echo "instructions per piece."
  echo
  echo "| shape | wall ÷ copy | instructions per piece |"
  echo "|---|---:|---:|"
  for k in "${kinds[@]:3}"; do echo "| $k | ${vs_copy[$k]}× | ${per_piece[$k]} |"; done
  echo
  echo "## Notes"
  echo
  echo "- \`read_blocks\` (bench/read_blocks.cc) reads the file in 4096-byte blocks and looks at none"
  echo "  of them: the floor for any reader held to such blocks. \`read_blocks scan\` compares every"
  echo "  byte with LF as well. \`read_blocks copy\` hands the text out in pieces as well, each ending"
  echo "  after its LF or at 199 bytes and copied into a 200-byte buffer, as saytally's are, but"
  echo "  translates nothing: a lower bound for any reader that delivers such pieces. What saytally"
  echo "  takes beyond copy goes to what copy leaves out: CR LF made LF, the end-of-text marker and"
  echo "  the count."
  for k in "${kinds[@]}"; do
    echo "- On the $k corpus, with its ${large_pieces[$k]} pieces, scan takes $(ratio "${scan_wall[$k]}" "${floor_wall[$k]}")× the floor and"
    echo "  copy $(ratio "${copy_wall[$k]}" "${floor_wall[$k]}")×; saytally takes $(differs "$k" "${floor_wall[$k]}") the floor,"
    echo "  and $(differs "$k" "${copy_wall[$k]}") copy."
  done
  echo "- \`grep\` (96 KiB) and \`wc\` (16 KiB) read in larger blocks; \`dd bs=4096\` makes two system"
  echo "  calls a block, a read and a write."
  echo "- The start-up counts grow with the environment, which the C library and the dynamic"
  echo "  loader read at start (this run's: $(env | wc -l) variables, $(env | wc -c) bytes)."
  echo "- Timings depend on the machine's load (see above); the instruction counts do not. Within a"
  echo "  session hyperfine times each command's runs one after another, so a machine whose speed"
  echo "  drifts skews the ratios between commands; \`bench/compare.sh\` runs them in turn, round by"
  echo "  round, and is steadier."
  [ -z "$kept" ] || printf '\n%s\n' "$kept"
} >"$build/RESULTS.md"
mv "$build/RESULTS.md" bench/RESULTS.md

echo "wrote bench/RESULTS.md"
