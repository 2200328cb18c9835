#!/usr/bin/env bash
# Size and rebuild cost of the engine's code:
#  - line counts of source/ and source/engine, per folder, and the largest files;
#  - the rebuild fan-out of every header under source/engine: how many of the build's translation
#    units include it, directly or through other headers (what touching it recompiles).
# The fan-out is read from the compiler's dependency files in a build tree (every object of every
# target counts: a source compiled into two targets is two compiles). Without a built tree it is
# worked out with `g++ -MM` over the project's own sources and include paths.
#
#   tools/engine_metrics.sh [--build-dir DIR] [--top N]
# DIR defaults to ./build; N (the number of files and headers listed) defaults to 20.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
top=20
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
  esac
done

exec python3 - "$build_dir" "$top" <<'PY'
import os, subprocess, sys, glob, collections
from concurrent.futures import ThreadPoolExecutor

build_dir, top = sys.argv[1], int(sys.argv[2])
root = os.getcwd()
code_suffixes = ('.cpp', '.h', '.hpp', '.inl', '.c')

def lines_of(path):
    with open(path, 'rb') as f:
        return f.read().count(b'\n')

def code_files(folder):
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(code_suffixes):
                yield os.path.join(base, name)

# ---- Line counts ---------------------------------------------------------------------------------
files = {os.path.relpath(p, root): lines_of(p) for p in code_files('source')}
total = sum(files.values())
engine = {p: n for p, n in files.items() if p.startswith('source/engine/')}
print('== Lines of code (.cpp and .h)')
print(f'{"source/":<44} {total:>7} lines in {len(files)} files')
print(f'{"source/engine/":<44} {sum(engine.values()):>7} lines in {len(engine)} files')
print()
print('Per folder (files directly in it):')
folders = collections.defaultdict(lambda: [0, 0])
for p, n in files.items():
    folders[os.path.dirname(p)][0] += n
    folders[os.path.dirname(p)][1] += 1
for folder in sorted(folders):
    n, count = folders[folder]
    print(f'  {folder + "/":<42} {n:>7} lines in {count:>3} files')
print()
print(f'Largest files in source/:')
for p, n in sorted(files.items(), key=lambda kv: (-kv[1], kv[0]))[:top]:
    print(f'  {p:<60} {n:>6}')
print()

# ---- Rebuild fan-out ------------------------------------------------------------------------------
def parse_depfile(path):
    """The translation unit and every file it read, as absolute paths, from a make-style .d file.
    Paths in it are relative to the directory the compiler ran in: the target folder's build
    directory, the part of the .d file's path before its CMakeFiles folder."""
    text = open(path, encoding='utf-8', errors='replace').read().replace('\\\n', ' ')
    if ':' not in text:
        return None, []
    cwd = path.split(os.sep + 'CMakeFiles' + os.sep)[0]
    body = text.split(':', 1)[1]
    # Spaces inside paths are written as "\ ".
    words = body.replace('\\ ', '\0').split()
    deps = [os.path.normpath(os.path.join(cwd, w.replace('\0', ' '))) for w in words]
    return (deps[0] if deps else None), deps[1:]

def target_of(depfile):
    """The target an object belongs to: the name of its "<target>.dir" folder."""
    for part in depfile.split(os.sep):
        if part.endswith('.dir'):
            return part[:-4]
    return '?'

def from_build_tree(folder):
    units = []
    for d in glob.glob(os.path.join(folder, '**', '*.o.d'), recursive=True):
        unit, deps = parse_depfile(os.path.abspath(d))
        if unit:
            units.append((unit, target_of(d), deps))
    return units

def from_compiler():
    juce = '/usr/share/juce/modules'
    includes = ['-Isource', '-Itools/preset_generator', '-Itests', '-Itests/editor', '-isystem', juce]
    generated = glob.glob(os.path.join(build_dir, '**', 'JuceLibraryCode'), recursive=True)
    for g in generated:
        includes += ['-isystem', g]
    sources = [p for folder in ('source', 'tests', 'benchmarks', 'tools')
               for p in code_files(folder) if p.endswith('.cpp')]
    def deps_of(src):
        out = subprocess.run(['g++', '-std=c++17', '-MM', '-MG', *includes, src],
                             capture_output=True, text=True)
        words = out.stdout.replace('\\\n', ' ').split(':', 1)[-1].split()
        return os.path.abspath(src), src.split(os.sep)[0], [os.path.abspath(w) for w in words[1:]]
    with ThreadPoolExecutor(max_workers=int(os.environ.get('BRIMVOLTER_JOBS', '8'))) as pool:
        return list(pool.map(deps_of, sources))

units = from_build_tree(build_dir) if os.path.isdir(build_dir) else []
if units:
    where = f'dependency files of {len(units)} compiles in {build_dir}/'
else:
    units = from_compiler()
    where = f'g++ -MM over {len(units)} project sources (no built tree in {build_dir}/)'

engine_dir = os.path.join(root, 'source', 'engine') + os.sep
build_abs = os.path.abspath(build_dir) + os.sep
own_units = [(u, t, deps) for u, t, deps in units if u.startswith(root + os.sep) and not u.startswith(build_abs)]
fan_out = collections.Counter()
per_target = collections.defaultdict(collections.Counter)
units_per_target = collections.Counter(t for _, t, _ in own_units)
for unit, target, deps in own_units:
    for h in set(deps):
        if h.startswith(engine_dir) and not h.endswith('.cpp'):
            fan_out[os.path.relpath(h, root)] += 1
            per_target[os.path.relpath(h, root)][target] += 1
headers = [os.path.relpath(p, root) for p in code_files('source/engine') if not p.endswith('.cpp')]
for h in headers:
    fan_out.setdefault(h, 0)

targets = [t for t, _ in units_per_target.most_common()]
print('== Rebuild fan-out of the headers in source/engine')
print(f'From the {where}; {len(own_units)} of them compile the project\'s own sources.')
print(f'Translation units that include the header, directly or indirectly (top {top} of {len(headers)}),')
print('in all and per target (the target\'s own compiles in brackets):')
short = {t: t.replace('brimvolter_', '') for t in targets}
print(f'  {"header":<46} {"all":>5}' + ''.join(f' {short[t]:>{max(8, len(short[t]))}}' for t in targets))
print(f'  {"":<46} {"(" + str(len(own_units)) + ")":>5}'
      + ''.join(f' {"(" + str(units_per_target[t]) + ")":>{max(8, len(short[t]))}}' for t in targets))
for h, n in sorted(fan_out.items(), key=lambda kv: (-kv[1], kv[0]))[:top]:
    print(f'  {h:<46} {n:>5}' + ''.join(f' {per_target[h][t]:>{max(8, len(short[t]))}}' for t in targets))
if headers:
    counts = sorted(fan_out[h] for h in headers)
    print(f'Median over all {len(headers)} engine headers: {counts[len(counts) // 2]}; '
          f'sum (compiles if each were touched once): {sum(counts)}')
PY
