#!/usr/bin/env bash
# Compares the engine benchmarks of two revisions on this machine, in one run.
#
#   tools/compare_benchmarks.sh [options] <old-rev> <new-rev>
#
# Builds the benchmark executable of each revision (a copy of the revision's tree from git archive,
# in a build directory of its own; ccache is used when installed), then runs the engine benchmarks
# (benchmarks/bench_engine, bench_oscillators, bench_filter, bench_effects and bench_effects_b)
# several rounds, alternating the two builds (old first in odd rounds, new first in even ones, so
# that a machine getting busier or quieter affects both alike). Prints one table per benchmark file:
# each case's median time in the old and the new build, the change of the medians, the spread of
# each build's samples (half their interquartile range, relative to their median), the range of the
# per-round changes, and a verdict: "slower" or "faster" only when every round agrees and the
# change is larger than the spread (and than 1 %), else "~" (within the noise). Where the code
# was moved, placement alone can shift a case by a few per cent between builds (a case whose code
# did not change at all was seen 2.4 % slower): read a lone "slower" of that size with that in mind.
#
# Options:
#   --filter REGEX       only these cases (Google Benchmark's --benchmark_filter; default: every
#                        case the five engine benchmark files register)
#   --rounds N           rounds of alternating runs (default 5)
#   --repetitions N      repetitions of each case per run (default 3)
#   --min-time SECONDS   minimum measuring time of each repetition (default 0.2)
#   --real-time          compare wall-clock time (default: processor time of the benchmark's thread,
#                        less disturbed by other work on a shared machine)
#   --work-dir DIR       where the revisions' trees, builds and results go (default: build-compare/;
#                        kept between runs, so a revision already built is only brought up to date)
#   --jobs N             parallel build jobs (default: $BRIMVOLTER_JOBS, else 8)
#
# Example: tools/compare_benchmarks.sh --filter 'BM_Filter' main~1 main
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

filter=""
rounds=5
repetitions=3
min_time=0.2
time_field=cpu_time
work_dir=$repo/build-compare
jobs=${BRIMVOLTER_JOBS:-8}
revisions=()
while [ $# -gt 0 ]; do
  case "$1" in
    --filter) filter=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --repetitions) repetitions=$2; shift 2 ;;
    --min-time) min_time=$2; shift 2 ;;
    --real-time) time_field=real_time; shift ;;
    --work-dir) work_dir=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,30p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
    *) revisions+=("$1"); shift ;;
  esac
