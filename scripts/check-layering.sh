#!/usr/bin/env bash
# Fails when the code's layering is broken: a folder of src/ that CMakeLists.txt
# does not give to exactly one library; a logic file (vantolo_logic) that
# includes a Qt Widgets or Gui header, by any spelling, or a file of src/app or
# src/player; a file of src/encoder that includes a file of src/recording.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qt_headers=$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null \
  || qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
exec python3 - "$root" "$qt_headers" <<'PY'
import os, re, sys

root, qt = sys.argv[1], sys.argv[2]
src = os.path.join(root, 'src')
faults = []

def folder_list(name):
    text = open(os.path.join(root, 'CMakeLists.txt'), encoding='utf-8').read()
    m = re.search(r'set\(\s*' + name + r'\s+([^)]*)\)', text)
    if not m:
        sys.exit(f'check-layering: CMakeLists.txt sets no {name}')
    return set(re.sub(r'#[^\n]*', '', m.group(1)).split())

logic = folder_list('VANTOLO_LOGIC_FOLDERS')
ui = folder_list('VANTOLO_UI_FOLDERS')
for both in sorted(logic & ui):
    faults.append(f'src/{both}: in both libraries')

sources = {}
for dirpath, _, files in os.walk(src):
    folder = os.path.relpath(dirpath, src)
    names = [f for f in files if f.endswith(('.cpp', '.h'))]
    if folder == '.' or not names:
        continue
    sources[folder] = [os.path.join(dirpath, f) for f in sorted(names)]
    if folder not in logic | ui:
        faults.append(f'src/{folder}: in no library of CMakeLists.txt')
for listed in sorted((logic | ui) - set(sources)):
    faults.append(f'src/{listed}: listed in CMakeLists.txt but holds no source')

def module_headers(module):
    path = os.path.join(qt, module)
    return set(os.listdir(path)) if os.path.isdir(path) else set()

allowed = set()
for module in ('QtCore', 'QtNetwork', 'QtDBus', 'QtTest'):
    allowed |= module_headers(module)
forbidden = (module_headers('QtGui') | module_headers('QtWidgets')) - allowed
if not forbidden:
    sys.exit(f'check-layering: no Qt Gui headers found under {qt}')

include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
window_folder = re.compile(r'^(?:\.\./)*(?:app|player)/')
recording_folder = re.compile(r'^(?:\.\./)*recording/')
for folder in sorted(logic & set(sources)):
    for path in sources[folder]:
        for number, line in enumerate(open(path, encoding='utf-8'), 1):
            m = include.match(line)
            if not m:
                continue
            target = m.group(2).strip()
            where = f'{os.path.relpath(path, root)}:{number}: {target}'
            module = target.split('/')[0]
            if module in ('QtGui', 'QtWidgets') or ('/' not in target and target in forbidden):
                faults.append(where + ' (Qt Gui or Widgets in the logic)')
            elif window_folder.match(target):
                faults.append(where + ' (a window folder from the logic)')
            elif folder == 'encoder' and recording_folder.match(target):
                faults.append(where + ' (recording from the encoder)')

for fault in faults:
    print(fault)
if faults:
    sys.exit(1)
PY