done
if [ ${#revisions[@]} -ne 2 ]; then
  echo "usage: $0 [options] <old-rev> <new-rev> (see --help)" >&2
  exit 2
fi
for n in "$rounds" "$repetitions" "$jobs"; do
  if ! [[ "$n" =~ ^[1-9][0-9]*$ ]]; then
    echo "rounds, repetitions and jobs must be whole numbers above zero (got '$n')" >&2
    exit 2
  fi
done
if ! [[ "$min_time" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
  echo "--min-time must be a number of seconds (got '$min_time')" >&2
  exit 2
fi

old_sha=$(git rev-parse --verify --quiet "${revisions[0]}^{commit}") || { echo "not a revision: ${revisions[0]}" >&2; exit 2; }
new_sha=$(git rev-parse --verify --quiet "${revisions[1]}^{commit}") || { echo "not a revision: ${revisions[1]}" >&2; exit 2; }
mkdir -p "$work_dir"
work_dir=$(cd "$work_dir" && pwd)

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  # Paths below the work folder are hashed relative to the build folder: each revision's tree
  # sits at the same place relative to its build, so unchanged files hit the cache.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$work_dir}
fi

# Builds the benchmarks of one revision in <work>/<sha>/build from its tree in <work>/<sha>/src.
build_revision() {
  local sha=$1 dir=$work_dir/$1
  if [ ! -f "$dir/src.complete" ]; then
    rm -rf "$dir/src"
    mkdir -p "$dir/src"
    git archive "$sha" | tar -x -C "$dir/src"
    touch "$dir/src.complete"
  fi
  echo "Building the benchmarks of ${sha:0:12} in $dir/build (log: $dir/build.log)" >&2
  if ! { cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release \
           -DBRIMVOLTER_BUILD_BENCHMARKS=ON -DBRIMVOLTER_BUILD_TESTS=OFF -DBRIMVOLTER_BUILD_PROGRAM_TESTS=OFF \
           "${launcher[@]}" && \
         cmake --build "$dir/build" --parallel "$jobs" --target brimvolter_benchmarks; } >"$dir/build.log" 2>&1; then
    tail -n 30 "$dir/build.log" >&2
    echo "building ${sha:0:12} failed (see $dir/build.log)" >&2
    exit 1
  fi
}
build_revision "$old_sha"
build_revision "$new_sha"
old_bin=$work_dir/$old_sha/build/benchmarks/brimvolter_benchmarks
new_bin=$work_dir/$new_sha/build/benchmarks/brimvolter_benchmarks

# The engine benchmark files and the cases they register, from both revisions' sources.
files=(bench_engine bench_oscillators bench_filter bench_effects bench_effects_b)
case_map=$work_dir/cases-${old_sha:0:12}-${new_sha:0:12}.txt
python3 - "$case_map" "$work_dir/$old_sha/src/benchmarks" "$work_dir/$new_sha/src/benchmarks" "${files[@]}" <<'PY'
import re, sys, os
out, old_dir, new_dir, files = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
plain = re.compile(r'\bBENCHMARK\s*\(\s*([A-Za-z_]\w*)\s*\)')
capture = re.compile(r'\bBENCHMARK_CAPTURE\s*\(\s*([A-Za-z_]\w*)\s*,\s*([A-Za-z_]\w*)')
seen = {}
for f in files:
    for d in (old_dir, new_dir):
        path = os.path.join(d, f + '.cpp')
        if not os.path.exists(path):
            continue
        text = open(path, encoding='utf-8').read()
        names = plain.findall(text) + [a + '/' + b for a, b in capture.findall(text)]
        for n in names:
            seen.setdefault(n, f)
with open(out, 'w') as o:
    for n, f in seen.items():
        o.write(f'{f} {n}\n')
PY
if [ -z "$filter" ]; then
  if [ ! -s "$case_map" ]; then
    echo "no benchmark cases found in ${files[*]}" >&2
    exit 1
  fi
  filter="^($(cut -d' ' -f2 "$case_map" | sed 's/[][().*+?^$|\\]/\\&/g' | paste -sd'|'))(/|\$)"
fi

results=$work_dir/results-${old_sha:0:12}-${new_sha:0:12}
rm -rf "$results"
mkdir -p "$results"
run() {
  local side=$1 round=$2 bin=$3
  "$bin" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
         --benchmark_min_time="$min_time" --benchmark_format=json \
         --benchmark_out="$results/$side-$round.json" --benchmark_out_format=json >/dev/null
}
start=$(date +%s)
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) -eq 1 ]; then order=(old new); else order=(new old); fi
  for side in "${order[@]}"; do
    echo "Round $round of $rounds: $side build" >&2
    if [ "$side" = old ]; then run old "$round" "$old_bin"; else run new "$round" "$new_bin"; fi
  done
done
echo "Measured in $(( $(date +%s) - start )) s" >&2

python3 - "$results" "$case_map" "$time_field" "$rounds" "$repetitions" "$old_sha" "$new_sha" \
  "${revisions[0]}" "${revisions[1]}" <<'PY'
import json, os, sys, glob, collections, statistics

results, case_map, field, rounds, reps, old_sha, new_sha, old_name, new_name = sys.argv[1:]
rounds, reps = int(rounds), int(reps)
file_of = {}
order = []
for line in open(case_map):
    f, name = line.split()
    file_of[name] = f
    if f not in order:
        order.append(f)

samples = {'old': collections.defaultdict(lambda: collections.defaultdict(list)),
           'new': collections.defaultdict(lambda: collections.defaultdict(list))}
units, failed, loads, appearance = {}, set(), [], {}
for path in sorted(glob.glob(os.path.join(results, '*.json'))):
    side, round_no = os.path.basename(path)[:-5].split('-')
    data = json.load(open(path))
    loads.append(data.get('context', {}).get('load_avg', [0])[0])
    for b in data.get('benchmarks', []):
        if b.get('run_type') != 'iteration':
            continue
        name = b.get('run_name', b['name'])
        appearance.setdefault(name, len(appearance))
        if b.get('error_occurred'):
            failed.add(name)
            continue
        samples[side][name][int(round_no)].append(b[field])
        units[name] = b.get('time_unit', 'ns')

def quartiles(values):
    v = sorted(values)
    if len(v) < 2:
        return v[0], v[0], v[0]
    q = statistics.quantiles(v, n=4, method='inclusive')
    return q[0], q[1], q[2]

def family_file(name):
    base = name.split('/')[0]
    for key in (name, base):
        if key in file_of:
            return file_of[key]
    # BENCHMARK_CAPTURE cases: the registered name is "function/capture", arguments follow.
    parts = name.split('/')
    for i in range(len(parts), 0, -1):
        if '/'.join(parts[:i]) in file_of:
            return file_of['/'.join(parts[:i])]
    return 'other'

to_ns = {'ns': 1.0, 'us': 1e3, 'ms': 1e6, 's': 1e9}

def fmt_time(t, unit):
    ns = t * to_ns.get(unit, 1.0)
    for name, scale in (('s', 1e9), ('ms', 1e6), ('µs', 1e3), ('ns', 1.0)):
        if ns >= scale or name == 'ns':
            return f'{ns / scale:.4g} {name}'

# A change smaller than this is never called slower or faster, however quiet the samples.
floor = 1.0

print(f'Old: {old_name} ({old_sha[:12]})   New: {new_name} ({new_sha[:12]})')
print(f'{"Processor" if field == "cpu_time" else "Wall-clock"} time per iteration; {rounds} rounds '
      f'alternating the builds, {reps} repetitions per case and run; machine load average during '
      f'the runs {min(loads):.1f} to {max(loads):.1f}.')
print('spread: half the interquartile range of a build\'s samples, relative to its median.')
print('rounds: the lowest and highest change of one round\'s medians (new against old).')
print(f'verdict: slower/faster when every round agrees and the change exceeds both spreads (and {floor} %); ~ is noise.')
if rounds < 3:
    print('With fewer than three rounds the verdicts say little: use the default five for a comparison.')

names = sorted(appearance, key=lambda n: (order.index(family_file(n)) if family_file(n) in order else len(order),
                                         appearance[n]))
by_file = collections.OrderedDict()
for n in names:
    by_file.setdefault(family_file(n), []).append(n)
verdicts = collections.Counter()
slower = []
width = max([len(n) for n in names] + [20])
for f in sorted(by_file, key=lambda f: order.index(f) if f in order else len(order)):
    print()
    print(f'== {f}')
    print(f'{"case":<{width}}  {"old median":>12}  {"new median":>12}  {"change":>8}  {"old ±":>7}  {"new ±":>7}  {"rounds":>17}  verdict')
    for n in by_file[f]:
        old, new = samples['old'].get(n, {}), samples['new'].get(n, {})
        if n in failed:
            print(f'{n:<{width}}  reported an error in a run')
            verdicts['error'] += 1
            continue
        if not old or not new:
            print(f'{n:<{width}}  only in the {"new" if new else "old"} build')
            verdicts['only in one build'] += 1
            continue
        unit = units[n]
        old_all = [x for r in old.values() for x in r]
        new_all = [x for r in new.values() for x in r]
        o1, om, o3 = quartiles(old_all)
        n1, nm, n3 = quartiles(new_all)
        change = (nm / om - 1.0) * 100.0
        old_spread = (o3 - o1) / 2.0 / om * 100.0
        new_spread = (n3 - n1) / 2.0 / nm * 100.0
        per_round = [(statistics.median(new[r]) / statistics.median(old[r]) - 1.0) * 100.0
                     for r in sorted(set(old) & set(new))]
        lo, hi = min(per_round), max(per_round)
        noise = max(old_spread, new_spread, floor)
        if lo > 0 and change > noise:
            verdict = 'slower'
            slower.append((n, change))
        elif hi < 0 and -change > noise:
            verdict = 'faster'
        else:
            verdict = '~'
        verdicts[verdict] += 1
        print(f'{n:<{width}}  {fmt_time(om, unit):>12}  {fmt_time(nm, unit):>12}  {change:>+7.1f}%  '
              f'{old_spread:>6.1f}%  {new_spread:>6.1f}%  {lo:>+7.1f}..{hi:>+6.1f}%  {verdict}')

print()
summary = ', '.join(f'{count} {what}' for what, count in
                    sorted(verdicts.items(), key=lambda kv: ['slower', 'faster', '~'].index(kv[0]) if kv[0] in ('slower', 'faster', '~') else 9))
print(f'{sum(verdicts.values())} cases: {summary.replace(" ~", " within the noise")}.')
if slower:
    print('Slower beyond the noise: ' + ', '.join(f'{n} ({c:+.1f}%)' for n, c in slower))
PY
